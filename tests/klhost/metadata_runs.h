// klhost run on a file whose metadata a test built, and what its output
// holds, read by the test's own walkers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/klhost/klhost_runner.h"
#include "tests/klhost/metadata_fixtures.h"

namespace {

// Writes `file` as dir/in and runs klhost with `options` from it to
// dir/out: the run succeeds and says `note` (its words after "dir/"), or
// with "" no note at all. What the output holds; nothing when the run fails.
inline kltest::Held heldAfterRun(const TempDir& dir, const std::vector<uint8_t>& file, std::vector<std::string> options,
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
  return kltest::heldIn(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace
