#include "plugin/dialog/tab_page.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/ui/menu.h"
#include "plugin/dialog/dialog_face.h"

namespace plugin {

namespace {

// The precision CSmartEdit keeps for every page value.
constexpr int kEditPrecision = 3;

}  // namespace

CTabPageSSL::CTabPageSSL(int pageId, DialogFace& owner) : ui::Dialog(pageId), owner_(owner) {
  ensurePageResources();
  layout_ = findPageLayout(pageId);
  if (!layout_) throw std::logic_error("no tab page " + std::to_string(pageId));
  for (int i = 0; i < layout_->pairCount; ++i) {
    auto pair = std::make_unique<Pair>();
    pair->info = findParamByName(layout_->pairs[i].field);
    pair->value = float(pair->info->defaultValue);
    pairs_.push_back(std::move(pair));
  }
}

CTabPageSSL::~CTabPageSSL() = default;

void CTabPageSSL::addChoice(const char* field, bool checkBox) {
  Choice c;
  c.info = findParamByName(field);
  if (!c.info || c.info->page != resourceId()) throw std::logic_error(std::string("no choice ") + field + " here");
  c.checkBox = checkBox;
  c.value = int(c.info->defaultValue);
  choices_.push_back(c);
}

CTabPageSSL::Pair* CTabPageSSL::pairOf(const char* field) const {
  for (const auto& p : pairs_)
    if (std::strcmp(p->info->field, field) == 0) return p.get();
  return nullptr;
}

CTabPageSSL::Choice* CTabPageSSL::choiceOf(const char* field) {
  for (Choice& c : choices_)
    if (std::strcmp(c.info->field, field) == 0) return &c;
  return nullptr;
}

bool CTabPageSSL::OnInitDialog() {
  fillLists();
  UpdateData(false);
  ParamsToControls(true);
  SetupToolTip(tooltip, *this);
  ShowToolTips(owner_.popupHelp);
  return true;
}

void CTabPageSSL::DoDataExchange(ui::DataExchange& dx) {
  for (const auto& p : pairs_) {
    dx.control(p->info->controlId, p->slider);
    dx.control(p->info->editId, p->edit);
  }
  for (const auto& p : pairs_) {
    if (dx.saving()) p->edit.settleText();  // a text below the minimum is taken as the minimum
    dx.real(p->info->editId, p->value);
  }
  for (Choice& c : choices_) {
    if (c.checkBox)
      dx.check(c.info->controlId, c.value);
    else
      dx.comboIndex(c.info->controlId, c.value);
  }
}

void CTabPageSSL::ParamsToControls(bool setUp) {
  if (setUp && created()) {
    for (const auto& p : pairs_) {
      p->edit.AttachSlider(*this, p->info->controlId);
      p->edit.SetParams(p->info->minValue, p->info->maxValue, kEditPrecision, p->info->displayFormat);
    }
  }
  const FilterParams* params = owner_.params;
  if (!params) return;
  for (const auto& p : pairs_) {
    // A block from outside may hold values the edit would refuse; the page
    // shows and keeps them within range.
    p->value = float(clampParamValue(*p->info, getParam(*params, *p->info)));
    p->edit.SetValue(p->value);
  }
  for (Choice& c : choices_) c.value = int(clampParamValue(*c.info, getParam(*params, *c.info)));
}

void CTabPageSSL::ControlsToParams() {
  if (created()) UpdateData(true);  // a value it cannot take keeps what it had
  FilterParams* params = owner_.params;
  if (!params) return;
  for (const auto& p : pairs_) setParam(*params, *p->info, floatAsDecimal(p->value));
  // No selection (-1) is not a value: the field takes the nearest one.
  for (const Choice& c : choices_) setParam(*params, *c.info, clampParamValue(*c.info, c.value));
}

void CTabPageSSL::ResetDefaults() {
  for (const auto& p : pairs_) {
    p->value = float(p->info->defaultValue);
    p->edit.SetValue(p->value);
  }
  for (Choice& c : choices_) c.value = int(c.info->defaultValue);
  if (owner_.refreshAllowed) {
    owner_.UpdateAllData(false);
    renderAndShow();
  }
}

void CTabPageSSL::ShowToolTips(bool on) {
  if (on)
    AddToolTips(tooltip, layout_->toolCount, layout_->tools);
  else if (tooltip.owner)
    tooltip.tip.removeAllTools();
}

void CTabPageSSL::refresh() {
  // A value that could not be taken has shown its message and has the
  // focus again: nothing renders, the values in force stay.
  if (owner_.UpdateAllData(true)) renderAndShow();
}

void CTabPageSSL::OnOK() {
  // Enter in a value's edit applies it, as leaving the edit does.
  const int focused = focusedItem();
  for (const auto& p : pairs_)
    if (focused == p->info->editId) {
      refresh();
      return;
    }
}

void CTabPageSSL::renderAndShow() {
  owner_.procForProxy();
  owner_.displayProxy(false);
}

bool CTabPageSSL::OnNotify(const ui::Notify& n) {
  for (const auto& p : pairs_) {
    // A slider renders when it is let go or its key or click ends; the
    // notification then goes on to the slider.
    if (n.id == p->info->controlId && n.code == ui::NotifyCode::HScroll && n.scrollCode == ui::kScrollEnd) {
      refresh();
      return false;
    }
    // Only the edits: a slider losing the focus changes nothing.
    if (n.id == p->info->editId && n.code == ui::NotifyCode::EditKillFocus) {
      refresh();
      return true;
    }
  }
  return ui::Dialog::OnNotify(n);
}

bool CTabPageSSL::PreTranslateMessage(const ui::KeyMessage& m) {
  // A minus typed into one of the page's edits is the sign of a number, not
  // the zoom-out key (Ctrl+minus still zooms).
  if (m.key == ui::kKeyMinus && (m.modifiers & (ui::kModCtrl | ui::kModAlt)) == 0)
    for (const auto& p : pairs_)
      if (focusedItem() == p->info->editId) {
        if (m.down) p->edit.typeChar(U'-');
        return true;
      }
  if (int command = ui::translateAccelerator(kAccelMain, m)) {
    static_cast<ui::Dialog&>(owner_).OnCommand(command);
    return true;
  }
  return owner_.holdButton.onSpaceBar(m);
}

void CTabPageSSL::OnDestroy() { DestroyToolTip(tooltip); }

}  // namespace plugin
