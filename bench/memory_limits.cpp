// Which memory limits klhost runs within, on the bundled sample enlarged to
// JPEG photos, written as PNG. Each run's peak address space (VmPeak) and
// peak resident set (VmHWM) are read from /proc when klhost's main thread
// exits (it is traced for that stop alone), so the last moment counts too.
//
//   memory_limits fit KLHOST_TESTBUILD PRESETS_FOLDER
//     Every shipped look on a 6000 x 4000 JPEG: a plain run measures its
//     peaks, then it runs under an address-space limit (RLIMIT_AS, as
//     `prlimit --as` sets it) of twice its peak address space, and under an
//     allowance (the test build's KLHOST_TEST_MEMORY_ALLOWANCE) of 1.5 times
//     its peak resident set. A refusal or a failure there is a false refusal
//     (exit 1); a resident peak above the allowance is marked too.
//   memory_limits sweep KLHOST_TESTBUILD [LOOK...]
//     The plug-in's defaults and each LOOK (a --preset name) on a 4243 x 2828
//     and a 6000 x 4000 JPEG under each address-space limit and each
//     allowance of a grid: refused up front, runs, or fails (after the
//     filter, or before it), with the message.
//   memory_limits sides KLHOST_TESTBUILD LOOK SIDE...
//     LOOK ("" for the defaults) on a SIDE x SIDE JPEG for each SIDE, on the
//     threads OMP_NUM_THREADS gives: each run's peaks beside the up-front
//     check's term for one tile in flight, where a side under 1.5 tiles is
//     one tile of its own.
//   memory_limits photo WIDTH HEIGHT FILE
//     Writes the enlarged sample the other two use as a JPEG, or as a 16-bit
//     PNG for a FILE ending in .png, for runs by hand.
//
// The test build is the shipped klhost with its test door; it finds the
// plug-in and the presets beside it.
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/enlarged_sample.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/run/memory_bound.h"

namespace {

constexpr double kGiB = double(uint64_t(1) << 30);

struct Outcome {
  int status = -1;       // exit status, 128 + N for signal N
  std::string message;   // klhost's last line on standard error
  uint64_t peakAddressSpace = 0, peakResident = 0;  // bytes
  double seconds = 0;
};

// VmPeak and VmHWM of a process, in bytes.
void readPeaks(pid_t pid, Outcome& o) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned long long kb = 0;
    if (std::sscanf(line.c_str(), "VmPeak: %llu kB", &kb) == 1) o.peakAddressSpace = kb << 10;
    if (std::sscanf(line.c_str(), "VmHWM: %llu kB", &kb) == 1) o.peakResident = kb << 10;
  }
}

std::string lastLine(const std::string& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line)) {
    // Progress lines end in carriage returns; the message is after the last.
    const size_t cr = line.rfind('\r');
    if (cr != std::string::npos) line = line.substr(cr + 1);
    if (!line.empty()) last = line;
  }
  return last;
}

// klhost on `in` to `out` with `look` ("" for the defaults), under an
// address-space limit and an allowance when they are not 0.
Outcome runKlhost(const std::string& klhost, const std::string& look, const std::string& in, const std::string& out,
                  uint64_t addressSpace, uint64_t allowance, const std::string& errFile) {
  std::vector<std::string> args{klhost, "-q"};
  if (!look.empty()) args.insert(args.end(), {"--preset", look});
  args.insert(args.end(), {in, out});
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, STDERR_FILENO);
    if (allowance) setenv("KLHOST_TEST_MEMORY_ALLOWANCE", std::to_string(allowance).c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    if (addressSpace) {
      const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  waitpid(pid, &status, 0);  // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    if (waitpid(pid, &status, 0) < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    long forward = WSTOPSIG(status);
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) readPeaks(pid, o), forward = 0;
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(forward));
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.message = lastLine(errFile);
  return o;
}

// "runs", "refused", "fails after the filter", or "fails".
const char* verdict(const Outcome& o) {
  if (o.status == 0) return "runs";
  if (o.message.find("needs about") != std::string::npos) return "refused";
  if (o.message.find("write the image") != std::string::npos) return "fails after the filter";
  return "fails";
}

std::vector<std::string> looksIn(const std::string& folder) {
  std::vector<std::string> looks;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".kpp") == 0) looks.push_back(name.substr(0, name.size() - 4));
    }
    closedir(d);
  }
  std::sort(looks.begin(), looks.end());
  return looks;
}

// A JPEG, or by its name a 16-bit PNG (each sample widened by 257).
void writePhoto(const std::string& path, int w, int h) {
  klhost::FileImage image;
  image.width = w;
  image.height = h;
  const std::vector<uint8_t> samples = enlargedSample(w, h);
  const klhost::FileFormat format = klhost::formatOfPath(path);
  if (format == klhost::FileFormat::Png) {
    image.depth = 16;
    image.allocate();
    for (size_t i = 0; i < samples.size(); ++i) image.setSample(i, uint16_t(samples[i] * 257));
  } else {
    image.data.assign(samples.begin(), samples.end());
  }
  klhost::writeImage(path, image, format);
}

double gib(uint64_t bytes) { return double(bytes) / kGiB; }

