// The host side of the filter interface: what a photo host does for a filter
// plug-in. It owns the image, serves rectangle requests (sampling, padding,
// plane ranges, rows wider than their packed width), keeps handles,
// scripting descriptors and buffers, forwards progress and abort, and runs
// the selectors in a host's order. Used by klhost and by the tests, which
// read its bookkeeping to check that a plug-in balances what it takes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/filter.h"
#include "platform/host/large_blocks.h"

namespace host {

// Interleaved planes with samples in the host's range (16-bit: 0..32768).
struct HostImage {
  int32_t width = 0;
  int32_t height = 0;
  int planes = 3;  // 3: RGB, 4: RGB and alpha
  int depth = 8;   // bits a sample: 8 or 16
  PixelBytes data;  // packed rows; 16-bit samples in the machine's byte order

  static HostImage make(int32_t width, int32_t height, int planes, int depth);
  size_t bytesPerSample() const { return depth == 16 ? 2 : 1; }
  size_t pixelBytes() const { return bytesPerSample() * size_t(planes); }
  size_t rowBytes() const { return pixelBytes() * size_t(width); }
  uint32_t sample(int32_t x, int32_t y, int plane) const;
  void setSample(int32_t x, int32_t y, int plane, uint32_t v);
  int16_t imageMode() const { return depth == 16 ? kModeRGB48 : kModeRGBColor; }
};

struct DescriptorItem {
  DescriptorKey key = 0;
  DescriptorType type = kTypeInteger;
  int32_t intValue = 0;
  double floatValue = 0;
  bool operator==(const DescriptorItem& o) const;
};

// One pixel map the display procedure drew: where, how large, and its
// pixels as packed RGB rows.
struct DisplayedMap {
  int32_t row = 0;
  int32_t col = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

struct HostOptions {
  bool handleProcs = true;
  bool descriptorProcs = true;
  bool basicSuite = true;   // sSPBasic present
  bool bufferSuite = true;  // the buffer suite can be acquired
  bool supportsPadding = true;
  bool samplingSupport = true;
  int32_t rowSlack = 5;  // delivered rows are at least this many bytes wider than packed
  int32_t maxSpace = 1 << 30;
};

// Switches that make host procedures fail, for tests of a plug-in's error paths.
struct HostFaults {
  int failNewHandleAt = -1;  // index of the newProc call that returns null
  bool failLock = false;
  bool failBufferNew = false;
  bool failAdvance = false;
  bool failOpenWrite = false;
  int failPutAt = -1;  // index of the put call (per write token) that fails
  bool failCloseWrite = false;
};

class FilterHost {
 public:
  explicit FilterHost(HostImage source, HostOptions options = {});
  ~FilterHost();
  FilterHost(const FilterHost&) = delete;
  FilterHost& operator=(const FilterHost&) = delete;

  FilterRecord& record() { return record_; }
  const FilterRecord& record() const { return record_; }
  // The plug-in's data word, kept between calls.
  intptr_t& dataWord() { return data_; }
  // The selection; the whole image by default. Throws for a rectangle outside the image.
  void setFilterRect(const Rect16& r);

  // Calls one selector with *result preset to `preset`; kSelectorAbout gets
  // an AboutRecord of its own size. Returns *result after the call.
  int16_t call(PluginEntry entry, int16_t selector, int16_t preset = 0);

  struct RunResult {
    int16_t code = 0;          // 0 when every selector succeeded
    int16_t failedSelector = -1;
    bool finished = false;     // Finish ran and succeeded
    bool filtered = false;     // Start and the Continue loop succeeded: the image holds the result
  };
  // Parameters (when asked), Prepare, Start, Continue while the plug-in asks
  // for rectangles, Finish; no Finish after a failed Start or Continue.
  RunResult run(PluginEntry entry, bool withParameters = true);

  const HostImage& source() const { return source_; }
  // The image with every committed output buffer written in.
  const HostImage& image() const { return image_; }
  // The image taken out of the host once it is done with it (its copy is left empty).
  HostImage releaseImage() { return std::move(image_); }

  // Hands the plug-in a descriptor at the next Start (replacing any), with a play mode.
  void setScript(const std::vector<DescriptorItem>& items, int16_t playInfo);
  // The items of the descriptor in the record's descriptor field (what the
  // plug-in left after Finish); nullopt when there is none.
  std::optional<std::vector<DescriptorItem>> currentDescriptor() const;

  std::function<void(int32_t done, int32_t total)> onProgress;
  std::function<bool()> onAbort;
  // Called at the display procedure's first call, before it draws: the
  // plug-in shows a window then, so its window framework is up.
  std::function<void()> onFirstDisplay;
  // Called before each rectangle request of the plug-in is served: a
  // dialog that renders its first picture before it shows asks for pixels
  // once its window framework is up, before any display.
  std::function<void()> onRequest;

