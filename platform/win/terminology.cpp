/*
 * Writes and reads the terminology resource in the order the header's layout gives, through
 * ByteWriter and ByteReader. buildTerminology walks suites, events and parameters depth first,
 * writing each list's length as an i16 before its entries and three zero counts at the end of each
 * suite. parseTerminology reads the same order back, checks each count against the bytes left
 * before looping, and refuses the whole resource when it is cut short, when a suite has classes,
 * comparison operators or enumerations, or when bytes remain after the last suite. When error is
 * not null it gets a reason prefixed with "terminology: ".
 */
#include "platform/win/terminology.h"

#include <stdexcept>

#include "platform/win/bytes.h"

namespace win {

namespace {

void count(ByteWriter& w, size_t n) {
  // 32767 is the largest int16_t, so a longer list would be written as a negative count.
  if (n > 32767) throw std::length_error("terminology: more than 32767 entries");
  w.i16(int16_t(n));
}

// A count read from the file; each entry needs at least minBytes, so a count
// larger than the rest of the data allows is refused before anything is reserved.
bool readCount(ByteReader& r, size_t minBytes, size_t* n) {
  int16_t c = r.i16();
  // A negative count is refused, and so is one whose entries at minBytes each cannot fit in the
  // rest: 1000 suites at 18 bytes need 18000 bytes.
  if (r.failed() || c < 0 || size_t(c) * minBytes > r.remaining()) {
    r.fail();
    return false;
  }
  *n = size_t(c);
  return true;
}

}  // namespace

std::vector<uint8_t> buildTerminology(const Terminology& t) {
  ByteWriter w;
  // The header fields are written as given, without checks.
  w.i16(t.format);
  w.u8(t.major);
  w.u8(t.minor);
  w.i16(t.language);
  w.i16(t.script);
  count(w, t.suites.size());
  for (const TermSuite& s : t.suites) {
    w.pascalString(s.name);
    w.pascalString(s.description);
    w.u32(s.code);
    w.i16(s.level);
    w.i16(s.version);
    count(w, s.events.size());
    for (const TermEvent& e : s.events) {
      w.pascalString(e.name);
      w.pascalString(e.description);
      w.u32(e.classId);
      w.u32(e.eventId);
      w.u32(e.replyType);
      w.pascalString(e.replyDescription);
      w.i16(e.replyFlags);
      w.u32(e.directType);
      w.pascalString(e.directDescription);
      w.i16(e.directFlags);
      count(w, e.params.size());
      for (const TermParam& p : e.params) {
        w.pascalString(p.name);
        w.u32(p.key);
        w.u32(p.type);
        w.pascalString(p.description);
        w.i16(p.flags);
      }
    }
    // These three counts are always written as zero, the only value parseTerminology accepts.
    w.i16(0);  // classes
    w.i16(0);  // comparison operators
    w.i16(0);  // enumerations
  }
  return w.take();
}

std::optional<Terminology> parseTerminology(const uint8_t* data, size_t size, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Terminology> {
    if (error) *error = "terminology: " + why;
    return std::nullopt;
  };
  ByteReader r(data, size);
  Terminology t;
  t.format = r.i16();
  t.major = r.u8();
  t.minor = r.u8();
  t.language = r.i16();
  t.script = r.i16();
  size_t suites = 0;
  // The smallest suite is 18 bytes: two empty strings (1 each), code 4, level 2, version 2 and
  // four i16 counts (8).
  if (!readCount(r, 18, &suites)) return fail("truncated header or bad suite count");
  for (size_t si = 0; si < suites; ++si) {
    TermSuite s;
    s.name = r.pascalString();
    s.description = r.pascalString();
    s.code = r.u32();
    s.level = r.i16();
    s.version = r.i16();
    size_t events = 0;
    if (!readCount(r, 30, &events)) return fail("suite " + std::to_string(si) + " truncated");
    for (size_t ei = 0; ei < events; ++ei) {
      TermEvent e;
      e.name = r.pascalString();
      e.description = r.pascalString();
      e.classId = r.u32();
      e.eventId = r.u32();
      e.replyType = r.u32();
      e.replyDescription = r.pascalString();
      e.replyFlags = r.i16();
      e.directType = r.u32();
      e.directDescription = r.pascalString();
      e.directFlags = r.i16();
      size_t params = 0;
      // The smallest parameter is 12 bytes: two empty strings (1 each), key 4, type 4 and flags 2.
      if (!readCount(r, 12, &params)) return fail("event " + std::to_string(ei) + " truncated");
      for (size_t pi = 0; pi < params; ++pi) {
        TermParam p;
        p.name = r.pascalString();
        p.key = r.u32();
        p.type = r.u32();
        p.description = r.pascalString();
        p.flags = r.i16();
        // The reader is checked after each parameter, so a parameter cut short ends the parse
        // there.
        if (r.failed()) return fail("parameter " + std::to_string(pi) + " truncated");
        e.params.push_back(std::move(p));
      }
      s.events.push_back(std::move(e));
    }
    int16_t classes = r.i16(), comparisons = r.i16(), enumerations = r.i16();
    // All three counts are read before a single check covers them.
    if (r.failed()) return fail("suite " + std::to_string(si) + " truncated");
    if (classes != 0 || comparisons != 0 || enumerations != 0)
      return fail("classes, comparison operators and enumerations are not supported");
    t.suites.push_back(std::move(s));
  }
  if (r.remaining() != 0) return fail(std::to_string(r.remaining()) + " bytes after the last suite");
  return t;
}

}  // namespace win
