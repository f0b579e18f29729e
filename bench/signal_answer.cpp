// How fast klhost answers Ctrl-C and SIGTERM while its filter runs, for
// every shipped look on the bundled sample enlarged to a 6000 x 4000 JPEG.
// For each look a plain run first times the filter (from its first
// progress line to the end of the line); then each signal is sent at even
// points across that time, in runs of their own, and the time from the
// signal to the end of klhost is taken, with the exit status it ended with.
// Only signals sent while the filter still ran count (on a loaded machine
// a run may filter faster than the plain one did); the columns say how
// many did. The load average is printed before and after, as the machine
// may be shared.
//
//   signal_answer KLHOST PRESETS_FOLDER [POINTS]
//
// POINTS: signals of each kind a look gets (default 5).
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/enlarged_sample.h"
#include "tools/klhost/images/image_io.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string loadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string one, five, fifteen;
  f >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Run {
  double filterSeconds = -1;  // first progress line to its end; -1: not seen
  double answerSeconds = -1;  // signal to the end of klhost; -1: none sent
  bool duringFilter = false;  // the signal came before the filter's progress line ended
  int status = -1;            // exit status, 128 + N for signal N
};

// Runs klhost on `in` with the look; with `sig`, sends it `after` seconds
// into the filter.
Run runKlhost(const std::string& klhost, const std::string& look, const std::string& in, const std::string& out,
              int sig, double after) {
  int ends[2];
  if (pipe(ends) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], STDERR_FILENO);
    close(ends[0]);
    close(ends[1]);
    signal(SIGINT, SIG_DFL);
    execl(klhost.c_str(), klhost.c_str(), "--progress", "--preset", look.c_str(), in.c_str(), out.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  Run run;
  std::string err;
  Clock::time_point filterStart{}, sent{};
  bool filtering = false, signalled = false, open = true;
  while (open) {
    int wait = 1000;
    if (filtering && sig && !signalled)
      wait = std::max(0, int((after - secondsSince(filterStart)) * 1000));
    pollfd p{ends[0], POLLIN, 0};
    if (poll(&p, 1, wait) > 0) {
      char buffer[4096];
      const ssize_t n = read(ends[0], buffer, sizeof buffer);
      if (n <= 0) {
        open = false;
      } else {
        err.append(buffer, size_t(n));
        const size_t at = err.find("filtering");
        if (!filtering && at != std::string::npos) filtering = true, filterStart = Clock::now();
        if (filtering && run.filterSeconds < 0 && err.find('\n', at) != std::string::npos)
          run.filterSeconds = secondsSince(filterStart);
      }
    }
    if (filtering && sig && !signalled && secondsSince(filterStart) >= after) {
      sent = Clock::now();
      kill(pid, sig);
      signalled = true;
      run.duringFilter = run.filterSeconds < 0;
    }
  }
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (signalled) run.answerSeconds = secondsSince(sent);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::vector<std::string> looksIn(const std::string& folder) {
  std::vector<std::string> looks;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".kpp") == 0) looks.push_back(folder + "/" + name);
    }
    closedir(d);
  }
  std::sort(looks.begin(), looks.end());
  return looks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: signal_answer KLHOST PRESETS_FOLDER [POINTS]\n");
    return 2;
  }
  const std::string klhost = argv[1];
  const int points = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const std::vector<std::string> looks = looksIn(argv[2]);
  if (looks.empty()) {
    std::fprintf(stderr, "signal_answer: no .kpp file in %s\n", argv[2]);
    return 1;
  }
  char folder[] = "/tmp/signal-answer-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string in = std::string(folder) + "/in.jpg", out = std::string(folder) + "/out.png";
  klhost::FileImage image;
  image.width = 6000;
  image.height = 4000;
  const std::vector<uint8_t> samples = enlargedSample(6000, 4000);
  image.data.assign(samples.begin(), samples.end());
  klhost::writeImage(in, image, klhost::FileFormat::Jpeg);

  std::printf("load average before: %s\n", loadAverage().c_str());
  std::printf("%-20s %9s %28s %28s\n", "look", "filter s", "Ctrl-C: longest s (exit) n", "SIGTERM: longest s (exit) n");
  int failures = 0;
  for (const std::string& look : looks) {
    const Run plain = runKlhost(klhost, look, in, out, 0, 0);
    if (plain.status != 0 || plain.filterSeconds < 0) {
      std::printf("%-20s the plain run ended with %d\n", look.c_str(), plain.status);
      ++failures;
      continue;
    }
    struct Longest {
      double seconds = 0;
      int status = 0;
      int counted = 0;
      bool allExpected = true;
    } longest[2];
    const int signals[2] = {SIGINT, SIGTERM};
    const int expected[2] = {130, 128 + SIGTERM};
    for (int i = 0; i < points; ++i) {
      const double after = plain.filterSeconds * (i + 0.5) / points;
      for (int k = 0; k < 2; ++k) {
        const Run r = runKlhost(klhost, look, in, out, signals[k], after);
        if (!r.duringFilter) continue;
        ++longest[k].counted;
        if (r.status != expected[k]) longest[k].allExpected = false;
        if (r.answerSeconds > longest[k].seconds) longest[k].seconds = r.answerSeconds, longest[k].status = r.status;
      }
    }
    const size_t slash = look.rfind('/');
    char cells[2][64];
    for (int k = 0; k < 2; ++k)
      std::snprintf(cells[k], sizeof cells[k], "%.3f (%d) %d/%d%s", longest[k].seconds, longest[k].status,
                    longest[k].counted, points, longest[k].allExpected ? "" : " !");
    std::printf("%-20s %9.2f %28s %28s\n", look.substr(slash + 1).c_str(), plain.filterSeconds, cells[0], cells[1]);
    std::fflush(stdout);
    failures += !longest[0].allExpected + !longest[1].allExpected;
  }
  std::printf("load average after: %s\n", loadAverage().c_str());
  std::printf("n: signals sent while the filter ran, of those sent\n");
  if (failures) std::printf("'!': a run ended with another status than 130 (Ctrl-C) or 143 (SIGTERM)\n");
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(folder);
  return failures ? 1 : 0;
}
