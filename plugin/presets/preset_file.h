// Preset files: a preset is a named set of the filter's parameter values,
// one XML element in a preset file (".kpp") of the presets folder:
//
//   root / KelvaneStudio / KelvaneDravel (attribute Version) / <preset name>
//
// The preset element carries Mod (1 user preset, 0 shipped: never
// overwritten or deleted; missing counts as a user preset), Disp (1 listed,
// 0 hidden), DESCRIPTION, AUTHOR and one attribute per parameter (the
// parameter table's preset keys). The Version attribute's first character
// decides how the values are stored:
//   below 2  OMD, SCS, DMD, DINV as integers, the other values as decimal text
//   2        OMD as an integer, SCS, DMD, DINV as integer x 1000, the others
//            as trunc(x x 1000 + 0.49)
//   3 on     the same, and OMD as integer x 1000 too
// A missing or empty Version counts as 2; the writer writes 2.0.3.
//
// All file access goes through the XML store's profile functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin/core/filter_params.h"
#include "plugin/presets/preset_address.h"
#include "plugin/presets/preset_catalog.h"
#include "plugin/xml/xml_document.h"

namespace plugin {

// The preset attributes of the parameters, in the order they are written
// and read.
extern const char* const kPresetValueKeys[kParamCount];

// trunc(x x 1000 + 0.49) of the value as the dialog holds it (rounded to
// float, then widened); saturated at the int32 range, NaN as 0.
int32_t encodePresetValue(double x);

// The file version from the Version attribute's text: the first character
// read as a number (a digit gives its value, anything else 0); 2 when the
// text is empty.
int presetFileVersion(const std::string& versionText);

// Stores values as preset `name` in the file: creates or updates the
// element (an existing element keeps its attribute order; a new one gets
// the order Mod, Disp, DESCRIPTION, AUTHOR, then kPresetValueKeys). Values
// are brought into their ranges before they are encoded. One load and one
// atomic save. Returns 1 when done; kPresetNotWritten when the file could
// not be written (read-only, no declaration, no folder: the old file stays
// as it was, and the dialog says so rather than let the user believe the
// preset saved; why, when given, gets the store's reason); -1 when the file
// holds a preset of that name with Mod 0 (nothing written); 0 when the name
// cannot be addressed (nothing written).
constexpr int kPresetNotWritten = -2;
int writePreset(const char* path, const char* name, const char* description, const char* author,
                const FilterParams& values, std::string* why = nullptr);

// Loads preset `name` of the product from a loaded preset file into values:
// each attribute decoded by the file's version and clamped to its range;
// an attribute the element lacks (or whose value is empty) leaves that
// value unchanged. False (values untouched) for a name that cannot be
// addressed.
bool readPresetValues(CXmlDocument& document, const std::string& productName, const std::string& name,
                      FilterParams& values);

// The dialog's operations on a listed preset i of the catalogue.
// 0 when i is not listed (values untouched), else 1 after the values were
// loaded (traces "KM Dlg readPreset" with the path).
int readPreset(const CPresetCatalog& catalog, int i, FilterParams& values);
// Marks preset i hidden (Disp 0) in its file; the list drops it at the next
// load. Changes nothing for an index that is not listed or a preset no
// longer in the file. 0, or kPresetNotWritten when the file could not be
// written (the preset stays listed; why, when given, gets the reason).
int hidePreset(const CPresetCatalog& catalog, int i, std::string* why = nullptr);
// Mod is not 0 (a missing Mod counts as a user preset). False for an index
// that is not listed.
bool isUserPreset(const CPresetCatalog& catalog, int i);

}  // namespace plugin
