/*
 * Lists the looks shipped as presets and writes each one to a file. valuesOf starts from the
 * defaults and applies the look's named settings. writeShippedLook removes any earlier file,
 * writes the preset, then reopens the file as an XML document, adds Mod 0 under the look's section
 * and saves it. The two writes must come in this order, because the second one edits what the
 * first wrote.
 */
#include "tools/presets/shipped_looks.h"

#include <unistd.h>

#include "plugin/presets/preset_file.h"
#include "plugin/xml/xml_document.h"
#include "plugin/xml/xml_profile.h"

namespace presets {

const std::vector<ShippedLook>& shippedLooks() {
  // A function-local static is built once, on the first call, so the reference returned stays
  // valid for the rest of the program.
  static const std::vector<ShippedLook> looks = {
      {"Oil_Painting", "Flat strokes of colour with soft dark edges",
       {{"dravelSize", 0.6}, {"featureBoost", 2}, {"detailsStrength", 0.6}, {"detailsSize", 0.3},
        {"contrast", 1.2}, {"saturation", 1.3}, {"edgeType", 0}, {"edgeStrength", 0.5}}},
      {"Watercolor_Wash", "Pale washes of colour, few details, fine edges",
       {{"dravelSize", 0.8}, {"detailsStrength", 0.2}, {"contrast", 0.9}, {"brightness", 0.15},
        {"saturation", 0.9}, {"edgeType", 1}, {"edgeStrength", 0.8}, {"dravelEdge", 0.5}}},
      {"Pencil_Sketch", "Grey pencil strokes on white paper",
       {{"outputMode", 2}, {"edgeType", 5}, {"edgeStrength", 2}, {"reduceWeak", 20}}},
      {"Ink_Lines", "Black one-pixel lines on white",
       {{"outputMode", 2}, {"edgeType", 7}, {"edgeStrength", 1.5}, {"fattenEdge", 1}, {"reduceWeak", 30},
        {"reduceSmall", 0.3}}},
      {"Poster", "Large flat areas of strong colour outlined in colour",
       {{"dravelSize", 0.9}, {"featureBoost", 5}, {"contrast", 1.3}, {"brightness", 0.1}, {"saturation", 1.8},
        {"edgeType", 2}, {"edgeStrength", 1}}},
      {"Pastel", "Light, soft colours with gentle edges",
       {{"dravelSize", 0.5}, {"detailsStrength", 0.3}, {"contrast", 0.7}, {"brightness", 0.25},
        {"saturation", 0.6}, {"edgeType", 0}, {"edgeStrength", 0.4}}},
      {"Comic", "Bold colours with thick black lines",
       {{"dravelSize", 0.7}, {"contrast", 1.3}, {"saturation", 1.5}, {"edgeType", 6}, {"edgeStrength", 2.5},
        {"reduceWeak", 25}, {"fattenEdge", 1.5}}},
      {"Chalk_on_Black", "White chalk edges on a black board",
       {{"outputMode", 2}, {"inverseEdge", 1}, {"edgeType", 4}, {"edgeStrength", 2}, {"reduceWeak", 25}}},
  };
  return looks;
}

plugin::FilterParams valuesOf(const ShippedLook& look) {
  plugin::FilterParams p{};
  plugin::setDefaults(p);
  // A setting whose name findParamByName does not know is skipped, and that field keeps its
  // default.
  for (const auto& [field, value] : look.settings)
    if (const plugin::ParamInfo* info = plugin::findParamByName(field)) plugin::setParam(p, *info, value);
  return p;
}

bool writeShippedLook(const std::string& folder, const ShippedLook& look) {
  const std::string path = folder + "/" + look.name + ".kpp";
  ::unlink(path.c_str());  // written anew, in the writer's attribute order
  // writePreset reports success as 1; any other value makes the look fail.
  if (plugin::writePreset(path.c_str(), look.name, look.description, "Kelvane Studio", valuesOf(look)) != 1)
    return false;
  // For Oil_Painting the section is kPresetProductSection, a backslash, then Oil_Painting.
  const std::string section = std::string(plugin::kPresetProductSection) + "\\" + look.name;
  plugin::CXmlDocument doc(path.c_str());
  plugin::WriteXmlProfileInt(section.c_str(), "Mod", 0, nullptr, &doc);
  // Nothing reaches the file until Save, which reports success as 1.
  return doc.Save() == 1;
}

}  // namespace presets