  // The display procedure draws into the platform context it is given (a
  // PaintSurface of paint_surface.h, such as the window layer's paint
  // context) and, while recordDisplays is set, keeps a copy of every map it
  // drew.
  bool recordDisplays = false;
  std::vector<DisplayedMap> displays;

  // The record's error string as text.
  std::string errorText() const;

  HostFaults faults;

  // Bookkeeping.
  int liveHandles() const { return int(handles_.size()); }
  int lockedHandles() const;
  bool isLiveHandle(Handle h) const { return handles_.count(h) != 0; }
  int lockCount(Handle h) const;
  int liveBuffers() const { return int(buffers_.size()); }
  int liveTokens() const { return int(readTokens_.size() + writeTokens_.size()); }
  int suiteAcquires = 0;
  int suiteReleases = 0;
  int advanceCalls = 0;
  bool outOfMemory = false;  // an advanceState the host could not serve for want of memory
  int progressCalls = 0;
  int abortCalls = 0;
  int displayCalls = 0;
  int newHandleCalls = 0;
  int misuses = 0;       // procedures called with handles, tokens or buffers the host does not know
  int slackDamage = 0;   // committed output rows whose bytes past the packed width were changed
  std::vector<int16_t> selectorsCalled;

 private:
  struct HandleData {
    std::vector<char> bytes;
    int locks = 0;
  };
  struct Pending {
    Rect16 rect;
    int lo, hi;
    int32_t rate;
    int32_t rowBytes;
    size_t packed;
  };

  // Procedures, answered for the host of the running call.
  static FilterHost* current();
  static Handle newProc(int32_t size);
  static void disposeProc(Handle h);
  static int32_t getSizeProc(Handle h);
  static int16_t setSizeProc(Handle h, int32_t size);
  static char* lockProc(Handle h, bool moveHigh);
  static void unlockProc(Handle h);
  static int16_t advanceProc();
  static void progressProc(int32_t done, int32_t total);
  static bool abortProc();
  static int16_t displayProc(const PixelMap*, const Rect16*, int32_t, int32_t, void*);
  static int32_t acquireSuite(const char* name, int32_t version, const void** suite);
  static int32_t releaseSuite(const char* name, int32_t version);
  static char* bufferNew(uint32_t* requested, uint32_t minimum);
  static void bufferDispose(char** buffer);
  static uint32_t bufferGetSize(char* buffer);
  static uint32_t bufferGetSpace();
  static ReadToken openRead(Handle descriptor, const DescriptorKey* keys);
  static int16_t closeRead(ReadToken token);
  static bool getKey(ReadToken token, DescriptorKey* key, DescriptorType* type, int32_t* flags);
  static int16_t getInteger(ReadToken token, int32_t* value);
  static int16_t getFloat(ReadToken token, double* value);
  static WriteToken openWrite();
  static int16_t closeWrite(WriteToken token, Handle* out);
  static int16_t putInteger(WriteToken token, DescriptorKey key, int32_t value);
  static int16_t putFloat(WriteToken token, DescriptorKey key, const double* value);

  Handle makeHandle(const char* bytes, size_t size);
  int16_t advance();
  int16_t fill(UnfilledBytes& buf, const Rect16& r, int lo, int hi, int32_t rate, int16_t padding,
               const HostImage& from, int32_t* rowBytes);
  void commitPending();
  // The record no longer points into the request buffers (the output's
  // while a commit is pending excepted); their memory is kept for the next
  // request when `keepMemory`, else given back.
  void releaseBuffers(bool keepMemory = false);

  HostImage source_;
  HostImage image_;
  HostOptions options_;
  FilterRecord record_{};
  intptr_t data_ = 0;
  Str255 errorString_{};
  HandleProcs handleProcs_{};
  BasicSuite basicSuite_{};
  BufferSuite1 bufferSuite_{};
  ReadDescriptorProcs readProcs_{};
  WriteDescriptorProcs writeProcs_{};
  DescriptorParameters descParams_{};

  std::set<Handle> handles_;
  std::map<char*, uint32_t> buffers_;
  std::set<ReadToken> readTokens_;
  std::set<WriteToken> writeTokens_;
  UnfilledBytes inBuf_, outBuf_;
  std::optional<Pending> pending_;
};

// The descriptor handle's contents as the host stores them.
std::vector<char> encodeDescriptor(const std::vector<DescriptorItem>& items);
std::optional<std::vector<DescriptorItem>> decodeDescriptor(const char* bytes, size_t size);

}  // namespace host
