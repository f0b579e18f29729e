// Running klhost as a person runs it, for the tests of the program: the
// shipped program (or its test build where a test hook is set) started with
// arguments, environment and limits of the test's choosing, and what it
// leaves in a folder; images to run it on and what it should write.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin/core/filter_params.h"
#include "tests/klhost/image_fixtures.h"
#include "tests/platform/win/temp_dir.h"
#include "tests/plugin/engine_reference.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/run/host_run.h"

// Declared in the including file's own unnamed namespace, as the function
// klhost() would clash with the namespace of that name anywhere else.
namespace {

using namespace klhost;
using kltest::TempDir;
using kltest::exists;
using kltest::slurp;

const std::string kBin = KL_TEST_BIN_DIR;
const std::string kSample = std::string(KL_SOURCE_DIR) + "/samples/coffee.png";

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended it, as a shell shows it
  int signal = 0;   // the signal that ended it; 0: it exited
  std::string out, err;
};


// Where a standard stream of the child goes: the outcome's file, nowhere
// (closed), a pipe whose reader is gone, or a full device.
enum class Stream { kFile, kClosed, kReaderGone, kFull };

// How the child is started, beyond arguments and environment.
struct Start {
  std::string cwd;               // working folder; empty: the test's own
  bool ignoreInterrupt = false;  // Ctrl-C ignored from the start, as nohup leaves it
  rlim_t addressLimit = 0;       // RLIMIT_AS in bytes; 0: none
  unsigned timeLimit = 0;        // seconds until the child is ended by SIGALRM; 0: none
  std::function<void(pid_t)> whileRunning = {};  // run in the test once the child started
  rlim_t fileSizeLimit = 0;      // RLIMIT_FSIZE in bytes; 0: none
  rlim_t cpuLimit = 0;           // soft RLIMIT_CPU in seconds; 0: none
  bool cpuLimitHardToo = false;  // the hard limit set to it as well, as a plain `ulimit -t` does
  Stream standardError = Stream::kFile;   // kFile: the outcome's err
  Stream standardOutput = Stream::kFile;  // kFile: the outcome's out
  int standardInput = -1;        // a descriptor the child reads as its standard input; -1: the test's
  uid_t user = 0;                // run as this user and group, without root's rights; 0: as the test runs
  gid_t group = 0;
};

// The status of a child that could not take the user it was to run as.
constexpr int kCannotChangeUser = 124;

inline void limit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit value {soft, hard};
  if (setrlimit(resource, &value) != 0) _exit(125);
}

// A standard stream closed, a pipe whose reader is gone, or a full device.
inline void breakStream(int fd, Stream how) {
  if (how == Stream::kClosed) close(fd);
  int ends[2];
  if (how == Stream::kReaderGone && pipe(ends) == 0) {
    close(ends[0]);
    dup2(ends[1], fd);
    close(ends[1]);
  }
  const int full = how == Stream::kFull ? open("/dev/full", O_WRONLY) : -1;
  if (full >= 0) {
    dup2(full, fd);
    close(full);
  }
}

// The shipped klhost; its test build where the environment sets a test hook.
inline std::string programFor(const std::vector<std::string>& env) {
  for (const std::string& kv : env)
    if (kv.rfind("KLHOST_TEST_", 0) == 0) return kBin + "/klhost_testbuild";
  return kBin + "/klhost";
}

// Runs klhost with the given arguments and extra environment.
inline Outcome klhost(const TempDir& dir, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}, const Start& start = {}) {
  const std::string program = programFor(env);
  const std::string outFile = dir / ".stdout", errFile = dir / ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    breakStream(STDERR_FILENO, start.standardError);
    breakStream(STDOUT_FILENO, start.standardOutput);
    if (start.standardInput >= 0) dup2(start.standardInput, STDIN_FILENO);
    for (const std::string& kv : env) {
      if (kv[0] == '!')
        unsetenv(kv.c_str() + 1);  // "!NAME" takes the variable away
      else
        putenv(const_cast<char*>(kv.c_str()));
    }
    if (!start.cwd.empty() && chdir(start.cwd.c_str()) != 0) _exit(126);
    // Every signal at its default and none blocked, whatever the test
    // program inherited (a shell starts background jobs with Ctrl-C ignored).
    for (int sig = 1; sig <= SIGRTMAX; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (start.ignoreInterrupt) signal(SIGINT, SIG_IGN);
    if (start.addressLimit) limit(RLIMIT_AS, start.addressLimit, start.addressLimit);
    if (start.fileSizeLimit) limit(RLIMIT_FSIZE, start.fileSizeLimit, start.fileSizeLimit);
    struct rlimit cpu {};
    if (start.cpuLimit && getrlimit(RLIMIT_CPU, &cpu) == 0)
      limit(RLIMIT_CPU, start.cpuLimit, start.cpuLimitHardToo ? start.cpuLimit : cpu.rlim_max);
    if (start.timeLimit) alarm(start.timeLimit);  // kept across exec
    if (start.user && (setgroups(0, nullptr) != 0 || setgid(start.group) != 0 || setuid(start.user) != 0 ||
                       setuid(0) == 0))
      _exit(kCannotChangeUser);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (start.whileRunning) start.whileRunning(pid);
  Outcome r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.out = slurp(outFile);
  r.err = slurp(errFile);
  return r;
}

// The names in the folder, less the children's standard output and error.
inline std::set<std::string> namesIn(const std::string& folder) {
  const std::set<std::string> skipped = {".", "..", ".stdout", ".stderr"};
  std::set<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (!skipped.count(e->d_name)) names.insert(e->d_name);
  closedir(d);
  return names;
}
inline std::set<std::string> namesIn(const TempDir& dir) { return namesIn(dir.path()); }

// Temporary output files klhost left in the folder.
inline int temporariesIn(const TempDir& dir) {
  int n = 0;
  DIR* d = opendir(dir.path().c_str());
  while (dirent* e = readdir(d)) n += std::strstr(e->d_name, ".klhost-") != nullptr;
  closedir(d);
  return n;
}

inline FileImage pattern(int32_t w, int32_t h, int channels, int depth) {
  return imageFrom(w, h, channels, depth, [depth](int32_t x, int32_t y, int c) {
    uint32_t v = c == 3 ? 77u + uint32_t(x % 5) : uint32_t((x * (c + 2) + y * 3 + (x * y) % 17) % 256);
    return depth == 16 ? v * 257 + uint32_t(x % 3) : v;
  });
}

inline std::string saved(const TempDir& dir, const std::string& name, const FileImage& im) {
  writeImage(dir / name, im, FileFormat::Png);
  return dir / name;
}

// The image klhost should write: the engine called directly in the host's range.
inline FileImage expected(const FileImage& src, const plugin::FilterParams& p, host::Rect16 rect) {
  host::HostImage h = toHostImage(src);
  return fromHostImage(src, kltest::referenceRun(h, rect, p), rect);
}

inline plugin::FilterParams paramsWith(std::initializer_list<std::pair<const char*, double>> values) {
  plugin::FilterParams p;
  plugin::setDefaults(p);
  for (const auto& v : values) plugin::setParam(p, *plugin::findParamByName(v.first), v.second);
  return p;
}

}  // namespace
