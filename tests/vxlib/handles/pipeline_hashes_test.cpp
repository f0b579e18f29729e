// The pictures of the three pipelines, 8 and 16 bits, over a short seeded
// panning sequence, driven through the handle interface: their hashes must
// stay what the reference build gave, and every thread count must give the
// same pictures. The first output lacks its earlier neighbours (time 0), the
// later ones have every input.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "candidates/field_pair_kernels.h"
#include "tests/engine_common/picture_hash.h"
#include "tests/vxlib/handles/pipeline_runner.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vxtest::PipelineKind;
using vxtest::PipelineRun;
using kltest::fnv1a;

constexpr int kWidth = 200, kHeight = 152, kPeriod = 40;
constexpr int kOutputs[] = {0, 3, 4};

template <class T>
std::vector<uint64_t> outputHashes(PipelineKind kind, int threads) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  vxtest::PanningScene scene(kWidth, kHeight, kPeriod, 7);
  std::vector<uint64_t> hashes;
  {
    PipelineRun<T> run(kind, scene, kWidth, kHeight, kPeriod);
    for (int n : kOutputs) {
      EXPECT_EQ(run.proc(n), 0) << "output " << n;
      hashes.push_back(fnv1a(run.picture()));
    }
  }
  omp_set_num_threads(saved);
  return hashes;
}

std::string hex(const std::vector<uint64_t>& v) {
  std::string s;
  char buf[24];
  for (uint64_t h : v) {
    snprintf(buf, sizeof buf, "0x%016llxull, ", static_cast<unsigned long long>(h));
    s += buf;
  }
  return s;
}

struct Case {
  const char* name;
  PipelineKind kind;
  bool wide;  // 16-bit samples
  std::vector<uint64_t> reference;
};

const Case kCases[] = {
    {"two-times 8-bit", PipelineKind::TwoTimes, false, {0x3eb44b7e0549e91eull, 0x6ebdd218fec822aeull, 0x6adf9aa550bcd574ull}},
    {"two-times 16-bit", PipelineKind::TwoTimes, true, {0x5bd0902e23a9bd58ull, 0xed50968571f3ad3dull, 0xd578e14b2987bcd4ull}},
    {"de-interlace 8-bit", PipelineKind::Deinterlace, false, {0x201dd248ee24b19full, 0x89b3e793fc3c5a8full, 0x85ca6f25de59a570ull}},
    {"de-interlace 16-bit", PipelineKind::Deinterlace, true, {0x186ffb623d3e56cdull, 0x8e23f47c498c385eull, 0x06c6bfc617cde938ull}},
    {"de-interlace then two-times 8-bit", PipelineKind::DeinterlaceTwoTimes, false, {0xfce2945cd846e1ecull, 0xcc4ac54baeec3b48ull, 0xe11449ce325656c9ull}},
    {"de-interlace then two-times 16-bit", PipelineKind::DeinterlaceTwoTimes, true, {0xff2beda02c626121ull, 0x80b7844b8522aeadull, 0xf1e98267e48dbe4cull}},
};

class PipelineHashes : public kltest::LeakChecked {};

TEST_F(PipelineHashes, PicturesAreTheReferenceOnesOnEveryThreadCount) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int threads : {1, 2, 3, 8, 15, 32}) {  // 32: more threads than most machines have processors
      SCOPED_TRACE("threads " + std::to_string(threads));
      const auto got = c.wide ? outputHashes<int16_t>(c.kind, threads) : outputHashes<uint8_t>(c.kind, threads);
      EXPECT_EQ(got, c.reference) << hex(got);
    }
  }
}

}  // namespace

namespace {

// The same pictures when every kernel built twice keeps to its baseline
// build (the wide-vector ones run above wherever the processor has them).
TEST_F(PipelineHashes, PicturesAreTheReferenceOnesOnTheBaselineKernels) {
  const vx::VectorPath before = vx::vectorPath();
  vx::setVectorPath(vx::VectorPath::Baseline);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int threads : {1, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const auto got = c.wide ? outputHashes<int16_t>(c.kind, threads) : outputHashes<uint8_t>(c.kind, threads);
      EXPECT_EQ(got, c.reference) << hex(got);
    }
  }
  vx::setVectorPath(before);
}

}  // namespace
