/*
 * Reads and writes presets as profile values in preset files. writePreset writes the product's
 * version and a preset section holding Mod, Disp, the description, the author and each key of
 * kPresetValueKeys. readPresetValues reads those values back and decodes them by file version.
 * Each key finds its ParamInfo in kParamTable, and values are clamped both when stored and when
 * read. hidePreset clears Disp, and isUserPreset checks Mod.
 */
#include "plugin/presets/preset_file.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "plugin/core/product_info.h"
#include "plugin/core/trace.h"
#include "plugin/xml/xml_profile.h"

namespace plugin {

// Values are written and read in this order; each key must equal a presetKey of kParamTable, since
// infoOfKey looks keys up by string.
const char* const kPresetValueKeys[kParamCount] = {
    "OMD", "SCS", "DRSZ", "FTBT", "DTK", "DTBT", "DTLG", "DTSM", "DTTH", "DMD",
    "DINV", "DT", "DS", "EFTN", "DDRV", "DK", "LK", "LB", "SAT", "STBT",
};

namespace {

const ParamInfo& infoOfKey(const char* key) {
  for (const ParamInfo& info : kParamTable)
    if (std::strcmp(info.presetKey, key) == 0) return info;
  return kParamTable[0];  // every key above is in the table (see the tests)
}

// The value's whole text (empty when the key is missing or empty).
std::string readText(const CXmlDocument& doc, const std::string& section, const char* key) {
  // A first read with no buffer gives the length; the second fills a buffer one byte longer, for
  // the terminator.
  const int length = doc.ReadProfileValue(section.c_str(), key, nullptr, 0);
  if (length <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  doc.ReadProfileValue(section.c_str(), key, buffer.data(), buffer.size());
  return std::string(buffer.data());
}

bool presetElementExists(const CXmlDocument& doc, const std::string& productName, const std::string& name) {
  const CXmlElement* product = findProductElement(doc, productName);
  return product && product->FindChildIndex(name) >= 0;
}

// Saves the document; false with the store's reason in why when not.
bool saved(CXmlDocument& doc, std::string* why) {
  if (doc.Save() == 1) return true;
  if (why) *why = doc.GetError();
  return false;
}

}  // namespace

int32_t encodePresetValue(double x) {
  if (std::isnan(x)) return 0;
  // NaN has already returned 0; clamping to the float range keeps the cast to float defined.
  const float f = static_cast<float>(std::fmax(-FLT_MAX, std::fmin(FLT_MAX, x)));
  // Scales by 1000 and adds 0.49 to absorb float error: 2.3 becomes 2.29999995f, times 1000 is
  // 2299.99995, plus 0.49 is 2300.48, truncated to 2300; without the addend it would be 2299.
  const double scaled = static_cast<double>(f) * 1000.0 + 0.49;
  // Results beyond the int32 range saturate instead of overflowing in the cast.
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

int presetFileVersion(const std::string& versionText) {
  // Only the first character counts: "3.1" gives 3, a non-digit such as "x" gives 0, and an absent
  // version reads as 2.
  if (versionText.empty()) return 2;
  const char c = versionText[0];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

int writePreset(const char* path, const char* name, const char* description, const char* author,
                const FilterParams& values, std::string* why) {
  if (!path || !name || !isAddressablePresetName(kPresetProductName, name)) return 0;
  const std::string product = productSection(kPresetProductName);
  const std::string section = presetSection(kPresetProductName, name);
  CXmlDocument doc(path);
  // A section whose Mod reads 0 is not overwritten, and the call returns -1; a missing Mod reads
  // as -1 and lets the write go ahead.
  if (GetXmlProfileInt(section.c_str(), "Mod", -1, nullptr, &doc) == 0) return -1;

  WriteXmlProfileString(product.c_str(), "Version", versionText().c_str(), nullptr, &doc);
  const char* s = section.c_str();
  WriteXmlProfileInt(s, "Mod", 1, nullptr, &doc);
  WriteXmlProfileInt(s, "Disp", 1, nullptr, &doc);
  WriteXmlProfileString(s, "DESCRIPTION", description ? description : "", nullptr, &doc);
  WriteXmlProfileString(s, "AUTHOR", author ? author : "", nullptr, &doc);
  for (const char* key : kPresetValueKeys) {
    const ParamInfo& info = infoOfKey(key);
    const double v = clampParamValue(info, getParam(values, info));
    int32_t stored;
    // Reals go through encodePresetValue; integer values are stored times 1000, except OMD, which
    // is stored as is.
    if (info.kind == ParamKind::Real)
      stored = encodePresetValue(v);
    else
      stored = std::strcmp(key, "OMD") == 0 ? static_cast<int32_t>(v) : static_cast<int32_t>(v) * 1000;
    WriteXmlProfileInt(s, key, stored, nullptr, &doc);
  }
  return saved(doc, why) ? 1 : kPresetNotWritten;
}

bool readPresetValues(CXmlDocument& doc, const std::string& productName, const std::string& name,
                      FilterParams& values) {
  if (!isAddressablePresetName(productName, name)) return false;
  const int version = presetFileVersion(readText(doc, productSection(productName), "Version"));
  const std::string section = presetSection(productName, name);
  const char* s = section.c_str();
  for (const char* key : kPresetValueKeys) {
    // A key with no value leaves its field as it was, so a preset holding few keys changes only
    // those fields.
    if (doc.ReadProfileValue(s, key, nullptr, 0) <= 0) continue;  // missing or empty: unchanged
    const ParamInfo& info = infoOfKey(key);
    double v;
    // Versions before 2 hold plain values: integers read directly, reals read as floats and passed
    // through floatAsDecimal.
    if (version < 2) {
      v = info.kind == ParamKind::Integer ? GetXmlProfileInt(s, key, 0, nullptr, &doc)
                                          : floatAsDecimal(GetXmlProfileFloat(s, key, 0.0f, nullptr, &doc));
    } else {
      const int stored = GetXmlProfileInt(s, key, 0, nullptr, &doc);
      // From version 2 on, reals divide by 1000.0 (2300 gives 2.3). Integers use integer division,
      // so 3000 gives 3 and 2999 gives 2. OMD is taken unscaled only when the version is exactly
      // 2.
      if (info.kind == ParamKind::Real)
        v = stored / 1000.0;
      else if (std::strcmp(key, "OMD") == 0 && version == 2)
        v = stored;
      else
        v = stored / 1000;
    }
    setParam(values, info, clampParamValue(info, v));
  }
  return true;
}

int readPreset(const CPresetCatalog& catalog, int i, FilterParams& values) {
  std::string path;
  if (!catalog.GetPresetPath(i, path)) return 0;
  CXmlDocument doc(path.c_str());
  // A name that cannot be addressed fails the read; only a successful read is traced.
  if (!readPresetValues(doc, catalog.productName(), catalog.name(i), values)) return 0;
  traceWriteString("KM Dlg readPreset", path.c_str());
  return 1;
}

int hidePreset(const CPresetCatalog& catalog, int i, std::string* why) {
  std::string path;
  // An unlisted index or a name that cannot be addressed returns 0 before the file is opened.
  if (!catalog.GetPresetPath(i, path) || !isAddressablePresetName(catalog.productName(), catalog.name(i))) return 0;
  CXmlDocument doc(path.c_str());
  if (!presetElementExists(doc, catalog.productName(), catalog.name(i))) return 0;
  const std::string section = presetSection(catalog.productName(), catalog.name(i));
  // Only Disp is set to 0; the element and its values stay in the file, so the preset just drops
  // out of listDisplayedPresets.
  WriteXmlProfileInt(section.c_str(), "Disp", 0, nullptr, &doc);
  return saved(doc, why) ? 0 : kPresetNotWritten;
}

bool isUserPreset(const CPresetCatalog& catalog, int i) {
  std::string path;
  if (!catalog.GetPresetPath(i, path) || !isAddressablePresetName(catalog.productName(), catalog.name(i)))
    return false;
  const std::string section = presetSection(catalog.productName(), catalog.name(i));
  // Reads Mod from the file by path; a missing Mod reads as -1, so only a Mod of exactly 0 gives
  // false.
  return GetXmlProfileInt(section.c_str(), "Mod", -1, path.c_str()) != 0;
}

}  // namespace plugin
