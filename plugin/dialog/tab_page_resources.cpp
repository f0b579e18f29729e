/*
 * Builds the three tab pages' dialog templates from per-page layout tables and registers them with
 * their popup-help strings. Each PairLayout names a parameter field. addPair looks that field up
 * in the parameter table for its label and control ids, then emits a label, a slider and an edit.
 * pageTemplate adds each page's fixed combo and checkbox controls before the pairs. kLayouts ties
 * every page id to its pair and tool tables, and it serves both findPageLayout lookups and the
 * one-time registration in ensurePageResources.
 */
#include "plugin/dialog/tab_page_resources.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/ui/resources.h"

namespace plugin {

using namespace ui;

// Index order is the list order: fill in tab_pages.cpp adds the names in sequence, so a selection
// index picks the name at the same index.
const char* const kColorSpaceNames[kColorSpaceCount] = {"RGB", "YCbCr"};
const char* const kEdgeTypeNames[kEdgeTypeCount] = {
    "Color Edge-normal", "Color Edge-fine", "Color Line-normal", "Color Line-fine",
    "Mono Edge-normal",  "Mono Edge-fine",  "Mono Line-normal",  "Mono Line-fine",
};

bool isLineEdgeType(int edgeType) { return edgeType == 2 || edgeType == 3 || edgeType == 6 || edgeType == 7; }

namespace {

// Sizes in dialog units shared by every pair; kEditHeight also bounds how far apart the tops of a
// label and its edit may be for addPair to treat them as one line.
constexpr int kSliderWidth = 90, kSliderHeight = 12, kEditWidth = 24, kEditHeight = 12, kLabelHeight = 8;
constexpr int kPageWidth = 290, kPageHeight = 80;

// Three columns that fit inside the tab control (the right one stands 5
// units further left than the original's, the middle one 2, and "Details
// Strength" has 3 more units before its edit); on the Edges tab the first
// column is wide enough for the edge types' names.
const PairLayout kDravelPairs[] = {
    {"dravelSize", 4, 41, 66, 28, 5, 28},          {"featureBoost", 4, 66, 66, 55, 7, 55},
    {"detailsStrength", 98, 18, 163, 5, 101, 4},   {"detailsBoost", 98, 41, 162, 30, 101, 31},
    {"detailsSize", 98, 66, 160, 53, 101, 54},     {"removeSmall", 192, 18, 255, 5, 193, 4},
    {"removeWeak", 192, 47, 255, 35, 194, 35},
};

// Unlike the other tables, this one is not listed column by column; addPair runs in table order,
// so this order is the order the page's pair controls are created in.
const PairLayout kEdgesPairs[] = {
    {"reduceWeak", 190, 18, 253, 4, 194, 4},   {"reduceSmall", 190, 42, 254, 30, 193, 31},
    {"fattenEdge", 190, 67, 252, 54, 194, 54}, {"dravelEdge", 96, 42, 161, 30, 100, 31},
    {"edgeStrength", 96, 18, 160, 4, 100, 4},
};

const PairLayout kAdjustPairs[] = {
    {"contrast", 20, 47, 83, 34, 21, 35},
    {"brightness", 20, 18, 83, 4, 22, 4},
    {"saturation", 136, 18, 202, 4, 138, 4},
    {"saturationBoost", 136, 47, 202, 34, 138, 35},
};

// Each slider and its edit share one tip.
const ToolEntry kDravelTools[] = {
    {1017, 1040}, {1039, 1045}, {1040, 1045}, {1041, 1046}, {1042, 1046}, {1061, 1047}, {1062, 1047}, {1063, 1048},
    {1064, 1048}, {1065, 1049}, {1066, 1049}, {1067, 1050}, {1068, 1050}, {1069, 1051}, {1070, 1051},
};

// The second number of each entry is a string id registered in addStrings; apart from the first
// two entries, they come in pairs sharing one id.
const ToolEntry kEdgesTools[] = {
    {1017, 1052}, {1020, 1041}, {1051, 3009}, {1052, 3009}, {1053, 3010}, {1054, 3010},
    {1057, 1053}, {1058, 1053}, {1055, 1054}, {1056, 1054}, {1059, 3007}, {1060, 3007},
};

const ToolEntry kAdjustTools[] = {
    {1043, 3003}, {1044, 3003}, {1045, 3004}, {1046, 3004}, {1047, 1055}, {1048, 1055}, {1049, 1056}, {1050, 1056},
};

// Deduces N from the array's type, so the counts in kLayouts follow the tables when entries are
// added or removed.
template <class T, size_t N>
constexpr int countOf(const T (&)[N]) {
  return int(N);
}

// One entry per page; findPageLayout returns pointers into this array, which lives for the whole
// program.
const PageLayout kLayouts[] = {
    {kPageDravel, kDravelPairs, countOf(kDravelPairs), kDravelTools, countOf(kDravelTools)},
    {kPageEdges, kEdgesPairs, countOf(kEdgesPairs), kEdgesTools, countOf(kEdgesTools)},
    {kPageAdjust, kAdjustPairs, countOf(kAdjustPairs), kAdjustTools, countOf(kAdjustTools)},
};

// Throws std::logic_error when the field is unknown or not Real, so a misspelt layout field stops
// template building instead of producing controls with wrong ids.
const ParamInfo& infoOf(const char* field) {
  const ParamInfo* info = findParamByName(field);
  if (!info || info->kind != ParamKind::Real) throw std::logic_error(std::string("no real parameter ") + field);
  return *info;
}

// A real value's label, slider and edit, in that tab order. The label
// reaches to its edit when the edit stands on its line, else it takes the
// slider's width.
void addPair(DialogTemplate& d, const PairLayout& p) {
  const ParamInfo& info = infoOf(p.field);
  // Worked example, detailsStrength: edit at (163, 5) and label at (101, 4); 163 > 101 and |5 - 4|
  // = 1 < 12, so the label is 163 - 101 = 62 wide and ends where the edit begins.
  const bool besideEdit = p.editX > p.labelX && std::abs(p.editY - p.labelY) < kEditHeight;
  const int labelWidth = besideEdit ? p.editX - p.labelX : kSliderWidth;
  // The label's id is -1 because nothing addresses it; only the slider and the edit carry the
  // parameter's ids.
  d.controls.push_back({-1, ControlKind::Label, info.label, p.labelX, p.labelY, labelWidth, kLabelHeight, kStyleNone});
  d.controls.push_back({info.controlId, ControlKind::Slider, "", p.sliderX, p.sliderY, kSliderWidth, kSliderHeight,
                        kStyleNoTicks});
  d.controls.push_back({info.editId, ControlKind::Edit, "", p.editX, p.editY, kEditWidth, kEditHeight, kStyleCenter});
}

DialogTemplate pageTemplate(const PageLayout& layout) {
  DialogTemplate d;
  d.id = layout.pageId;
  d.width = kPageWidth;
  d.height = kPageHeight;
  d.font = "MS Shell Dlg";
  d.pointSize = 8;
  d.style = kDialogChild;
  // Controls pushed here come before the pairs in the page's order; the Adjust page has no fixed
  // controls.
  if (layout.pageId == kPageDravel) {
    d.controls.push_back({-1, ControlKind::Label, "Color space:", 4, 7, 46, kLabelHeight, kStyleNone});
    d.controls.push_back({kIdcColorSpace, ControlKind::ComboList, "", 51, 4, 42, 30, kStyleNone});
  } else if (layout.pageId == kPageEdges) {
    d.controls.push_back({-1, ControlKind::Label, "Edge Type:", 4, 4, 60, kLabelHeight, kStyleNone});
    d.controls.push_back({kIdcEdgeType, ControlKind::ComboList, "", 4, 19, 88, 30, kStyleNone});
    d.controls.push_back({kIdcInverseEdge, ControlKind::CheckBox, "Inverse color", 4, 38, 58, 10, kStyleNone});
  }
  for (int i = 0; i < layout.pairCount; ++i) addPair(d, layout.pairs[i]);
  return d;
}

void addStrings() {
  static const std::pair<int, const char*> strings[] = {
      // Dravel tab.
      {1040,
       "The color space in which dravel operates.\n\nRGB tends to produce more dramatic result while YCbCr keeps "
       "original color better."},
      {1045, "Dravel image by removing features with size smaller than this number."},
      {1046, "Exaggerate features.  Can also be used to sharpen image."},
      {1047,
       "Control how much details to put back after dravel.\n\nA value less than 1.0 put 100% details back, while "
       ">1.0 increase details."},
      {1048,
       "Boost or reduce weak details. \n\nA value less than 1.0 suppresses weak details while a value greater than "
       "1.0 boost weak details."},
      {1049, "Set the maximum size of details"},
      {1050, "Exclude small features from details, relative to Details Size"},
      {1051, "Remove details with strength less than the threshold specified."},
      // Edges tab.
      {1052,
       "Select the type of edge you want to produce.\t\n\t\nType Normal is gradient edge, Type Line is edges of "
       "1-pixel wide."},
      {1041, "Check to extract edge on a black background"},
      {3009, "The threshold under which weak edges are removed."},
      {3010, "Remove edges whose size is smaller than this threshold."},
      {1053, "Increase the width of edges"},
      {1054, "Reduce the total number of edges"},
      {3007, "The strength of edges."},
      // Adjust tab.
      {3003, "Increase or decrease contrast. \nValue greater than 1.0 increases the contrast."},
      {3004, "Increase or decrease brightness. \nValue greater than 0.0 increases the brightness."},
      {1055, "Increase or decrease color saturaton"},
      {1056, "Boost or suppress the saturation of less saturated colors"},
  };
  // These ids match the second numbers of the tool tables, so every tip a page refers to has its
  // text registered here.
  for (const auto& [id, text] : strings) addStringResource(id, text);
}

}  // namespace

// Linear search over the three entries; null for any other id.
const PageLayout* findPageLayout(int pageId) {
  for (const PageLayout& l : kLayouts)
    if (l.pageId == pageId) return &l;
  return nullptr;
}

void ensurePageResources() {
  static std::once_flag once;
  // call_once runs the registration at most once, even across threads; if infoOf throws inside,
  // the flag stays unset and the next call tries again.
  std::call_once(once, [] {
    for (const PageLayout& l : kLayouts) addDialogResource(pageTemplate(l));
    addStrings();
  });
}

}  // namespace plugin
