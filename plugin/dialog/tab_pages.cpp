/*
 * Wires the three tab page classes to their combo lists and notifications. The Dravel page
 * refreshes on a new colour space. The Edges page renders on a new edge type, and during every
 * data exchange it enables or disables its "Reduce Small" controls.
 */
#include "plugin/dialog/tab_pages.h"

namespace plugin {

namespace {

void fill(ui::Dialog& page, ui::ComboBox& list, int id, const char* const* names, int count) {
  // The combo is attached on the first fill only; resetContent then empties it, so refilling never
  // duplicates names.
  if (!list.attached()) list.attach(page, id);
  list.resetContent();
  for (int i = 0; i < count; ++i) list.addString(names[i]);
}

}  // namespace

CTabPage1::CTabPage1(DialogFace& owner) : CTabPageSSL(kPageDravel, owner) { addChoice("colorSpace", false); }

void CTabPage1::fillLists() { fill(*this, colorSpaceList_, kIdcColorSpace, kColorSpaceNames, kColorSpaceCount); }

bool CTabPage1::OnNotify(const ui::Notify& n) {
  if (n.id == kIdcColorSpace && n.code == ui::NotifyCode::SelChange) {
    refresh();
    return true;
  }
  return CTabPageSSL::OnNotify(n);
}

CTabPage2::CTabPage2(DialogFace& owner) : CTabPageSSL(kPageEdges, owner) {
  addChoice("edgeType", false);
  addChoice("inverseEdge", true);
}

void CTabPage2::fillLists() { fill(*this, edgeTypeList_, kIdcEdgeType, kEdgeTypeNames, kEdgeTypeCount); }

void CTabPage2::DoDataExchange(ui::DataExchange& dx) {
  CTabPageSSL::DoDataExchange(dx);
  // Every way a type reaches the list passes here: the user's choice (saving),
  // and presets, resets, random settings, snapshots and a replayed script
  // (showing).
  const bool used = !isLineEdgeType(choiceOf("edgeType")->value);
  const Pair* reduceSmall = pairOf("reduceSmall");
  enableItem(reduceSmall->info->controlId, used);
  enableItem(reduceSmall->info->editId, used);
}

void CTabPage2::edgeTypeChanged() {
  // Renders only when taking the controls succeeded; that same exchange also updates whether
  // Reduce Small is enabled.
  if (UpdateData(true)) renderAndShow();
}

bool CTabPage2::OnNotify(const ui::Notify& n) {
  if (n.id == kIdcEdgeType && n.code == ui::NotifyCode::SelChange) {
    edgeTypeChanged();
    return true;
  }
  // The checkbox reports a click rather than a selection change.
  if (n.id == kIdcInverseEdge && n.code == ui::NotifyCode::Clicked) {
    refresh();
    return true;
  }
  return CTabPageSSL::OnNotify(n);
}

}  // namespace plugin
