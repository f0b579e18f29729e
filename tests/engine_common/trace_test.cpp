#include "engine_common/trace/trace.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_common/errors/klerror.h"
#include "platform/prim/alloc.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A folder of the test's own, removed afterwards.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::path(::testing::TempDir()) / "kltrace_XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
  std::string str() const { return path.string(); }
};

// The expected record texts, written out from the log's formats.
std::string textRecord(long n, const std::string& message, const std::string& text) {
  return "<<<<" + std::to_string(n) + ": " + message + "\n -- " + text + " \n>>>>\n";
}
std::string valueRecord(long n, const std::string& message, const std::string& value) {
  return "<<<<" + std::to_string(n) + ": " + message + " " + value + " \n>>>>\n";
}
std::string setTraceRecords(long n, const std::string& logPath, int mask) {
  return textRecord(n, "setTrace - traceFile: ", logPath) + valueRecord(n + 1, "setTrace - traceMask: ", std::to_string(mask));
}

// The number of the first record of a log.
long firstNumber(const std::string& log) {
  EXPECT_EQ(log.rfind("<<<<", 0), 0u) << log;
  return std::strtol(log.c_str() + 4, nullptr, 10);
}

struct Ppm {
  std::string magic, comment;
  int width = -1, height = -1, maxValue = -1;
  std::string raster;
};

// Reads a binary PNM file as its header lines lay it out; fails the test on a
// malformed header.
Ppm parsePnm(const std::string& bytes) {
  Ppm p;
  std::istringstream in(bytes);
  std::getline(in, p.magic);
  std::getline(in, p.comment);
  std::string size, maximum;
  std::getline(in, size);
  std::getline(in, maximum);
  EXPECT_EQ(std::sscanf(size.c_str(), "%d %d", &p.width, &p.height), 2) << size;
  EXPECT_EQ(std::sscanf(maximum.c_str(), "%d", &p.maxValue), 1) << maximum;
  const auto pos = in.tellg();
  p.raster = pos < 0 ? std::string() : bytes.substr(static_cast<size_t>(pos));
  return p;
}

struct TraceTest : ::testing::Test {
  void SetUp() override { prim::fault::reset(); }
  void TearDown() override {
    prim::fault::reset();
    kl::setTrace(0, (dir.path / "gone").c_str());
  }
  // Switches on with `mask` in the test's folder and returns the number of
  // setTrace's first record (the counter runs on across tests).
  long start(int mask) {
    EXPECT_EQ(kl::setTrace(mask, dir.str().c_str()), 1);
    return firstNumber(readFile(log()));
  }
  fs::path log() const { return dir.path / "kltrace_log.txt"; }
  static std::string dumpName(long n, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "img_%04ld.%s", n, ext);
    return name;
  }
  TempDir dir;
};

TEST_F(TraceTest, MaskClearWritesNothing) {
  EXPECT_EQ(kl::setTrace(0, dir.str().c_str()), 0);
  EXPECT_EQ(kl::getTraceMask(), 0);
  const unsigned char px[3] = {1, 2, 3};
  EXPECT_EQ(kl::traceString("m", "t"), 0);
  EXPECT_EQ(kl::traceInt("m", 1), 0);
  EXPECT_EQ(kl::traceHex("m", 1), 0);
  EXPECT_EQ(kl::dumpPPM(px, 1, 1, 3, 3, 0, 1), 0);
  EXPECT_EQ(kl::dumpPGM(px, 1, 1, 3, 3, 1), 0);
  EXPECT_TRUE(fs::is_empty(dir.path));

  // Dumps only (bit 1): no log either.
  EXPECT_EQ(kl::setTrace(2, dir.str().c_str()), 0);
  EXPECT_EQ(kl::getTraceMask(), 2);
  EXPECT_EQ(kl::traceString("m", "t"), 0);
  EXPECT_FALSE(fs::exists(log()));
}

