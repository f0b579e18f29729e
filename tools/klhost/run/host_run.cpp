#include "tools/klhost/run/host_run.h"

#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/win/pipl.h"
#include "platform/win/resource.h"
#include "tools/klhost/command/descriptor_file.h"
#include "tools/klhost/command/preset_script.h"
#include "tools/klhost/process/address_space.h"
#include "tools/klhost/process/memory_watch.h"
#include "tools/klhost/process/pending_file.h"
#include "tools/klhost/process/quoted.h"
#include "tools/klhost/process/signals.h"
#include "tools/klhost/process/standard_streams.h"
#include "tools/klhost/run/exit_guard.h"
#include "tools/klhost/run/memory_bound.h"
#include "tools/klhost/run/plugin_boxes.h"
#include "tools/klhost/run/plugin_file.h"

namespace klhost {

using namespace host;

namespace {

// One line each: texts from files (a plug-in's name, a preset's error) reach
// the terminal with their control characters as '?'.
void message(const std::string& text) { std::fprintf(stderr, "klhost: %s\n", printable(text).c_str()); }

// The folder entry a path names, with its folder made absolute; the path
// itself when the folder cannot be resolved.
std::string entryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  char resolved[PATH_MAX];
  if (!realpath(folder.c_str(), resolved)) return path;
  return std::string(resolved) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// Whether two paths name one file: through any link when both exist, else
// as the same folder entry (a file that is still to be written).
bool sameTarget(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return entryOf(a) == entryOf(b);
}

// A relative plug-in path made absolute once, so the file whose resources
// are checked is the file loaded (dlopen would search the library path for a
// name without a slash).
bool absolutePath(const std::string& path, std::string* out, std::string* error) {
  if (!path.empty() && path[0] == '/') return *out = path, true;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) {
    *error = "cannot resolve " + path + ": " + std::strerror(errno);
    return false;
  }
  *out = std::string(cwd) + "/" + path;
  return true;
}

// Whether Qt is told to draw its windows off any screen (the first of the
// platforms QT_QPA_PLATFORM lists, without its options).
bool offscreenWindows() {
  const char* v = std::getenv("QT_QPA_PLATFORM");
  if (!v) return false;
  const std::string first = std::string(v).substr(0, std::strcspn(v, ";:"));
  return first == "offscreen";
}

// Refusals that need no work: an output that is a folder or of an unknown
// format, outputs that would overwrite the input or each other, and a dialog
// no one could answer. Empty when all is well.
std::string usageProblem(const Options& o) {
  if (o.dialog && offscreenWindows() && !std::getenv("KL_UI_SCRIPT"))
    return "--dialog with QT_QPA_PLATFORM=offscreen shows the dialog to no one: set KL_UI_SCRIPT to the steps "
           "that answer it (for example KL_UI_SCRIPT=\"click 1\" for OK), or run it on a display";
  // The outputs are written whole before they take their names, which
  // standard output cannot do.
  if (o.output == "-")
    return "OUTPUT -: writing to standard output is not supported; name a file (.png, .jpg or .jpeg), or ./- for a "
           "file named -";
  if (o.saveParams == "-")
    return "--save-params -: writing to standard output is not supported; name a file, or ./- for a file named -";
  struct stat st {};
  if (stat(o.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string folder = o.output;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return "the output " + o.output + " is a folder: name a file in it, such as " + (folder == "/" ? "" : folder) +
           "/NAME.png (or .jpg, .jpeg)";
  }
  try {
    formatOfPath(o.output);
  } catch (const ImageError& e) {
    return e.what();
  }
  if (sameTarget(o.input, o.output)) return "the output " + o.output + " names the input file; choose another output";
  if (!o.saveParams.empty()) {
    if (sameTarget(o.saveParams, o.input))
      return "--save-params " + o.saveParams + " names the input file; choose another file";
    if (sameTarget(o.saveParams, o.output))
      return "--save-params " + o.saveParams + " names the output file; choose another file";
  }
  return {};
}

// Idle OpenMP workers of the engine go to sleep at once rather than spin,
// unless the user chose a policy: on cores shared with other work the
// spinning workers took the time the busy ones needed (the plug-in's
// defaults on 1 Mpx: 80 ms in the engine against 7 ms). Results do not
// depend on it. libgomp reads it when the plug-in's libraries load it.
void preferSleepingWorkers() { setenv("OMP_WAIT_POLICY", "passive", 0); }

}  // namespace

HostImage toHostImage(const FileImage& file) {
  if (!file.samplesFitShape()) throw std::invalid_argument("image samples do not match its size");
  if (file.depth == 8) {
    // The host's layout: built from the samples, not zero-filled and overwritten.
    HostImage im = HostImage::make(0, 0, file.channels, file.depth);
    im.width = file.width;
    im.height = file.height;
    im.data.assign(file.data.begin(), file.data.end());
    return im;
  }
  HostImage im = HostImage::make(file.width, file.height, file.channels, file.depth);
  uint16_t* out = reinterpret_cast<uint16_t*>(im.data.data());
  for (size_t i = 0, n = file.sampleCount(); i < n; ++i) out[i] = fileToHost16(file.sample(i));
  return im;
}

HostImage moveToHostImage(FileImage& file) {
  if (file.depth != 8 || file.channels != 3) return toHostImage(file);
  if (!file.samplesFitShape()) throw std::invalid_argument("image samples do not match its size");
  HostImage im = HostImage::make(0, 0, file.channels, file.depth);
  im.width = file.width;
  im.height = file.height;
  im.data = std::move(file.data);
  file.data.clear();
  return im;
}

FileImage fromHostImage(FileImage source, HostImage image, const Rect16& rect) {
  FileImage out = std::move(source);
  if (out.data.empty() && out.depth == 8 && out.channels == image.planes && image.depth == 8 &&
      image.width == out.width && image.height == out.height) {
    // The samples were moved to the host: outside the rectangle the host's
    // image still holds them exactly, inside it holds the result.
    out.data = std::move(image.data);
    return out;
  }
  // Only the filtered rectangle is converted back: everything else keeps the
  // file's exact samples, alpha included.
  const size_t planes = size_t(image.planes), outChannels = size_t(out.channels);
  if (rect.right <= rect.left) return out;
  const size_t width = size_t(rect.right - rect.left);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* h = image.data.data() + size_t(y) * image.rowBytes() + size_t(rect.left) * image.pixelBytes();
    const size_t first = out.indexOf(rect.left, y, 0);
    for (size_t x = 0; x < width; ++x)
      for (size_t c = 0; c < 3; ++c) {
        const size_t i = first + x * outChannels + c;
        if (out.depth == 16) {
          uint16_t v;
          std::memcpy(&v, h + 2 * (x * planes + c), 2);
          out.setSample(i, hostToFile16(v));
        } else {
          out.setSample(i, h[x * planes + c]);
        }
      }
  }
  return out;
}

std::string describeResult(int16_t code, const std::string& errorString) {
  switch (code) {
    case kReportErrorStringErr:
      return errorString.empty() ? "the plug-in reported an error without a text" : errorString;
    case kUserCanceledErr:
      return "cancelled";
    case kBadModeErr:
      return "the plug-in does not support this image mode";
    case kMissingParameterErr:
      return "the plug-in could not record its parameters";
    case kReadErr:
      return "the plug-in could not read the script parameters";
    case kWrongTypeErr:
      return "a script parameter has the wrong type";
    case kMemFullErr:
      return "not enough memory";
    case kParamErr:
      return "the host could not serve a request of the plug-in";
    case -1:
      return "the plug-in failed";
    default:
      return "the plug-in reported error " + std::to_string(code);
  }
}

namespace {

// What klhost is doing, for the one message that memory ran out.
struct Doing {
  std::string file, task;
};

// The run's steps. The memory watch starts again with each, so a message
// judges the failure at hand, not one an earlier step recovered from.
class Steps {
 public:
  explicit Steps(MemoryWatch& memory) : memory_(memory) {}
  void begin(const std::string& file, const std::string& task) {
    doing_ = {file, task};
    memory_.restart();
    if (exitGuard_) exitGuard_->setStep(file, task);
  }
  // From here on an unexpected exit names the step too.
  void guard(ExitGuard& exitGuard) { exitGuard_ = &exitGuard; }
  const Doing& now() const { return doing_; }
  bool ranOutOfMemory() const { return memory_.ranOut(); }

 private:
  Doing doing_{"", "start"};
  MemoryWatch& memory_;
  ExitGuard* exitGuard_ = nullptr;
};

std::string notEnoughMemoryText(const Doing& d) {
  return (d.file.empty() ? "" : d.file + ": ") + "not enough memory to " + d.task;
}

int notEnoughMemory(const Doing& d) {
  message(notEnoughMemoryText(d));
  return kExitFailed;
}

// A phase's end: kGoOn when the next phase follows, else the exit status.
constexpr int kGoOn = -1;

constexpr const char* kCancelledText = "cancelled; no output written";

int cancelled() {
  message(kCancelledText);
  return kExitCancelled;
}

// What every phase knows: the command line, the plug-in and the steps.
struct Run {
  const Options& o;
  const RunHooks& hooks;
  Steps& steps;
  std::string pluginPath;
  std::string name;  // the plug-in's, for the messages of its failures
};

// --about: the plug-in's About box, whose text the plug-in prints on
// standard error where no window shows it. Hands nothing on.
int showAbout(const Run& run, Plugin& checked, bool noStandardError) {
  std::string why;
  if (!loadPlugin(checked, run.pluginPath, &why)) {
    message(why);
    return kExitFailed;
  }
  FilterHost host(HostImage::make(1, 1, 3, 8));
  int16_t rc = 0;
  {
    const InterruptEndsAtOnce cancelEndsTheBox;  // a box on a display waits for a person
    rc = host.call(checked.entry, kSelectorAbout);
  }
  if (rc != 0) {
    message(run.name + ": " + describeResult(rc, host.errorText()));
    return kExitFailed;
  }
  if (noStandardError || std::fflush(stderr) != 0 || std::ferror(stderr)) {
    message("cannot write the About text on standard error");
    return kExitFailed;
  }
  return kExitDone;
}

// What the read hands the filter: the script, the outputs (made, not yet
// written) and the picture.
struct ReadPicture {
  std::vector<DescriptorItem> items;
  std::unique_ptr<PendingFile> outFile, paramsOut;
  FileImage source;
};

// The script, the outputs' files and the picture, while the plug-in loads.
// A failure on the way still reports a plug-in that could not be loaded
// first; a Ctrl-C ends the decode at its next check, or a wait on a FIFO at
// once.
int readPhase(const Run& run, BackgroundLoad& loading, ReadPicture& read) {
  const Options& o = run.o;
  auto failEarly = [&](const std::string& text, int code) {
    std::string loadWhy;
    if (!loading.wait(&loadWhy)) return message(loadWhy), int(kExitFailed);
    return message(text), code;
  };
  try {
    if (!o.paramsFile.empty()) read.items = readParamsFile(o.paramsFile);
    if (!o.preset.empty()) read.items = presetItems(o.preset);
    std::vector<std::string> notes;
    read.items = mergeItems(read.items, itemsOfSettings(o.sets, &notes));
    if (!o.quiet)
      for (const std::string& n : notes) message("note: " + n);
  } catch (const DescriptorFileError& e) {
    return failEarly(e.what(), kExitFailed);
  } catch (const UsageError& e) {
    return failEarly(e.what(), kExitUsage);
  }

  // The output files are created before any work, so a folder that cannot
  // take them fails now rather than after the filter ran.
  try {
    read.outFile.reset(new PendingFile(o.output));
    if (!o.saveParams.empty()) read.paramsOut.reset(new PendingFile(o.saveParams));
    if (interruptRequested()) return failEarly(kCancelledText, kExitCancelled);
    // A FIFO or a pipe may keep klhost waiting for its writer: Ctrl-C ends that wait.
    struct stat st {};
    std::optional<InterruptEndsAtOnce> waiting;
    const int found = o.input == "-" ? fstat(STDIN_FILENO, &st) : stat(o.input.c_str(), &st);
    if (found != 0 || !S_ISREG(st.st_mode)) waiting.emplace();
    // A Ctrl-C while the image is decoded ends the decode.
    bool firstCheck = true;
    // A picture the machine cannot hold is refused before its pixels are decoded.
    const uint64_t allowed = run.hooks.memoryAllowance ? run.hooks.memoryAllowance : memoryAllowance();
    const auto throwIfBeyondTheAllowance = [&](const ImageShape& shape) {
      const bool inside = o.hasRect && uint64_t(o.rectX) + o.rectW <= uint64_t(shape.width) &&
                          uint64_t(o.rectY) + o.rectH <= uint64_t(shape.height);
      const uint32_t filteredWidth = inside ? uint32_t(o.rectW) : uint32_t(shape.width);
      const uint32_t filteredHeight = inside ? uint32_t(o.rectH) : uint32_t(shape.height);
      const bool tilePlanes =
          filteredWidth && filteredHeight && engineRunsTilePlanes(read.items, filteredWidth, filteredHeight);
      const uint64_t need = runNeedBytes(shape, filteredWidth, filteredHeight, tilePlanes);
      const std::string name = inputName(o.input);
      std::string refusal;
      // The test build's allowance stands for every bound of the machine.
      const uint64_t limit = run.hooks.memoryAllowance ? 0 : addressSpaceLimit();
      if (limit && shape.width > 0) {
        // Under an address-space limit the run maps its libraries (the
        // plug-in's too, so its load ends first) besides what it holds, and
        // a stack for the engine's thread: it runs on as many as the limit
        // then leaves room for, one at least. What the decode holds already
        // is mapped, so it is counted once.
        loading.settle();
        const uint64_t mapped = addressSpaceMapped() + threadStackBytes();
        refusal = addressSpaceRefusal(name, need + mapped - std::min(shape.heldBytes, mapped), limit);
      }
      if (refusal.empty()) refusal = memoryRefusal(name, need, allowed);
      if (!refusal.empty()) throw ImageError(refusal);
    };
    read.source = readImage(
        o.input,
        [&] {
          if (firstCheck) firstCheck = false, runHook(run.hooks.inRead);
          return interruptRequested();
        },
        throwIfBeyondTheAllowance);
  } catch (const OutputFileError& e) {
    return failEarly(e.what(), kExitFailed);
  } catch (const ReadCancelled&) {
    return failEarly(kCancelledText, kExitCancelled);
  } catch (const ImageError& e) {
    if (run.steps.ranOutOfMemory()) return failEarly(notEnoughMemoryText(run.steps.now()), kExitFailed);
    return failEarly(e.what(), kExitFailed);
  }
  if (!o.quiet)
    for (const std::string& n : read.source.metadata.notes) message("note: " + inputName(o.input) + ": " + n);
  if (interruptRequested()) return failEarly(kCancelledText, kExitCancelled);
  return kGoOn;
}

// What the filter hands the write: the host holding the filtered image,
// the rectangle filtered and the run's result.
struct FilteredPicture {
  std::unique_ptr<FilterHost> host;
  Rect16 rect{};
  FilterHost::RunResult result;
};

// The plug-in's run on the picture (its dialog too): a Ctrl-C ends klhost
// at once inside it, and a failure of the plug-in's is said with its name.
int filterPhase(const Run& run, Plugin& plugin, ReadPicture& read, FilteredPicture& filtered) {
  const Options& o = run.o;
  const RunHooks& hooks = run.hooks;
  HostImage hostImage = moveToHostImage(read.source);
  if (interruptRequested()) return cancelled();
  std::string why;
  auto accepted = win::pluginAcceptsImage(plugin.info, {hostImage.imageMode(), hostImage.depth}, &why);
  if (!accepted) {
    message(run.pluginPath + ": " + why);
    return kExitFailed;
  }
  if (!*accepted) {
    message(run.name + " does not filter " + std::to_string(hostImage.depth) + "-bit RGB images");
    return kExitFailed;
  }

  const FileImage& source = read.source;
  Rect16& rect = filtered.rect;
  rect = {0, 0, int16_t(source.height), int16_t(source.width)};
  if (o.hasRect) {
    if (int64_t(o.rectX) + o.rectW > source.width || int64_t(o.rectY) + o.rectH > source.height) {
      message("--rect " + std::to_string(o.rectX) + "," + std::to_string(o.rectY) + "," + std::to_string(o.rectW) +
              "," + std::to_string(o.rectH) + " reaches outside the " + std::to_string(source.width) + " x " +
              std::to_string(source.height) + " image");
      return kExitUsage;
    }
    rect = {int16_t(o.rectY), int16_t(o.rectX), int16_t(o.rectY + o.rectH), int16_t(o.rectX + o.rectW)};
  }

  filtered.host.reset(new FilterHost(std::move(hostImage)));
  FilterHost& host = *filtered.host;
  host.setFilterRect(rect);
  host.setScript(read.items, o.dialog ? kPlayDialogDisplay : kPlayDialogDontDisplay);
  const bool showProgress = !o.quiet && (o.progress || isatty(STDERR_FILENO));
  // Called from the engine's threads.
  std::atomic<long> progressCalls{0};
  host.onProgress = [&](int32_t done, int32_t total) {
    const long call = ++progressCalls;
    if (hooks.atProgress) hooks.atProgress(call);
    if (showProgress && total > 0) {
      char line[40];
      std::snprintf(line, sizeof line, "klhost: filtering %3d%%", int(int64_t(done) * 100 / total));
      showProgressLine(line);
    }
  };
  host.onAbort = [] { return interruptRequested(); };
  host.onFirstDisplay = [&hooks] { runHook(hooks.atFirstDisplay); };
  long requests = 0;
  if (hooks.atRequest) host.onRequest = [&] { hooks.atRequest(++requests); };
  host.faults.failPutAt = hooks.failPutAt;

  if (!hooks.memoryAllowance) {
    // Under an address-space limit the engine runs on no more threads than
    // the limit leaves room for, with a tile in flight each, once the rest
    // of the picture's buffers are had.
    const uint32_t width = uint32_t(rectWidth(rect)), height = uint32_t(rectHeight(rect));
    const ImageShape shape{source.width, source.height, source.channels, source.depth, 0};
    const uint64_t tile = engineRunsTilePlanes(read.items, width, height) ? oneTileBytes(width, height) : 0;
    holdEngineThreadsToTheAddressSpace(reinterpret_cast<void (*)(int)>(dlsym(plugin.library, "omp_set_num_threads")),
                                       tile, runNeedBytes(shape, width, height, false));
  }
  runHook(hooks.beforeFilter);
  FilterHost::RunResult& rr = filtered.result;
  // A box the plug-in shows on its failure is said in klhost's line for it.
  PluginBoxesHeld boxes;
  {
    // A Ctrl-C in the dialog, while its first picture renders or while the
    // filter runs ends klhost at once: nothing of the plug-in's work is kept
    // on a cancel, and the engine would first finish the tiles it began.
    const InterruptEndsAtOnce cancelEndsTheRun;
    rr = host.run(plugin.entry);
  }
  // The callbacks hold this phase's counters.
  host.onProgress = nullptr;
  host.onRequest = nullptr;
  endProgressLine();
  runHook(hooks.afterFilter);

  // A Ctrl-C may end the run as a failure of the plug-in's (a request the
  // host cancelled): it is still a cancel.
  if (!rr.filtered && rr.code != kUserCanceledErr && !interruptRequested()) {
    if (rr.code == kMemFullErr || host.outOfMemory || run.steps.ranOutOfMemory())
      return message(notEnoughMemoryText(run.steps.now()) + boxes.take()), int(kExitFailed);
    message(run.name + ": " + describeResult(rr.code, host.errorText()) + boxes.take());
    return kExitFailed;
  }
  if (!rr.filtered || interruptRequested()) return cancelled();
  return kGoOn;
}

// The filtered picture encoded and written, with the descriptor the
// plug-in recorded, and both committed together unless a Ctrl-C came. The
// filter's result is kept even when the plug-in's Finish failed. Hands on
// the exit status.
int writePhase(const Run& run, ReadPicture& read, FilteredPicture& filtered) {
  const Options& o = run.o;
  const RunHooks& hooks = run.hooks;
  const FileFormat outFormat = formatOfPath(o.output);
  FilterHost& host = *filtered.host;
  const FilterHost::RunResult& rr = filtered.result;
  std::optional<std::vector<DescriptorItem>> recorded;
  run.steps.begin(o.output, "write the image");
  try {
    // The source is not needed any more: its samples become the output's.
    FileImage out = fromHostImage(std::move(read.source), host.releaseImage(), filtered.rect);
    if (outFormat == FileFormat::Jpeg && out.channels == 4 && !o.quiet)
      message("note: JPEG holds no alpha; the alpha channel is left out of " + o.output);
    for (const std::string& n : leaveOutMetadataTheFormatCannotHold(out, outFormat))
      if (!o.quiet) message("note: " + o.output + ": " + n);
    std::string droppedProfile;
    // A Ctrl-C ends the encode between its strips or rows.
    std::atomic<long> checks{0};
    std::vector<uint8_t> encoded = encodeImage(out, outFormat, &droppedProfile, 0, [&] {
      if (hooks.atEncodeCheck) hooks.atEncodeCheck(++checks);
      return interruptRequested();
    });
    runHook(hooks.afterEncode);
    read.outFile->write(encoded);
    if (!droppedProfile.empty())
      message("warning: the ICC profile of " + inputName(o.input) + " is damaged (" + droppedProfile + "); " + o.output +
              " is written without it");
    std::vector<PendingFile*> commits{read.outFile.get()};
    if (read.paramsOut && rr.finished) recorded = host.currentDescriptor();
    if (recorded) {
      const std::string text = formatDescriptorText(*recorded);
      read.paramsOut->write(std::vector<uint8_t>(text.begin(), text.end()));
      commits.push_back(read.paramsOut.get());
    }
    if (!commitUnlessInterrupted(commits)) return cancelled();
  } catch (const OutputFileError& e) {
    message(e.what());
    return kExitFailed;
  } catch (const EncodeCancelled&) {
    return cancelled();
  } catch (const ImageError& e) {
    if (run.steps.ranOutOfMemory()) return notEnoughMemory(run.steps.now());
    message(e.what());
    return kExitFailed;
  } catch (const DescriptorFileError& e) {
    message(e.what());
    return kExitFailed;
  }
  if (!rr.finished) {
    message(run.name + ": " + describeResult(rr.code, host.errorText()) + " (the image was written)");
    return kExitFailed;
  }
  if (read.paramsOut && !recorded) {
    message(run.name + " recorded no parameters; " + o.saveParams + " not written");
    return kExitFailed;
  }
  if (!o.quiet) message("wrote " + o.output);
  return kExitDone;
}

// The phases in turn: the plug-in checked (and its About box on request),
// the read, the filter and the write. `noStandardError`: standard error
// was closed when klhost started.
int runSteps(const Options& o, const std::string& selfFolder, const RunHooks& hooks, Steps& steps,
             bool noStandardError) {
  std::string why, pluginPath;
  if (!absolutePath(o.plugin.empty() ? selfFolder + "/" + kPluginFileName : o.plugin, &pluginPath, &why)) {
    message(why);
    return kExitFailed;
  }
  if (!o.about) {
    const std::string problem = usageProblem(o);
    if (!problem.empty()) return message(problem), kExitUsage;
  }
  preferSleepingWorkers();
  std::unique_ptr<Plugin> checked = checkPlugin(pluginPath, &why);
  if (!checked) {
    message(why);
    return kExitFailed;
  }
  const Run run{o, hooks, steps, pluginPath, checked->info.name.empty() ? pluginPath : checked->info.name};
  if (o.about) return showAbout(run, *checked, noStandardError);

  steps.begin(inputName(o.input), "read the image");
  ReadPicture read;
  std::unique_ptr<Plugin> plugin;
  {
    // The plug-in loads while the parameters and the image are read.
    BackgroundLoad loading(std::move(checked), pluginPath);
    const int readEnd = readPhase(run, loading, read);
    if (readEnd != kGoOn) return readEnd;
    plugin = loading.wait(&why);
  }
  if (!plugin) {
    message(why);
    return kExitFailed;
  }
  // From here on the plug-in's libraries are loaded, and the engine's threads
  // will run: an exit from inside them still leaves no temporary file.
  steps.begin(inputName(o.input), "filter the image");
  ExitGuard exitGuard(steps.now().file, steps.now().task);
  steps.guard(exitGuard);
  FilteredPicture filtered;
  const int filterEnd = filterPhase(run, *plugin, read, filtered);
  if (filterEnd != kGoOn) return filterEnd;
  return writePhase(run, read, filtered);
}

}  // namespace

int runKlhost(const Options& options, const std::string& selfFolder, const RunHooks& hooks) {
  mapLittleMoreThanHeld();
  const bool noStandardError = keepStandardStreamsOpen() & (1 << STDERR_FILENO);
  const RunHooksInForce inForce(hooks);
  std::string why;
  if (!installSignalHandlers(&why)) {
    message(why);
    return kExitFailed;
  }
  // Memory that runs out, in klhost or in the plug-in and the engine it
  // runs, is reported once, with what klhost was doing.
  MemoryWatch memory;
  Steps steps(memory);
  int status = kExitFailed;
  try {
    status = runSteps(options, selfFolder, hooks, steps, noStandardError);
  } catch (const std::bad_alloc&) {
    return notEnoughMemory(steps.now());
  }
  // A Ctrl-C cancelled the run (Cancel in the dialog exits with 130): its
  // files are gone, and it ends klhost as a shell expects.
  if (status == kExitCancelled && interruptRequested()) endByInterrupt();
  return status;
}

}  // namespace klhost