int fit(const std::string& klhost, const std::string& folder, const std::string& presets) {
  const std::vector<std::string> looks = looksIn(presets);
  if (looks.empty()) return std::fprintf(stderr, "memory_limits: no .kpp file in %s\n", presets.c_str()), 1;
  const std::string in = folder + "/24mpx.jpg", out = folder + "/out.png", err = folder + "/err.txt";
  writePhoto(in, 6000, 4000);
  std::printf("%-16s %6s %8s %8s | %9s %-9s | %9s %-9s %8s\n", "look (24 Mpx)", "s", "VmPeak", "VmHWM", "as limit",
              "outcome", "allowance", "outcome", "VmHWM");
  int failures = 0;
  for (const std::string& look : looks) {
    const Outcome plain = runKlhost(klhost, look, in, out, 0, 0, err);
    if (plain.status != 0) {
      std::printf("%-16s the plain run ended with %d: %s\n", look.c_str(), plain.status, plain.message.c_str());
      ++failures;
      continue;
    }
    const uint64_t asLimit = 2 * plain.peakAddressSpace, allowance = plain.peakResident * 3 / 2;
    const Outcome capped = runKlhost(klhost, look, in, out, asLimit, 0, err);
    const Outcome allowed = runKlhost(klhost, look, in, out, 0, allowance, err);
    const bool overAllowance = allowed.status == 0 && allowed.peakResident > allowance;
    std::printf("%-16s %6.2f %7.2fG %7.2fG | %8.2fG %-9s | %8.2fG %-9s %7.2fG%s\n", look.c_str(), plain.seconds,
                gib(plain.peakAddressSpace),
                gib(plain.peakResident), gib(asLimit), verdict(capped), gib(allowance), verdict(allowed),
                gib(allowed.peakResident), overAllowance ? " over" : "");
    for (const Outcome* o : {&capped, &allowed})
      if (o->status != 0) std::printf("  %s\n", o->message.c_str());
    std::fflush(stdout);
    failures += (capped.status != 0) + (allowed.status != 0) + overAllowance;
  }
  std::printf("s: the plain run's seconds; G: GiB. 'over': the resident peak went past the allowance\n");
  return failures ? 1 : 0;
}

int sweep(const std::string& klhost, const std::string& folder, std::vector<std::string> looks) {
  looks.insert(looks.begin(), "");
  struct Photo {
    const char* name;
    int w, h;
  };
  const Photo photos[] = {{"12 Mpx", 4243, 2828}, {"24 Mpx", 6000, 4000}};
  const double addressSpaces[] = {0.15, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0};
  const double allowances[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.8, 1.0, 1.5};
  const std::string out = folder + "/out.png", err = folder + "/err.txt";
  std::printf("%-14s %-7s %-9s %6s  %-22s %8s %8s  %s\n", "look", "photo", "limit", "GiB", "outcome", "VmPeak", "VmHWM",
              "message");
  for (const Photo& p : photos) {
    const std::string in = folder + "/" + std::to_string(p.w) + ".jpg";
    writePhoto(in, p.w, p.h);
    for (const std::string& look : looks) {
      auto row = [&](const char* kind, double limit, const Outcome& o) {
        std::printf("%-14s %-7s %-9s %6.2f  %-22s %7.2fG %7.2fG  %s\n", look.empty() ? "defaults" : look.c_str(), p.name,
                    kind, limit, verdict(o), gib(o.peakAddressSpace), gib(o.peakResident),
                    o.status == 0 ? "" : o.message.c_str());
        std::fflush(stdout);
      };
      const Outcome plain = runKlhost(klhost, look, in, out, 0, 0, err);
      row("none", 0, plain);
      for (double g : addressSpaces) row("as", g, runKlhost(klhost, look, in, out, uint64_t(g * kGiB), 0, err));
      for (double g : allowances) row("allowance", g, runKlhost(klhost, look, in, out, 0, uint64_t(g * kGiB), err));
    }
    unlink(in.c_str());
  }
  unlink(out.c_str());
  unlink(err.c_str());
  return 0;
}

int sides(const std::string& klhost, const std::string& folder, const std::string& look, const std::vector<int>& sides) {
  const std::string out = folder + "/out.png", err = folder + "/err.txt";
  std::printf("%6s %10s %8s %8s\n", "side", "tile term", "VmPeak", "VmHWM");
  for (const int side : sides) {
    const std::string in = folder + "/" + std::to_string(side) + ".jpg";
    writePhoto(in, side, side);
    const Outcome o = runKlhost(klhost, look, in, out, 0, 0, err);
    std::printf("%6d %9.3fG %7.3fG %7.3fG  %s\n", side, gib(klhost::oneTileBytes(uint32_t(side), uint32_t(side))),
                gib(o.peakAddressSpace), gib(o.peakResident), o.status == 0 ? "" : o.message.c_str());
    std::fflush(stdout);
    unlink(in.c_str());
  }
  unlink(out.c_str());
  unlink(err.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "photo" && argc == 5) return writePhoto(argv[4], std::atoi(argv[2]), std::atoi(argv[3])), 0;
  if (argc < 3 || (mode != "fit" && mode != "sweep" && mode != "sides") || (mode == "fit" && argc != 4) ||
      (mode == "sides" && argc < 5)) {
    std::fprintf(stderr,
                 "usage: memory_limits fit KLHOST_TESTBUILD PRESETS_FOLDER\n"
                 "       memory_limits sweep KLHOST_TESTBUILD [LOOK...]\n"
                 "       memory_limits sides KLHOST_TESTBUILD LOOK SIDE...\n"
                 "       memory_limits photo WIDTH HEIGHT FILE\n");
    return 2;
  }
  char folder[] = "/tmp/memory-limits-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::vector<int> sideList;
  for (int i = 4; mode == "sides" && i < argc; ++i) sideList.push_back(std::atoi(argv[i]));
  const int result = mode == "fit"     ? fit(argv[2], folder, argv[3])
                     : mode == "sides" ? sides(argv[2], folder, argv[3], sideList)
                                       : sweep(argv[2], folder, std::vector<std::string>(argv + 3, argv + argc));
  for (const char* name : {"/24mpx.jpg", "/out.png", "/err.txt"}) unlink((std::string(folder) + name).c_str());
  rmdir(folder);
  return result;
}
