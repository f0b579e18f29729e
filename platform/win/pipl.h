// The plug-in property list: what a host reads from a plug-in's resources
// before it loads it (kind, menu name and category, interface version, entry
// point, supported image modes, scripting terminology, enable expression).
//
// Layout: a 16-bit 1 and a 32-bit 0 (version), a 32-bit property count, then
// per property vendor code, key, 32-bit id, 32-bit data length and the data,
// padded with zeros to a multiple of 4 bytes. Numbers are little-endian;
// four-character codes are stored as little-endian 32-bit values, so their
// characters appear reversed in the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

constexpr int32_t kPiplResourceId = 16000;

struct PiplProperty {
  uint32_t vendor;
  uint32_t key;
  int32_t id;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> buildPropertyList(const std::vector<PiplProperty>& properties);
std::optional<std::vector<PiplProperty>> parsePropertyList(const uint8_t* data, size_t size,
                                                           std::string* error = nullptr);

// Data of the common properties, in the forms the property list stores them.
std::vector<uint8_t> piplCode(uint32_t code);            // kind: a four-character code
std::vector<uint8_t> piplPascal(const std::string& s);   // name, catg: length byte and characters
std::vector<uint8_t> piplCString(const std::string& s);  // wx86: zero-terminated
std::vector<uint8_t> piplU32(uint32_t v);                // vers, flly: a 32-bit value
std::vector<uint8_t> piplText(const std::string& s);     // enbl: the characters alone

struct TerminologyRef {
  int32_t version = 0;
  uint32_t classId = 0;
  uint32_t eventId = 0;
  int16_t terminologyId = 0;
  std::string scope;
};
std::vector<uint8_t> piplTerminology(const TerminologyRef& t);  // hstm

// What a host needs of a filter's property list.
struct PluginInfo {
  uint32_t kind = 0;
  std::string name;
  std::string category;
  uint32_t interfaceVersion = 0;  // major in the high 16 bits
  std::string entryPoint;
  std::vector<uint8_t> modeBits;  // bit m counted from the first byte's high bit: image mode m
  bool hasTerminology = false;
  TerminologyRef terminology;
  std::string enableExpression;
  uint32_t filterFlags = 0;  // flly
};

// Decodes the vendor-8BIM properties; unknown ones are skipped. Fails when a
// known property's data is malformed or the kind or entry point is missing.
std::optional<PluginInfo> decodePluginInfo(const std::vector<PiplProperty>& properties,
                                           std::string* error = nullptr);

bool modeBitSet(const std::vector<uint8_t>& bits, int mode);

// The image the host is about to filter, as the enable expression sees it.
struct EnableContext {
  int imageMode = 0;
  int imageDepth = 8;
};

// Evaluates an enable expression. The language is the part hosts use:
//   expr := or;  or := and ("||" and)*;  and := not ("&&" not)*
//   not := "!" not | "(" expr ")" | "true" | "false"
//        | "in" "(" value "," value ("," value)* ")"  (first value among the others)
//        | value ("==" | "!=") value
//   value := integer | PSHOP_ImageMode | PSHOP_ImageDepth | a mode name (RGBMode, RGB48Mode, ...)
// nullopt (and *error) for anything else; identifiers are case-sensitive.
std::optional<bool> evaluateEnableExpression(const std::string& expression, const EnableContext& context,
                                             std::string* error = nullptr);

// Whether a host may run the filter on an image: the enable expression when
// the list has one, else the mode bits.
std::optional<bool> pluginAcceptsImage(const PluginInfo& info, const EnableContext& context,
                                       std::string* error = nullptr);

}  // namespace win
