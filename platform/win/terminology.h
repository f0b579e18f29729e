// The scripting terminology resource: the names, keys and types under which
// a host shows a plug-in's parameters to script writers.
//
// Layout (16-bit values little-endian, four-character codes as little-endian
// 32-bit values, strings as one length byte and the characters, no padding):
//   i16 format 1, u8 major, u8 minor, i16 language, i16 script
//   i16 suite count; per suite: name, description, code, i16 level, i16 version,
//     i16 event count; per event: name, description, class, event code,
//       reply type, reply description, i16 reply flags,
//       direct-parameter type, its description, i16 its flags,
//       i16 parameter count; per parameter: name, key, type, description, i16 flags
//     i16 class count, i16 comparison-operator count, i16 enumeration count
// Classes, comparison operators and enumerations are not used by filters:
// the reader refuses a resource that has any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

constexpr int32_t kTerminologyResourceId = 16000;

struct TermParam {
  std::string name;
  uint32_t key = 0;
  uint32_t type = 0;
  std::string description;
  int16_t flags = 0;
};

struct TermEvent {
  std::string name;
  std::string description;
  uint32_t classId = 0;
  uint32_t eventId = 0;
  uint32_t replyType = 0;
  std::string replyDescription;
  int16_t replyFlags = 0;
  uint32_t directType = 0;
  std::string directDescription;
  int16_t directFlags = 0;
  std::vector<TermParam> params;
};

struct TermSuite {
  std::string name;
  std::string description;
  uint32_t code = 0;
  int16_t level = 1;
  int16_t version = 1;
  std::vector<TermEvent> events;
};

struct Terminology {
  int16_t format = 1;
  uint8_t major = 1;
  uint8_t minor = 0;
  int16_t language = 0;
  int16_t script = 0;
  std::vector<TermSuite> suites;
};

// Throws std::length_error for a string longer than 255 bytes or more than
// 32767 entries of one kind.
std::vector<uint8_t> buildTerminology(const Terminology& t);
std::optional<Terminology> parseTerminology(const uint8_t* data, size_t size, std::string* error = nullptr);

}  // namespace win
