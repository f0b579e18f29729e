// klhost run on a file whose metadata a test built, and what its output
// holds, read by the test's own walkers (metadata_fixtures.h).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/klhost/klhost_runner.h"
#include "tests/klhost/metadata_fixtures.h"

namespace {

// What an output holds, read from its segments or chunks.
struct Held {
  std::vector<std::vector<uint8_t>> exif;
  std::vector<std::string> xmp;
  kltest::Density density;  // JPEG: JFIF's; PNG: pHYs as unit 1 per metre
  // JPEG: each Photoshop resource's data, and its number in photoshopIds;
  // PNG: each `Raw profile type iptc` text's bytes.
  std::vector<std::vector<uint8_t>> iptc;
  std::vector<uint16_t> photoshopIds;
  std::vector<std::string> iptcTexts;  // PNG: those texts, as the chunks hold them
};

inline Held heldIn(const std::vector<uint8_t>& f) {
  Held h;
  if (f.size() > 2 && f[0] == 0xFF) {
    h.exif = kltest::app1Payloads(f, kltest::kExifSegmentHeader);
    for (const auto& x : kltest::app1Payloads(f, kltest::kXmpSegmentHeader)) h.xmp.emplace_back(x.begin(), x.end());
    h.density = kltest::jfifDensityOf(f);
    for (const auto& [id, data] : kltest::jpegPhotoshopResources(f))
      h.photoshopIds.push_back(id), h.iptc.push_back(data);
    return h;
  }
  for (const auto& [type, text] : kltest::textsOf(f, "Raw profile type iptc")) {
    EXPECT_EQ(type, "zTXt");
    h.iptcTexts.push_back(text);
    h.iptc.push_back(kltest::rawProfileBytesOf(text));
  }
  for (const kltest::Chunk& c : kltest::chunksOf(f, "eXIf")) h.exif.push_back(c.data);
  for (const kltest::Chunk& c : kltest::chunksOf(f, "iTXt"))
    if (c.data.size() >= 22 && std::memcmp(c.data.data(), "XML:com.adobe.xmp\0\0\0\0\0", 22) == 0)
      h.xmp.emplace_back(c.data.begin() + 22, c.data.end());
  for (const kltest::Chunk& c : kltest::chunksOf(f, "pHYs"))
    h.density = {c.data[8], kltest::be32(c.data, 0), kltest::be32(c.data, 4)};
  return h;
}

// Writes `file` as dir/in and runs klhost with `options` from it to
// dir/out: the run succeeds and says `note` (its words after "dir/"), or
// with "" no note at all. What the output holds; nothing when the run fails.
inline Held heldAfterRun(const TempDir& dir, const std::vector<uint8_t>& file, std::vector<std::string> options,
                         const std::string& in, const std::string& out, const std::string& note) {
  kltest::writeBytes(dir / in, file);
  options.push_back(dir / in), options.push_back(dir / out);
  const Outcome r = klhost(dir, options);
  EXPECT_EQ(r.status, 0) << r.err;
  if (r.status != 0) return {};
  if (note.empty())
    EXPECT_EQ(r.err.find("note"), std::string::npos) << r.err;
  else
    EXPECT_NE(r.err.find("klhost: note: " + dir / note), std::string::npos) << r.err;
  const std::string bytes = slurp(dir / out);
  return heldIn(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace
