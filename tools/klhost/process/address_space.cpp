/*
 * Reads the address-space limit (RLIMIT_AS), what the process maps now (/proc/self/statm) and what
 * a default thread's stack and guard take, and turns them into a thread count.
 * threadsTheAddressSpaceHolds gives that count; holdEngineThreadsToTheAddressSpace passes it to
 * the caller's setter only when it is below the count wanted. Without a limit, addressSpaceLimit
 * returns 0 and neither function changes anything. gibText and differingGibTexts format byte sizes
 * for addressSpaceRefusal's message.
 */
#include "tools/klhost/process/address_space.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace klhost {

namespace {

// OMP_NUM_THREADS's first number, else the processors this process may run on.
unsigned engineThreads() {
  if (const char* v = std::getenv("OMP_NUM_THREADS")) {
    // strtol stops at the first non-digit, so "4,2" gives 4; zero, a negative value or no digits
    // fall through to the affinity mask.
    const long n = std::strtol(v, nullptr, 10);
    if (n > 0) return unsigned(n);
  }
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) return unsigned(CPU_COUNT(&cpus));
  return unsigned(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace

uint64_t addressSpaceLimit() {
  struct rlimit as {};
  if (getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return 0;
  return uint64_t(as.rlim_cur);
}

void mapLittleMoreThanHeld() {
  // One heap for all threads: the allocations that matter (pictures,
  // planes, strips) are large and mapped on their own either way.
  if (addressSpaceLimit()) mallopt(M_ARENA_MAX, 1);
}

uint64_t addressSpaceMapped() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  // The first field of statm is the total mapped size, in pages.
  if (!(statm >> pages)) return 0;
  return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

uint64_t threadStackBytes() {
  pthread_attr_t attr;
  size_t stack = 0, guard = 0;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
  }
  return uint64_t(stack) + uint64_t(guard);
}

unsigned threadsTheAddressSpaceHolds(unsigned wanted, uint64_t perThread, uint64_t reserved) {
  const uint64_t limit = addressSpaceLimit();
  if (!limit || wanted <= 1) return std::max(wanted, 1u);
  const uint64_t taken = addressSpaceMapped() + reserved;
  // Only half the room left is used: for a 4 GiB limit and 1 GiB taken, spare is 1.5 GiB, and at
  // 256 MiB each that holds 6 threads.
  const uint64_t spare = limit > taken ? (limit - taken) / 2 : 0;
  const uint64_t each = threadStackBytes() + perThread;
  return unsigned(std::clamp<uint64_t>(each ? spare / each : wanted, 1, wanted));
}

void holdEngineThreadsToTheAddressSpace(void (*setThreads)(int), uint64_t tileBytes, uint64_t reserved) {
  if (!setThreads || !addressSpaceLimit()) return;
  const unsigned wanted = engineThreads();
  // threadsTheAddressSpaceHolds adds a stack itself, so each engine thread counts two stacks: its
  // own and one for a tile's team.
  const unsigned held = threadsTheAddressSpaceHolds(wanted, tileBytes + threadStackBytes(), reserved);
  if (held < wanted) setThreads(int(held));
}

std::string gibText(uint64_t bytes, int moreDigits) {
  const double gib = double(bytes) / double(uint64_t(1) << 30);
  char text[48];
  // For example, 2.5 GiB gives "2.5", 12 GiB gives "12", and 0.25 GiB takes the %g branch and
  // gives "0.25".
  if (gib >= 1)
    std::snprintf(text, sizeof text, "%.*f", (gib >= 10 ? 0 : 1) + moreDigits, gib);
  else
    std::snprintf(text, sizeof text, moreDigits ? "%#.*g" : "%.*g", 2 + moreDigits, gib);  // '#': zeros kept
  return text;
}

void differingGibTexts(uint64_t need, uint64_t allowed, std::string& needText, std::string& allowedText) {
  // A byte is 1e-9 GiB: ten digits more tell any two sizes below 2^40 apart.
  for (int more = 0; more <= 10; ++more) {
    needText = gibText(need, more), allowedText = gibText(allowed, more);
    // If the texts never differ, the eleventh try's texts are kept.
    if (needText != allowedText) return;
  }
}

std::string addressSpaceRefusal(const std::string& file, uint64_t need, uint64_t limit) {
  if (need <= limit) return {};
  std::string needText, limitText;
  differingGibTexts(need, limit, needText, limitText);
  return file + " needs about " + needText + " GiB of address space to filter; the address-space limit " +
         "(ulimit -v) allows " + limitText + " GiB";
}

}  // namespace klhost
