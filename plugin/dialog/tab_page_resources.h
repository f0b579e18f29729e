// The three tab pages' templates (Dravel 1004, Edges 1005, Adjust 1006),
// their popup-help tables and strings, and the names their drop-down lists
// show. Slider, edit and label of a real value are placed by the page's
// layout table below; ids, range, format and label come from the one
// parameter table.
#pragma once

#include "plugin/core/filter_params.h"
#include "plugin/dialog/dialog_resources.h"

namespace plugin {

enum : int {
  kIdcColorSpace = 1017,  // page 1004
  kIdcEdgeType = 1017,    // page 1005
  kIdcInverseEdge = 1020,
};

// Dialog-unit positions of one real value's controls (every slider is
// 90 x 12, every edit 24 x 12, every label 8 high).
struct PairLayout {
  const char* field;
  int sliderX, sliderY;
  int editX, editY;
  int labelX, labelY;
};

struct PageLayout {
  int pageId;
  const PairLayout* pairs;  // in the order the page holds them
  int pairCount;
  const ToolEntry* tools;   // popup help, in the order it is added
  int toolCount;
};

// Null for a number that is no tab page.
const PageLayout* findPageLayout(int pageId);

constexpr int kColorSpaceCount = 2;
extern const char* const kColorSpaceNames[kColorSpaceCount];
constexpr int kEdgeTypeCount = 8;
extern const char* const kEdgeTypeNames[kEdgeTypeCount];

// The "Line" edge types draw one-pixel lines, for which "Reduce Small" has no meaning.
bool isLineEdgeType(int edgeType);

// Registers the page templates and their strings (once).
void ensurePageResources();

}  // namespace plugin