TEST_F(TraceTest, RecordsHaveTheLogFormatAndRunningNumbers) {
  const long n = start(1);
  EXPECT_EQ(kl::getTraceMask(), 1);
  EXPECT_EQ(kl::traceString("a message", "a text"), 1);
  EXPECT_EQ(kl::traceInt("an int", -5), 1);
  struct Hex { int32_t value; const char* text; };
  const Hex hexes[] = {{255, "ff"}, {-1, "ffffffff"}, {0, "0"}, {INT32_MIN, "80000000"}, {0x1234abcd, "1234abcd"}};
  for (const Hex& h : hexes) EXPECT_EQ(kl::traceHex("hex", h.value), 1);
  EXPECT_EQ(kl::traceString(nullptr, nullptr), 1);

  std::string expected = setTraceRecords(n, dir.str() + "/kltrace_log.txt", 1) +
                         textRecord(n + 2, "a message", "a text") + valueRecord(n + 3, "an int", "-5");
  long k = n + 4;
  for (const Hex& h : hexes) expected += valueRecord(k++, "hex", h.text);
  expected += textRecord(k, "(null)", "(null)");
  EXPECT_EQ(readFile(log()), expected);
}

TEST_F(TraceTest, FolderSpellingAndNullFolder) {
  // A trailing slash is kept as given: the log's path then has two.
  const std::string slashed = dir.str() + "/";
  EXPECT_EQ(kl::setTrace(1, slashed.c_str()), 1);
  const std::string first = readFile(log());
  EXPECT_EQ(first, setTraceRecords(firstNumber(first), slashed + "/kltrace_log.txt", 1));

  // A null folder keeps the folder: the next records go to the same log.
  const long n = firstNumber(first) + 2;
  EXPECT_EQ(kl::setTrace(3, nullptr), 1);
  EXPECT_EQ(readFile(log()), first + setTraceRecords(n, slashed + "/kltrace_log.txt", 3));
}

TEST_F(TraceTest, UnusableFoldersMakeTracingQuietlyDoNothing) {
  const long n = start(1);
  writeFile(dir.path / "plain", "x");
  const unsigned char px[3] = {1, 2, 3};
  const std::string unusable[] = {
      (dir.path / "missing").string(),
      (dir.path / "plain").string(),             // a file where a folder should be
      "/" + std::string(5000, 'd'),               // longer than any path the system takes
  };
  for (const std::string& d : unusable) {
    EXPECT_EQ(kl::setTrace(3, d.c_str()), 0) << d.size();
    EXPECT_EQ(kl::traceString("m", "t"), 0);
    EXPECT_EQ(kl::traceInt("m", 1), 0);
    EXPECT_EQ(kl::traceHex("m", 1), 0);
    EXPECT_EQ(kl::dumpPPM(px, 1, 1, 3, 3, 0, 1), 0);
  }
  // Nothing was logged meanwhile: the counter went on only for the dumps.
  EXPECT_EQ(kl::setTrace(1, dir.str().c_str()), 1);
  const std::string text = readFile(log());
  EXPECT_NE(text.find(textRecord(n + 2 + 3, "setTrace - traceFile: ", dir.str() + "/kltrace_log.txt")), std::string::npos)
      << text;
}

TEST_F(TraceTest, FoldersLongerThanTheOldBuffersWork) {
  // Three nested names of 200 characters: well past 512 bytes in all.
  fs::path deep = dir.path;
  for (char c : {'a', 'b', 'c'}) deep /= std::string(200, c);
  fs::create_directories(deep);
  ASSERT_EQ(kl::setTrace(3, deep.c_str()), 1);
  const std::string text = readFile(deep / "kltrace_log.txt");
  const long n = firstNumber(text);
  EXPECT_EQ(text, setTraceRecords(n, deep.string() + "/kltrace_log.txt", 3));
  const unsigned char px[3] = {1, 2, 3};
  EXPECT_EQ(kl::dumpPPM(px, 1, 1, 3, 3, 0, 1), 1);
  EXPECT_TRUE(fs::exists(deep / dumpName(n + 2, "ppm")));
}

