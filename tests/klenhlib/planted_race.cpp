// A race planted in pieces side by side, for the race check to catch: built
// only under ThreadSanitizer. `planted_race loop|pool race|apart` runs four
// pieces as a parallel loop of their own or as a task pool's tasks; with
// `race` every piece adds to one plain counter, with `apart` each writes its
// own slot. The race check must report the first and nothing for the second.
#include <omp.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "klenhlib/side_by_side.h"

namespace {

constexpr int kPieces = 4;

// Kept out of line so that the report's top frame names it.
__attribute__((noinline)) void plantedWrite(int& where) { where += 1; }

int runPieces(bool pooled, bool race) {
  int shared = 0;
  int slots[kPieces] = {};
  std::atomic<int> started{0};
  const auto piece = [&](int i) {
    // Every piece waits until a second one has started, so that at least
    // two threads run pieces whichever thread takes which.
    ++started;
    while (started.load() < 2) std::this_thread::yield();
    plantedWrite(race ? shared : slots[i]);
  };
  if (!pooled) {
    kl::sideBySide(kPieces, kPieces, piece);
  } else {
    // The pieces of a job become tasks once every job is handed out and
    // the pool has threads without one, as the tile runner's last tiles.
    kl::TaskPool pool(kPieces);
    pool.jobStarted();
    pool.everyJobHandedOut();
#pragma omp parallel num_threads(kPieces)
    {
      const kl::TaskPoolMember member(pool);
      if (omp_get_thread_num() == 0) kl::sideBySide(kPieces, 0, piece);
#pragma omp barrier
    }
  }
  int sum = shared;
  for (int s : slots) sum += s;
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "loop") && std::strcmp(argv[1], "pool")) ||
      (std::strcmp(argv[2], "race") && std::strcmp(argv[2], "apart"))) {
    std::fprintf(stderr, "usage: planted_race loop|pool race|apart\n");
    return 2;
  }
  const bool race = !std::strcmp(argv[2], "race");
  const int sum = runPieces(!std::strcmp(argv[1], "pool"), race);
  // The racy counter may lose an addition; the slots never do.
  if (!race && sum != kPieces) {
    std::fprintf(stderr, "the pieces wrote %d of %d slots\n", sum, kPieces);
    return 1;
  }
  std::printf("%d pieces ran\n", kPieces);
  return 0;
}
