/*
 * Builds the plug-in's resource table from three parts. The first is the property list: kind,
 * name, category, entry point, modes, terminology link and enable expression. The second is the
 * scripting terminology, with one event whose parameters come from kParamTable. The third is a
 * version resource made of two little-endian words taken from product_info's numbers. The
 * terminology property and the terminology event both use kSuiteCode as their class and event ids,
 * and the property names kTerminologyResourceId, the same id under which buildPluginResources
 * stores the terminology.
 */
#include "plugin/core/resources.h"

#include "platform/host/filter.h"
#include "platform/win/resource.h"
#include "plugin/core/filter_params.h"
#include "plugin/core/product_info.h"

namespace plugin {

using host::fourCC;

namespace {

// The vendor code put on every property of the list.
constexpr uint32_t kVendor = fourCC("8BIM");
constexpr uint32_t kSuiteCode = fourCC("qv20");

}  // namespace

std::vector<win::PiplProperty> pluginProperties() {
  win::TerminologyRef term;
  term.version = 0;
  term.classId = kSuiteCode;
  term.eventId = kSuiteCode;
  // The resource id is narrowed to the 16 bits the reference holds.
  term.terminologyId = int16_t(win::kTerminologyResourceId);
  term.scope = kTerminologyScope;
  return {
      {kVendor, fourCC("kind"), 0, win::piplCode(fourCC("8BFM"))},
      {kVendor, fourCC("name"), 0, win::piplPascal("Kelvane Dravel 2...")},
      {kVendor, fourCC("catg"), 0, win::piplPascal("Kelvane Studio")},
      {kVendor, fourCC("vers"), 0, win::piplU32(0x00040000)},
      {kVendor, fourCC("wx86"), 0, win::piplCString("PluginMain")},
      // Mode bits from the first byte's high bit: only RGB (mode 3) is set;
      // the enable expression also admits 16-bit RGB.
      {kVendor, fourCC("mode"), 0, {0x10, 0x00, 0x00, 0x00}},
      {kVendor, fourCC("hstm"), 0, win::piplTerminology(term)},
      {kVendor, fourCC("enbl"), 0, win::piplText("in (PSHOP_ImageMode, RGBMode, RGB48Mode)")},
      {kVendor, fourCC("flly"), 0, {0x80, 0x00, 0x00, 0x00}},
  };
}

win::Terminology pluginTerminology() {
  win::Terminology t;
  t.format = 1;
  t.major = 1;
  t.minor = 0;
  t.language = 0;
  t.script = 0;
  win::TermSuite suite;
  suite.name = "Kelvane Studio";
  suite.description = "Kelvane Dravel 2";
  suite.code = kSuiteCode;
  suite.level = 1;
  suite.version = 1;
  win::TermEvent event;
  event.name = "Kelvane Dravel 2...";
  event.description = "Kelvane Dravel 2";
  event.classId = kSuiteCode;
  event.eventId = kSuiteCode;
  event.replyType = fourCC("null");
  event.replyFlags = 0;
  event.directType = fourCC("#ImR");
  event.directFlags = int16_t(0xB000);
  // One terminology parameter per kParamTable entry, in table order. Integer kinds get the integer
  // type and every other kind the float type.
  for (const ParamInfo& p : kParamTable) {
    win::TermParam tp;
    tp.name = p.termName;
    tp.key = p.scriptKey;
    tp.type = p.kind == ParamKind::Integer ? host::kTypeInteger : host::kTypeFloat;
    tp.description = p.termDescription;
    tp.flags = 0;
    event.params.push_back(tp);
  }
  suite.events.push_back(event);
  t.suites.push_back(suite);
  return t;
}

namespace {

// With version 2.0.3 the words are 0x00020000 and 0x00030000, stored as the bytes 00 00 02 00 00
// 00 03 00. The build part is 0, so FileVersion::text reads them back as "2.0.3".
std::vector<uint8_t> fileVersion() {
  const uint32_t words[2] = {uint32_t(kVersionMajorNumber) << 16 | uint32_t(kVersionMinorNumber),
                             uint32_t(kVersionRevisionNumber) << 16};
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(w >> (8 * b)));
  return out;
}

}  // namespace

// The entries are the property list, the terminology and the file version, each under its own type
// and id.
std::vector<uint8_t> buildPluginResources() {
  return win::buildResourceTable({
      {kPiplType, win::kPiplResourceId, win::buildPropertyList(pluginProperties())},
      {kAeteType, win::kTerminologyResourceId, win::buildTerminology(pluginTerminology())},
      {kVersionType, kVersionResourceId, fileVersion()},
  });
}

}  // namespace plugin
