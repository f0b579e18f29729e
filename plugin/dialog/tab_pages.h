// The three tab pages of the main dialog, shown as tabs 0, 1 and 2:
// CTabPage1 (Dravel, 1004), CTabPage3 (Adjust, 1006), CTabPage2 (Edges, 1005).
#pragma once

#include "platform/ui/controls.h"
#include "plugin/dialog/tab_page.h"

namespace plugin {

// Base layer and details, and the colour space the effect works in; a new
// colour space renders at once.
class CTabPage1 : public CTabPageSSL {
 public:
  explicit CTabPage1(DialogFace& owner);

 protected:
  void fillLists() override;
  bool OnNotify(const ui::Notify& notify) override;

 private:
  ui::ComboBox colorSpaceList_;
};

// The edge layer: its type, "Inverse color" and five values. "Reduce
// Small" is enabled exactly when the type shown uses it (the "Line" types
// do not), however the type was set.
class CTabPage2 : public CTabPageSSL {
 public:
  explicit CTabPage2(DialogFace& owner);

 protected:
  void fillLists() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnNotify(const ui::Notify& notify) override;

 private:
  void edgeTypeChanged();
  ui::ComboBox edgeTypeList_;
};

// Contrast, brightness and saturation.
class CTabPage3 : public CTabPageSSL {
 public:
  explicit CTabPage3(DialogFace& owner) : CTabPageSSL(kPageAdjust, owner) {}
};

}  // namespace plugin
