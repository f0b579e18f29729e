#include "tools/klhost/images/png_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "tools/klhost/process/address_space.h"
#include "tools/klhost/process/image_error.h"
#include "tools/klhost/process/run_hooks.h"

namespace klhost {

namespace {

// About 256 KB of filtered data a strip. Each strip starts with an empty
// deflate window and ends with a sync flush: a 1 Mpx painting grows by
// 0.04 % (by 0.26 % at 128 KB, 0.7 % at 64 KB, which would share eight
// cores a little more evenly).
constexpr size_t kStripBytes = size_t(256) << 10;
constexpr uint8_t kPngFilterUp = 2;
// zlib header: deflate with a 32 KB window, fastest level, no dictionary.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
constexpr uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};
constexpr uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

struct EncodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void putBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

void appendBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  putBigEndian32(b, v);
  out.insert(out.end(), b, b + 4);
}

// Bytes that are not zeroed when allocated: a strip's room is its deflate
// bound, of which a photo fills about half.
class ByteBuffer {
 public:
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t capacity() const { return capacity_; }
  void grow(size_t capacity, size_t keep) {
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
    if (keep) std::memcpy(bigger.get(), bytes_.get(), keep);
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }
  void release() { bytes_.reset(), capacity_ = 0; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_ = 0;
};

// One strip's deflate data, with the Adler-32 of its filtered rows and the
// CRC-32 of "IDAT" followed by the data.
struct Strip {
  ByteBuffer data;
  size_t size = 0;
  uLong adler = 1;
  uLong crc = 0;
};

struct Layout {
  size_t rowBytes;
  uint32_t height;
  uint32_t stripRows;
  uint32_t strips;
};

// A thread's deflate stream and row buffers, reused for every strip it takes.
class StripDeflater {
 public:
  StripDeflater(const Layout& layout, const PngRowSource& rows)
      : layout_(layout), rows_(rows), scratch_{std::vector<uint8_t>(layout.rowBytes), std::vector<uint8_t>(layout.rowBytes)},
        filtered_(layout.rowBytes + 1) {
    // Window and memory as libpng sets them; the strategy is the one libpng
    // picks for filtered rows.
    const int r = deflateInit2(&stream_, 1, Z_DEFLATED, -15, 8, Z_FILTERED);
    if (r == Z_MEM_ERROR) throw std::bad_alloc();
    if (r != Z_OK) throw EncodeError(std::string("zlib: ") + (stream_.msg ? stream_.msg : "cannot start deflate"));
  }
  ~StripDeflater() { deflateEnd(&stream_); }
  StripDeflater(const StripDeflater&) = delete;
  StripDeflater& operator=(const StripDeflater&) = delete;

  void run(uint32_t index, Strip& strip) {
    if (deflateReset(&stream_) != Z_OK) throw EncodeError("zlib: cannot restart deflate");
    const uint32_t first = index * layout_.stripRows;
    const uint32_t end = std::min(layout_.height, first + layout_.stripRows);
    const bool last = index + 1 == layout_.strips;
    const size_t inputBytes = size_t(end - first) * filtered_.size();
    strip.data.grow(sizeof kZlibHeader + deflateBound(&stream_, uLong(inputBytes)) + 64, 0);
    size_t used = 0;
    if (index == 0) {
      std::memcpy(strip.data.data(), kZlibHeader, sizeof kZlibHeader);
      used = sizeof kZlibHeader;
    }
    const uint8_t* above = first == 0 ? nullptr : row(first - 1);
    for (uint32_t y = first; y < end; ++y) {
      const uint8_t* current = row(y);
      filterUp(above, current);
      strip.adler = adler32(strip.adler, filtered_.data(), uInt(filtered_.size()));
      const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      used = deflateInto(strip.data, used, flush);
      above = current;
    }
    strip.size = used;
    strip.crc = crc32(crc32(0, kIdat, sizeof kIdat), strip.data.data(), uInt(used));
  }

 private:
  // Rows alternate between the two scratch rows, so the row above stays
  // valid while the next one is fetched.
  const uint8_t* row(uint32_t y) {
    const uint8_t* r = rows_(y, scratch_[y & 1].data());
    if (!r) throw EncodeError("no data for row " + std::to_string(y));
    return r;
  }

  void filterUp(const uint8_t* above, const uint8_t* current) {
    uint8_t* out = filtered_.data() + 1;
    filtered_[0] = kPngFilterUp;
    if (!above) {
      std::memcpy(out, current, layout_.rowBytes);
      return;
    }
    for (size_t i = 0; i < layout_.rowBytes; ++i) out[i] = uint8_t(current[i] - above[i]);
  }

  // Deflates the filtered row into `out` from `used` on, growing it when
  // full; returns the new used size.
  size_t deflateInto(ByteBuffer& out, size_t used, int flush) {
    stream_.next_in = filtered_.data();
    stream_.avail_in = uInt(filtered_.size());
    int r;
    do {
      if (used == out.capacity()) out.grow(out.capacity() + std::max<size_t>(out.capacity() / 2, 4096), used);
      const size_t room = std::min<size_t>(out.capacity() - used, 1u << 30);
      stream_.next_out = out.data() + used;
      stream_.avail_out = uInt(room);
      r = deflate(&stream_, flush);
      if (r == Z_STREAM_ERROR) throw EncodeError(std::string("zlib: ") + (stream_.msg ? stream_.msg : "deflate failed"));
      used += room - stream_.avail_out;
    } while (stream_.avail_out == 0);
    if (flush == Z_FINISH && r != Z_STREAM_END) throw EncodeError("zlib: the deflate data did not end");
    return used;
  }

  const Layout& layout_;
  const PngRowSource& rows_;
  z_stream stream_{};
  std::vector<uint8_t> scratch_[2];
  std::vector<uint8_t> filtered_;
};

// Hands out strips by index to the threads that ask; the first failure stops
// the handing out and is kept for the caller. A thread that memory fails
// (its deflate state, a strip's room) gives its strip back and leaves while
// other threads go on, so the encode goes on with fewer threads, down to
// one; only the last thread's failure, once more after its own memory is
// freed, ends the encode.
class StripRun {
 public:
  StripRun(const Layout& layout, const PngRowSource& rows, const std::function<bool()>& cancelled,
           std::vector<Strip>& strips)
      : layout_(layout), rows_(rows), cancelled_(cancelled), strips_(strips) {
    givenBack_.reserve(layout.strips);  // giving a strip back takes no memory
  }

  // A thread that will call work(); before it starts.
  void join() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++active_;
  }
  // One that will not after all (it could not be started).
  void drop() {
    std::lock_guard<std::mutex> lock(mutex_);
    leave();
  }

  void work() noexcept {
    bool retried = false;
    for (;;) {
      uint32_t i = kNoStrip;
      try {
        StripDeflater deflater(layout_, rows_);
        while (take(i)) {
          if (cancelled_ && cancelled_()) throw EncodeCancelled("encoding cancelled");
          const DeflatingCount counted(deflating_);
          if (shortOfMemory(counted.others)) throw std::bad_alloc();
          deflater.run(i, strips_[i]);
          retried = false;
        }
        return;
      } catch (const std::bad_alloc&) {
        if (giveBack(i)) return;
        if (!retried) {
          retried = true;  // the last thread: again, with its own memory freed
          continue;
        }
        fail();
        return;
      } catch (...) {
        fail();
        return;
      }
    }
  }

  const std::exception_ptr& error() const { return error_; }

 private:
  static constexpr uint32_t kNoStrip = UINT32_MAX;

  // Strips being deflated now, counted down however a strip ends.
  struct DeflatingCount {
    explicit DeflatingCount(std::atomic<unsigned>& n) : n_(n), others(n.fetch_add(1)) {}
    ~DeflatingCount() { --n_; }
    std::atomic<unsigned>& n_;
    const unsigned others;
  };

  // The test build's shortfall: memory for only so many strips at once.
  static bool shortOfMemory(unsigned others) {
    const auto& fails = runHooks().encodeMemoryFails;
    return fails && fails(others);
  }

