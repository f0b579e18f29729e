// CTabPageSSL: what the three tab pages share. A page is a child dialog in
// the main dialog's tab control; each real value has a CSmartEdit and a
// CLinkSlider linked to each other and a float the page's data exchange
// binds to the edit, each integer choice (drop-down list or check box) an
// int. The page moves values between its controls and the owner's
// parameter block, resets them to their defaults, refreshes the preview
// when the user finishes a change, and carries its own popup help.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/dialog.h"
#include "plugin/dialog/controls_edit.h"
#include "plugin/dialog/controls_tooltip.h"
#include "plugin/dialog/dialog_parts.h"
#include "plugin/dialog/tab_page_resources.h"

namespace plugin {

class DialogFace;

class CTabPageSSL : public ui::Dialog, public ParamPage {
 public:
  CTabPageSSL(int pageId, DialogFace& owner);
  ~CTabPageSSL() override;

  ui::Dialog& page() override { return *this; }
  // From the owner's block into the page's values and controls; setting up
  // also links each edit to its slider and gives it its range and format.
  void ParamsToControls(bool setUp) override;
  // The page's exchange (saving), then its values into the owner's block,
  // each float as the number it reads as (floatAsDecimal: 0.3, as typed).
  void ControlsToParams() override;
  void ResetDefaults() override;
  void ShowToolTips(bool on) override;

  DialogFace& owner() const { return owner_; }
  TooltipPair tooltip;

  struct Pair {
    const ParamInfo* info = nullptr;
    CSmartEdit edit;  // constructed before its slider
    CLinkSlider slider;
    float value = 0;
  };
  struct Choice {
    const ParamInfo* info = nullptr;
    bool checkBox = false;  // else a drop-down list, by item index
    int value = 0;
  };
  const std::vector<std::unique_ptr<Pair>>& pairs() const { return pairs_; }
  Pair* pairOf(const char* field) const;
  Choice* choiceOf(const char* field);

 protected:
  // A page with the drop-down lists and check box given, each bound to the
  // integer field of the same control on this page.
  void addChoice(const char* field, bool checkBox);
  // The items of the page's drop-down lists, before the first exchange.
  virtual void fillLists() {}

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  // Enter in a value's edit renders with the value; elsewhere in a page
  // Enter does nothing, and Escape never does: neither closes the dialog.
  void OnOK() override;
  void OnCancel() override {}
  bool OnNotify(const ui::Notify& notify) override;
  // The owner's accelerators and the space bar, whichever page has the focus.
  bool PreTranslateMessage(const ui::KeyMessage& message) override;
  void OnDestroy() override;

  // The owner's exchange, a render and a repaint of the preview.
  void refresh();
  void renderAndShow();

 private:
  DialogFace& owner_;
  const PageLayout* layout_;
  std::vector<std::unique_ptr<Pair>> pairs_;
  std::vector<Choice> choices_;
};

}  // namespace plugin