TEST_F(TraceTest, PlantedLinksAndPipesAreNotFollowed) {
  const fs::path target = dir.path / "target";
  writeFile(target, "keep");
  fs::create_symlink(target, log());
  EXPECT_EQ(kl::setTrace(1, dir.str().c_str()), 0);
  EXPECT_EQ(kl::traceString("m", "t"), 0);
  EXPECT_EQ(readFile(target), "keep");
  fs::remove(log());

  // A pipe with no reader would block an ordinary open for writing.
  ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0);
  EXPECT_EQ(kl::traceString("m", "t"), 0);
  fs::remove(log());

  // Dumps: the link is refused but the number is used up all the same.
  const long n = start(3);
  fs::create_symlink(target, dir.path / dumpName(n + 2, "ppm"));
  const unsigned char px[3] = {1, 2, 3};
  EXPECT_EQ(kl::dumpPPM(px, 1, 1, 3, 3, 0, 1), 0);
  EXPECT_EQ(readFile(target), "keep");
  EXPECT_EQ(kl::dumpPPM(px, 1, 1, 3, 3, 0, 1), 1);
  EXPECT_TRUE(fs::exists(dir.path / dumpName(n + 3, "ppm")));
}

TEST_F(TraceTest, RecordsFromManyThreadsStayWholeAndNumberedOnce) {
  const long n = start(1);
  constexpr int kThreads = 8, kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const std::string text(300, static_cast<char>('a' + t));
      for (int i = 0; i < kEach; ++i) {
        if (i % 2) kl::traceString("thread", text.c_str());
        else kl::traceInt("thread", t);
      }
    });
  for (auto& th : threads) th.join();

  // Cut the log into records and check each one against its own format.
  const std::string text = readFile(log());
  std::set<long> numbers;
  size_t pos = 0;
  int records = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\n>>>>\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string rec = text.substr(pos, end + 6 - pos);
    const long k = firstNumber(rec);
    numbers.insert(k);
    if (records >= 2) {
      const bool asText = rec.find("\n -- ") != std::string::npos;
      std::string expected;
      if (asText) {
        const char c = rec[rec.find("\n -- ") + 5];
        expected = textRecord(k, "thread", std::string(300, c));
      } else {
        expected = valueRecord(k, "thread", rec.substr(rec.find("thread ") + 7, 1));
      }
      EXPECT_EQ(rec, expected);
    }
    ++records;
    pos = end + 6;
  }
  EXPECT_EQ(records, 2 + kThreads * kEach);
  ASSERT_EQ(numbers.size(), static_cast<size_t>(records));
  EXPECT_EQ(*numbers.begin(), n);
  EXPECT_EQ(*numbers.rbegin(), n + records - 1);
}

TEST_F(TraceTest, PpmDumpIsAValidPictureOfTheChosenSamples) {
  const long n = start(3);
  // Two rows of three pixels, four bytes a pixel, rows 16 bytes apart.
  unsigned char px[2 * 16];
  for (int i = 0; i < 32; ++i) px[i] = static_cast<unsigned char>(10 + i);
  EXPECT_EQ(kl::dumpPPM(px, 3, 2, 16, 4, 0, 1), 1);
  EXPECT_EQ(kl::dumpPPM(px + 1, 3, 2, 16, 4, 1, 1), 1);

  const Ppm plain = parsePnm(readFile(dir.path / dumpName(n + 2, "ppm")));
  EXPECT_EQ(plain.magic, "P6");
  EXPECT_EQ(plain.comment, "# Created by KL for debugging");
  EXPECT_EQ(plain.width, 3);
  EXPECT_EQ(plain.height, 2);
  EXPECT_EQ(plain.maxValue, 255);
  std::string expected;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) expected += static_cast<char>(px[y * 16 + x * 4 + c]);
  EXPECT_EQ(plain.raster, expected);

  // Swapped, from byte 1: samples 3, 2, 1 of each pixel.
  const Ppm swapped = parsePnm(readFile(dir.path / dumpName(n + 3, "ppm")));
  expected.clear();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 2; c >= 0; --c) expected += static_cast<char>(px[y * 16 + x * 4 + 1 + c]);
  EXPECT_EQ(swapped.raster, expected);
}