  // The next strip: one given back, else the next never taken. False when
  // none is left (or the encode failed): the thread leaves then.
  bool take(uint32_t& i) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return leave(), false;
    if (!givenBack_.empty()) {
      i = givenBack_.back();
      givenBack_.pop_back();
      return true;
    }
    if (next_ < layout_.strips) {
      i = next_++;
      return true;
    }
    return leave(), false;
  }

  void leave() { --active_; }

  // Puts strip `i` (if any) back for the others; true when the thread
  // leaves, false when it is the last one and must go on itself.
  bool giveBack(uint32_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (i != kNoStrip) {
      strips_[i] = Strip();
      givenBack_.push_back(i);
    }
    if (active_ <= 1) return false;
    leave();
    return true;
  }

  void fail() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::current_exception();
    failed_ = true;
    leave();
  }

  const Layout& layout_;
  const PngRowSource& rows_;
  const std::function<bool()>& cancelled_;
  std::vector<Strip>& strips_;
  std::mutex mutex_;
  uint32_t next_ = 0;
  std::vector<uint32_t> givenBack_;
  int active_ = 0;  // threads that still work or will
  bool failed_ = false;
  std::atomic<unsigned> deflating_{0};
  std::exception_ptr error_;
};

// The threads of one StripDeflater each (its deflate state, rows and a
// strip's room), besides the stack.
constexpr uint64_t kThreadWorkBytes = uint64_t(1) << 20;

void deflateStrips(const Layout& layout, const PngRowSource& rows, unsigned threads,
                   const std::function<bool()>& cancelled, std::vector<Strip>& strips) {
  if (threads == 0)
    threads = threadsTheAddressSpaceHolds(std::max(1u, std::thread::hardware_concurrency()), kThreadWorkBytes);
  threads = std::min<unsigned>(threads, layout.strips);
  StripRun run(layout, rows, cancelled, strips);
  run.join();  // the calling thread
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
      run.join();
      try {
        helpers.emplace_back([&run] { run.work(); });
      } catch (...) {
        run.drop();
        throw;
      }
    }
  } catch (...) {
    // Fewer threads make the same file.
  }
  run.work();
  for (std::thread& t : helpers) t.join();
  if (run.error()) std::rethrow_exception(run.error());
}

void appendChunks(std::vector<uint8_t>& out, std::vector<Strip>& strips, uLong adler, size_t total) {
  out.reserve(out.size() + total + strips.size() * 12 + 4 + sizeof kIend);
  for (size_t i = 0; i < strips.size(); ++i) {
    Strip& s = strips[i];
    const bool last = i + 1 == strips.size();
    appendBigEndian32(out, uint32_t(s.size + (last ? 4 : 0)));
    out.insert(out.end(), kIdat, kIdat + 4);
    out.insert(out.end(), s.data.data(), s.data.data() + s.size);
    uLong crc = s.crc;
    if (last) {
      uint8_t trailer[4];
      putBigEndian32(trailer, uint32_t(adler));
      out.insert(out.end(), trailer, trailer + 4);
      crc = crc32_combine(crc, crc32(0, trailer, 4), 4);
    }
    appendBigEndian32(out, uint32_t(crc));
    s.data.release();  // the strip's copy is no longer needed
  }
  out.insert(out.end(), kIend, kIend + sizeof kIend);
}

[[noreturn]] void rethrowAsImageError() {
  const std::string what = "cannot encode the PNG file: ";
  try {
    throw;
  } catch (const ImageError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw ImageError(what + e.what());
  } catch (...) {
    throw ImageError(what + "unknown failure");
  }
}

}  // namespace

uint32_t pngStripRows(size_t rowBytes) { return uint32_t(std::max<size_t>(1, kStripBytes / (rowBytes + 1))); }

void appendPngImageData(std::vector<uint8_t>& out, size_t rowBytes, uint32_t height, const PngRowSource& rows,
                        unsigned threads, const std::function<bool()>& cancelled) {
  const size_t before = out.size();
  try {
    if (height == 0 || rowBytes == 0) throw EncodeError("the image is empty");
    Layout layout{rowBytes, height, pngStripRows(rowBytes), 0};
    layout.strips = uint32_t((uint64_t(height) + layout.stripRows - 1) / layout.stripRows);
    std::vector<Strip> strips(layout.strips);
    deflateStrips(layout, rows, threads, cancelled, strips);
    uLong adler = 1;
    size_t total = 0;
    for (uint32_t i = 0; i < layout.strips; ++i) {
      const uint32_t stripHeight = std::min(layout.stripRows, height - i * layout.stripRows);
      adler = adler32_combine(adler, strips[i].adler, z_off_t(stripHeight) * z_off_t(rowBytes + 1));
      total += strips[i].size;
    }
    appendChunks(out, strips, adler, total);
  } catch (...) {
    out.resize(before);
    rethrowAsImageError();
  }
}

}  // namespace klhost