TEST_F(TraceTest, SixteenBitDumpMapsTheHostRange) {
  const long n = start(3);
  struct Case { uint16_t sample; unsigned char byte; };
  const Case cases[] = {{0, 0}, {127, 0}, {128, 1}, {256, 2}, {32767, 255}, {32768, 255}, {40000, 255}, {65535, 255}};
  const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
  // One row, the case's sample as red, then (32767, 128, 0) in green and blue
  // of the next pixels: pixels 4 samples apart.
  std::vector<uint16_t> row(static_cast<size_t>(count) * 4, 0);
  for (int i = 0; i < count; ++i) {
    row[i * 4 + 0] = cases[i].sample;
    row[i * 4 + 1] = 128;
    row[i * 4 + 2] = 32767;
  }
  EXPECT_EQ(kl::dumpPPM(row.data(), count, 1, count * 8, 4, 0, 2), 1);
  const Ppm p = parsePnm(readFile(dir.path / dumpName(n + 2, "ppm")));
  ASSERT_EQ(p.raster.size(), static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(p.raster[i * 3]), cases[i].byte) << cases[i].sample;
    EXPECT_EQ(static_cast<unsigned char>(p.raster[i * 3 + 1]), 1);
    EXPECT_EQ(static_cast<unsigned char>(p.raster[i * 3 + 2]), 255);
  }
}

TEST_F(TraceTest, UnreadableDepthWritesTheHeaderOnlyAndFails) {
  const long n = start(3);
  for (int depth : {0, 3, -1}) {
    // Depth 0 comes with a pointer that must not be read.
    EXPECT_EQ(kl::dumpPPM(reinterpret_cast<const void*>(1), 7, 5, 28, 4, 0, depth), 0) << depth;
  }
  for (int i = 0; i < 3; ++i) {
    const std::string bytes = readFile(dir.path / dumpName(n + 2 + i, "ppm"));
    EXPECT_EQ(bytes, "P6\n# Created by KL for debugging\n7 5\n255\n");
  }
}

TEST_F(TraceTest, RefusedPicturesCreateNoFileButUseTheirNumber) {
  const long n = start(3);
  const unsigned char px[3] = {1, 2, 3};
  EXPECT_EQ(kl::dumpPPM(px, -1, 1, 3, 3, 0, 1), 0);
  EXPECT_EQ(kl::dumpPPM(px, 1, -1, 3, 3, 0, 1), 0);
  EXPECT_EQ(kl::dumpPPM(nullptr, 1, 1, 3, 3, 0, 1), 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(dir.path / dumpName(n + 2 + i, "ppm")));
  // An empty picture is a valid file.
  EXPECT_EQ(kl::dumpPPM(nullptr, 0, 0, 0, 3, 0, 1), 1);
  EXPECT_EQ(readFile(dir.path / dumpName(n + 5, "ppm")), "P6\n# Created by KL for debugging\n0 0\n255\n");
}

TEST_F(TraceTest, NoRowBufferRaisesAfterTheHeader) {
  const long n = start(3);
  const unsigned char px[3] = {1, 2, 3};
  prim::fault::failHeapAllocations(1, 1);
  try {
    kl::dumpPPM(px, 1, 1, 3, 3, 0, 1);
    ADD_FAILURE() << "the dump should raise";
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_DUMP_ALLOC);
  }
  EXPECT_EQ(readFile(dir.path / dumpName(n + 2, "ppm")), "P6\n# Created by KL for debugging\n1 1\n255\n");
  EXPECT_EQ(prim::fault::liveHeapBlocks(), 0);
}

TEST_F(TraceTest, FailedWritesAreReportedAsFailures) {
  const long n = start(3);
  // Cap the size of files this process may write; the write past it fails
  // with EFBIG instead of raising the signal.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  const std::string before = readFile(log());
  struct rlimit cap = old;
  cap.rlim_cur = static_cast<rlim_t>(before.size() + 10);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cap), 0);

  std::vector<unsigned char> big(100 * 100 * 3, 7);
  const int32_t dumped = kl::dumpPPM(big.data(), 100, 100, 300, 3, 0, 1);
  const int32_t traced = kl::traceString("longer than ten bytes", "text");
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, oldHandler);

  // Neither leaves anything half-written behind.
  EXPECT_EQ(dumped, 0);
  EXPECT_FALSE(fs::exists(dir.path / dumpName(n + 2, "ppm")));
  EXPECT_EQ(traced, 0);
  EXPECT_EQ(readFile(log()), before);
  // The record that did not go out gave up its number.
  EXPECT_EQ(kl::traceInt("after", 1), 1);
  EXPECT_EQ(readFile(log()), before + valueRecord(n + 3, "after", "1"));
}

TEST_F(TraceTest, PgmDumps) {
  const long n = start(3);
  const unsigned char bytes[4] = {5, 6, 7, 8};
  const uint16_t wide[4] = {256, 9, 32768, 9};
  EXPECT_EQ(kl::dumpPGM(bytes, 2, 1, 4, 2, 1), 1);
  EXPECT_EQ(kl::dumpPGM(wide, 2, 1, 8, 2, 2), 1);
  const Ppm grey = parsePnm(readFile(dir.path / dumpName(n + 2, "pgm")));
  EXPECT_EQ(grey.magic, "P5");
  EXPECT_EQ(grey.width, 2);
  EXPECT_EQ(grey.raster, std::string("\x05\x07", 2));
  EXPECT_EQ(parsePnm(readFile(dir.path / dumpName(n + 3, "pgm"))).raster, std::string("\x02\xff", 2));
}

// ---- through the engine library, as an outside caller sees it ----

struct EngineLibrary {
  EngineLibrary() {
    handle = ::dlopen(KL_TEST_BIN_DIR "/libklidravel20.so", RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    if (handle) {
      klSetupLib = reinterpret_cast<Fn>(::dlsym(handle, "klSetupLib"));
      setDebugTrace = reinterpret_cast<Fn>(::dlsym(handle, "setDebugTrace"));
    }
  }
  ~EngineLibrary() {
    if (handle) ::dlclose(handle);
  }
  using Fn = int32_t (*)(int32_t, const char*);
  void* handle = nullptr;
  Fn klSetupLib = nullptr;
  Fn setDebugTrace = nullptr;
};

// Each test loads the library afresh (nothing else in this program holds it),
// so its trace starts as a new load's does.
TEST(TraceExports, FreshLoadNumbersFromZeroAndSetDebugTraceTakesAnyMask) {
  TempDir d;
  EngineLibrary lib;
  ASSERT_NE(lib.setDebugTrace, nullptr);
  EXPECT_EQ(lib.setDebugTrace(3, d.str().c_str()), 1);
  EXPECT_EQ(readFile(d.path / "kltrace_log.txt"), setTraceRecords(0, d.str() + "/kltrace_log.txt", 3));
  // Bit 0 clear: 0 and no record.
  EXPECT_EQ(lib.setDebugTrace(2, d.str().c_str()), 0);
  EXPECT_EQ(lib.setDebugTrace(-1, d.str().c_str()), 1);  // every bit set, bit 0 among them
  EXPECT_EQ(readFile(d.path / "kltrace_log.txt"),
            setTraceRecords(0, d.str() + "/kltrace_log.txt", 3) + setTraceRecords(2, d.str() + "/kltrace_log.txt", -1));
  EXPECT_EQ(lib.setDebugTrace(0, nullptr), 0);
}

TEST(TraceExports, KlSetupLibRefusesNegativeMasks) {
  TempDir a, b;
  EngineLibrary lib;
  ASSERT_NE(lib.klSetupLib, nullptr);
  EXPECT_EQ(lib.klSetupLib(0, a.str().c_str()), 0);
  EXPECT_FALSE(fs::exists(a.path / "kltrace_log.txt"));
  EXPECT_EQ(lib.klSetupLib(-1, b.str().c_str()), 0);  // folder not taken, nothing written
  EXPECT_EQ(lib.klSetupLib(1, nullptr), 1);
  EXPECT_EQ(readFile(a.path / "kltrace_log.txt"), setTraceRecords(0, a.str() + "/kltrace_log.txt", 1));
  EXPECT_TRUE(fs::is_empty(b.path));
  EXPECT_EQ(lib.klSetupLib(0, nullptr), 0);
}

TEST(TraceExports, EngineLibraryExportsExactlyItsFourEntryPoints) {
  const std::string cmd = "nm -D --defined-only '" KL_TEST_BIN_DIR "/libklidravel20.so' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream fields(line);
    std::string address, type, symbol;
    if (fields >> address >> type >> symbol) names.insert(symbol);
  }
  EXPECT_EQ(::pclose(p), 0) << cmd;
  EXPECT_EQ(names, (std::set<std::string>{"klDravelRGB", "klDravelRGB2", "klSetupLib", "setDebugTrace"}));
}

}  // namespace
