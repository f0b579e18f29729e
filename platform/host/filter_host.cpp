/*
 * Stands in for the photo host so that a filter plug-in can be driven through its whole selector
 * sequence against an in-memory image. run() calls the entry for Parameters (optional), Prepare
 * and Start. It then alternates advance() and Continue while the record still asks for a
 * rectangle, commits the last output and calls Finish. Input is always read from source_, which
 * stays unchanged, while output buffers are filled from and written back into image_, the working
 * copy. The static host procedures take no context, so each finds its FilterHost through the
 * thread-local tCurrent that CallScope sets around every plug-in call. Handles, tokens and suite
 * buffers are kept in sets or maps, so pointers the host never handed out are rejected, and the
 * destructor frees whatever the plug-in left.
 */
#include "platform/host/filter_host.h"

#include "platform/host/paint_surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace host {

// State of one open read: the decoded items, the index getKey steps to next, the item it last
// stepped to (null before the first key and after the last), and the first error met, which
// closeRead returns.
struct ReadDescriptorRec {
  std::vector<DescriptorItem> items;
  size_t next = 0;
  const DescriptorItem* current = nullptr;
  int16_t firstError = 0;
};

// Items put so far, turned into a handle only at closeWrite; puts counts every put attempt, a
// failed one included, for faults.failPutAt.
struct WriteDescriptorRec {
  std::vector<DescriptorItem> items;
  int puts = 0;
};

namespace {

// One per thread, so hosts driven on different threads never answer each other's calls.
thread_local FilterHost* tCurrent = nullptr;

// Fills each row's slack past its pixels; commitPending counts a row as damaged when any of these
// bytes changed.
constexpr uint8_t kSlackByte = 0xA5;
// Caps the Advance/Continue rounds: a plug-in that never empties its rectangles fails with
// kParamErr after 1048576 rounds.
constexpr int kMaxContinueRounds = 1 << 20;

// Rounds a 16.16 rate to a whole sampling step of at least 1.
int32_t stepOf(Fixed rate) {
  // Adding one half before the shift rounds to nearest: rate 1.5 (98304) gives (98304 + 32768) >>
  // 16 = 2, rate 0.25 gives 0, which is raised to 1; steps are capped at 32768.
  int64_t k = (int64_t(rate) + kFixedOne / 2) >> 16;
  return k < 1 ? 1 : int32_t(std::min<int64_t>(k, 1 << 15));
}

struct CallScope {
  // Saves the previous current host and restores it on destruction, so scopes nest and the pointer
  // is reset even when the call throws.
  explicit CallScope(FilterHost* h) : saved(tCurrent) { tCurrent = h; }
  ~CallScope() { tCurrent = saved; }
  FilterHost* saved;
};

}  // namespace

// ---- HostImage ------------------------------------------------------------------

HostImage HostImage::make(int32_t width, int32_t height, int planes, int depth) {
  // Only 3 or 4 planes of 8- or 16-bit samples are accepted; every sample starts at 0.
  if (width < 0 || height < 0 || (planes != 3 && planes != 4) || (depth != 8 && depth != 16))
    throw std::invalid_argument("HostImage: bad shape");
  HostImage im;
  im.width = width;
  im.height = height;
  im.planes = planes;
  im.depth = depth;
  im.data.assign(im.rowBytes() * size_t(height), 0);
  return im;
}

// The offset is row, then pixel, then plane; at() throws std::out_of_range for a byte outside the
// data, and 16-bit samples are read in host byte order.
uint32_t HostImage::sample(int32_t x, int32_t y, int plane) const {
  size_t at = size_t(y) * rowBytes() + size_t(x) * pixelBytes() + size_t(plane) * bytesPerSample();
  if (depth == 8) return data.at(at);
  uint16_t v;
  std::memcpy(&v, &data.at(at), 2);
  return v;
}

void HostImage::setSample(int32_t x, int32_t y, int plane, uint32_t v) {
  size_t at = size_t(y) * rowBytes() + size_t(x) * pixelBytes() + size_t(plane) * bytesPerSample();
  if (depth == 8) {
    data.at(at) = uint8_t(v);
  } else {
    uint16_t s = uint16_t(v);
    // Checks that the sample's second byte is inside the data before the unchecked copy writes
    // both bytes.
    data.at(at + 1);
    std::memcpy(&data[at], &s, 2);
  }
}

bool DescriptorItem::operator==(const DescriptorItem& o) const {
  if (key != o.key || type != o.type) return false;
  // Floats compare by their bits, so 0.0 and -0.0 differ and a NaN equals a NaN with the same
  // bits; other types compare only intValue.
  if (type == kTypeFloat) return std::memcmp(&floatValue, &o.floatValue, sizeof(double)) == 0;
  return intValue == o.intValue;
}

// ---- Descriptor contents: per item u32 key, u32 type, 8 bytes of value -------------

std::vector<char> encodeDescriptor(const std::vector<DescriptorItem>& items) {
  // The vector starts zeroed, so an integer item's last 4 value bytes stay 0; fields are stored in
  // host byte order.
  std::vector<char> out(items.size() * 16);
  for (size_t i = 0; i < items.size(); ++i) {
    char* p = out.data() + 16 * i;
    std::memcpy(p, &items[i].key, 4);
    std::memcpy(p + 4, &items[i].type, 4);
    if (items[i].type == kTypeFloat)
      std::memcpy(p + 8, &items[i].floatValue, 8);
    else
      std::memcpy(p + 8, &items[i].intValue, 4);
  }
  return out;
}

std::optional<std::vector<DescriptorItem>> decodeDescriptor(const char* bytes, size_t size) {
  // A size that is not a whole number of 16-byte items, or a null pointer with a non-zero size, is
  // rejected; size 0 decodes to an empty list.
  if (size % 16 != 0 || (size && !bytes)) return std::nullopt;
  std::vector<DescriptorItem> items(size / 16);
  for (size_t i = 0; i < items.size(); ++i) {
    const char* p = bytes + 16 * i;
    std::memcpy(&items[i].key, p, 4);
    std::memcpy(&items[i].type, p + 4, 4);
    // Only the float and integer types are known; any other type rejects the whole descriptor.
    if (items[i].type == kTypeFloat)
      std::memcpy(&items[i].floatValue, p + 8, 8);
    else if (items[i].type == kTypeInteger)
      std::memcpy(&items[i].intValue, p + 8, 4);
    else
      return std::nullopt;
  }
  return items;
}

// ---- Construction -------------------------------------------------------------------

FilterHost::FilterHost(HostImage source, HostOptions options) : source_(std::move(source)), options_(options) {
  // The sides must fit the record's 16-bit rectangles, and the data must be exactly rowBytes times
  // height bytes.
  if (source_.width < 1 || source_.height < 1 || source_.width > kMaxImageSide || source_.height > kMaxImageSide)
    throw std::invalid_argument("image sides must be 1 to 32767 pixels");
  if (source_.data.size() != source_.rowBytes() * size_t(source_.height))
    throw std::invalid_argument("image data does not match its shape");
  // image_ starts as a copy of the source and receives every committed output; source_ feeds every
  // input request.
  image_ = source_;

  handleProcs_ = {1, 6, &newProc, &disposeProc, &getSizeProc, &setSizeProc, &lockProc, &unlockProc};
  basicSuite_ = {&acquireSuite, &releaseSuite};
  bufferSuite_ = {&bufferNew, &bufferDispose, &bufferGetSize, &bufferGetSpace};
  readProcs_ = {1, 5, &openRead, &closeRead, &getKey, &getInteger, &getFloat};
  writeProcs_ = {1, 4, &openWrite, &closeWrite, &putInteger, &putFloat};
  descParams_ = {0, kPlayDialogDontDisplay, 0, nullptr, &writeProcs_, &readProcs_};

  FilterRecord& r = record_;
  r.abortProc = &abortProc;
  r.progressProc = &progressProc;
  // Point16 is (v, h), so the size is given as height, then width.
  r.imageSize = {int16_t(source_.height), int16_t(source_.width)};
  r.planes = int16_t(source_.planes);
  r.filterRect = {0, 0, int16_t(source_.height), int16_t(source_.width)};
  r.maxSpace = options_.maxSpace;
  r.imageMode = source_.imageMode();
  r.depth = int16_t(source_.depth);
  // Each optional procedure set is offered only when its option is on; otherwise the record field
  // is null.
  r.handleProcs = options_.handleProcs ? &handleProcs_ : nullptr;
  r.advanceState = &advanceProc;
  r.supportsPadding = options_.supportsPadding;
  // Padding starts as none; the plug-in may change it, but advance honours it only when
  // supportsPadding is set.
  r.inputPadding = r.outputPadding = kPaddingNone;
  r.samplingSupport = options_.samplingSupport;
  r.inputRate = kFixedOne;
  r.sSPBasic = options_.basicSuite ? &basicSuite_ : nullptr;
  r.descriptorParameters = options_.descriptorProcs ? &descParams_ : nullptr;
  r.errorString = &errorString_;
  r.displayPixels = &displayProc;
  r.hostSig = fourCC("KLHO");
}

FilterHost::~FilterHost() {
  releaseBuffers();
  // Frees the suite buffers, tokens and handles the plug-in did not dispose of.
  for (auto& b : buffers_) releaseLarge(b.first);
  for (ReadToken t : readTokens_) delete t;
  for (WriteToken t : writeTokens_) delete t;
  for (Handle h : handles_) delete reinterpret_cast<HandleData*>(h);
  handles_.clear();
}

void FilterHost::setFilterRect(const Rect16& r) {
  // The rectangle must be non-empty and lie inside the image; commitPending writes only inside it.
  if (r.top < 0 || r.left < 0 || r.bottom > source_.height || r.right > source_.width || rectEmpty(r))
    throw std::invalid_argument("filter rectangle must be a non-empty part of the image");
  record_.filterRect = r;
}

FilterHost* FilterHost::current() { return tCurrent; }

int16_t FilterHost::call(PluginEntry entry, int16_t selector, int16_t preset) {
  CallScope scope(this);
  selectorsCalled.push_back(selector);
  // preset is what *result holds when the entry is called, and it is returned unchanged when the
  // plug-in reports no failure.
  int16_t result = preset;
  if (selector == kSelectorAbout) {
    // Exactly the About record's size, so a plug-in that read filter-record
    // fields from it would read outside the allocation.
    std::unique_ptr<AboutRecord> about(new AboutRecord{});
    about->sSPBasic = options_.basicSuite ? &basicSuite_ : nullptr;
    // data_ is the one word kept for the plug-in between calls; it is passed with every selector,
    // About included.
    entry(selector, about.get(), &data_, &result);
  } else {
    entry(selector, &record_, &data_, &result);
  }
  return result;
}

FilterHost::RunResult FilterHost::run(PluginEntry entry, bool withParameters) {
  RunResult out;
  // On any failure the output not yet committed is dropped, so a failed round never lands in
  // image_, and the buffers are freed.
  auto failed = [&](int16_t selector, int16_t code) {
    out.code = code;
    out.failedSelector = selector;
    pending_.reset();
    releaseBuffers();
    return out;
  };
  int16_t rc;
  // Parameters runs only when asked; a non-zero result stops the sequence at that selector.
  if (withParameters && (rc = call(entry, kSelectorParameters)) != 0) return failed(kSelectorParameters, rc);
  if ((rc = call(entry, kSelectorPrepare)) != 0) return failed(kSelectorPrepare, rc);
  if ((rc = call(entry, kSelectorStart)) != 0) return failed(kSelectorStart, rc);
  // Start sets inRect and outRect; the loop runs while either is non-empty, and each Continue sets
  // the next request or empties both to end.
  for (int round = 0; !rectEmpty(record_.inRect) || !rectEmpty(record_.outRect); ++round) {
    if (round == kMaxContinueRounds) return failed(kSelectorContinue, kParamErr);
    {
      // The host is made current here too, as during the plug-in's own calls, while advance()
      // delivers the buffers for the next Continue.
      CallScope scope(this);
      if ((rc = advance()) != 0) return failed(kSelectorContinue, rc);
    }
    if ((rc = call(entry, kSelectorContinue)) != 0) return failed(kSelectorContinue, rc);
  }
  // The last Continue's output is written before Finish, so filtered is true once image_ holds
  // every result, even if Finish then fails.
  commitPending();
  releaseBuffers();
  out.filtered = true;
  if ((rc = call(entry, kSelectorFinish)) != 0) return failed(kSelectorFinish, rc);
  out.finished = true;
  return out;
}

void FilterHost::setScript(const std::vector<DescriptorItem>& items, int16_t playInfo) {
  // Frees the previous descriptor, so a script set twice leaves only one handle.
  if (descParams_.descriptor) {
    delete reinterpret_cast<HandleData*>(descParams_.descriptor);
    handles_.erase(descParams_.descriptor);
  }
  std::vector<char> bytes = encodeDescriptor(items);
  // The new handle is tracked like any the plug-in makes, so the plug-in can dispose of it at
  // Start.
  descParams_.descriptor = makeHandle(bytes.data(), bytes.size());
  descParams_.playInfo = playInfo;
}

std::optional<std::vector<DescriptorItem>> FilterHost::currentDescriptor() const {
  Handle h = descParams_.descriptor;
  auto it = handles_.find(h);
  // The descriptor may have been disposed of or never set; only a tracked handle is decoded.
  if (!h || it == handles_.end()) return std::nullopt;
  const std::vector<char>& b = reinterpret_cast<HandleData*>(h)->bytes;
  return decodeDescriptor(b.data(), b.size());
}

// Byte 0 of errorString_ holds the length and the text follows it.
std::string FilterHost::errorText() const { return std::string(reinterpret_cast<const char*>(errorString_ + 1), errorString_[0]); }

int FilterHost::lockedHandles() const {
  int n = 0;
  // Counts handles, not locks: a handle locked twice adds 1.
  for (Handle h : handles_) n += reinterpret_cast<HandleData*>(h)->locks > 0;
  return n;
}

int FilterHost::lockCount(Handle h) const {
  // -1 marks a handle the host does not track.
  return handles_.count(h) ? reinterpret_cast<HandleData*>(h)->locks : -1;
}

// ---- Handles ---------------------------------------------------------------------------

Handle FilterHost::makeHandle(const char* bytes, size_t size) {
  // A handle is a HandleData cast to the opaque type; membership in handles_ is what the
  // procedures below check before using one.
  auto* d = new HandleData;
  d->bytes.assign(bytes, bytes + size);
  Handle h = reinterpret_cast<Handle>(d);
  handles_.insert(h);
  return h;
}

Handle FilterHost::newProc(int32_t size) {
  FilterHost* self = current();
  if (!self || size < 0) return nullptr;
  // Every call is counted; the call whose count of earlier calls equals faults.failNewHandleAt
  // returns null, so 0 fails the first call.
  if (self->newHandleCalls++ == self->faults.failNewHandleAt) return nullptr;
  std::vector<char> zeros(size_t(size), 0);
  return self->makeHandle(zeros.data(), zeros.size());
}

void FilterHost::disposeProc(Handle h) {
  FilterHost* self = current();
  if (!self || !h) return;
  auto it = self->handles_.find(h);
  if (it == self->handles_.end()) {
    ++self->misuses;
    return;
  }
  // Clearing the descriptor field keeps currentDescriptor and setScript from using the freed
  // handle.
  if (self->descParams_.descriptor == h) self->descParams_.descriptor = nullptr;
  delete reinterpret_cast<HandleData*>(h);
  self->handles_.erase(it);
}

int32_t FilterHost::getSizeProc(Handle h) {
  FilterHost* self = current();
  // An unknown handle answers 0 and is counted as a misuse.
  if (!self || !self->handles_.count(h)) {
    if (self) ++self->misuses;
    return 0;
  }
  return int32_t(reinterpret_cast<HandleData*>(h)->bytes.size());
}

int16_t FilterHost::setSizeProc(Handle h, int32_t size) {
  FilterHost* self = current();
  if (!self || !self->handles_.count(h) || size < 0) {
    if (self) ++self->misuses;
    return kParamErr;
  }
  HandleData* d = reinterpret_cast<HandleData*>(h);
  // Resizing could move the bytes under a pointer lockProc handed out, so a locked handle refuses
  // to resize.
  if (d->locks > 0) return kParamErr;  // a locked block does not move
  d->bytes.resize(size_t(size), 0);
  return kNoErr;
}

char* FilterHost::lockProc(Handle h, bool) {
  FilterHost* self = current();
  if (!self || !self->handles_.count(h)) {
    if (self) ++self->misuses;
    return nullptr;
  }
  // faults.failLock fails before the lock count is raised, so nothing needs unlocking.
  if (self->faults.failLock) return nullptr;
  HandleData* d = reinterpret_cast<HandleData*>(h);
  ++d->locks;
  // A zero-sized handle still gives a distinct, non-null address.
  if (d->bytes.empty()) d->bytes.reserve(1);
  // Each lock raises the count that unlockProc lowers; the HandleData address is the fallback
  // should data() still be null.
  return d->bytes.data() ? d->bytes.data() : reinterpret_cast<char*>(d);
}

void FilterHost::unlockProc(Handle h) {
  FilterHost* self = current();
  if (!self || !self->handles_.count(h)) {
    if (self) ++self->misuses;
    return;
  }
  HandleData* d = reinterpret_cast<HandleData*>(h);
  // Unlocking a handle that is not locked is a misuse and leaves the count at 0.
  if (d->locks == 0) {
    ++self->misuses;
    return;
  }
  --d->locks;
}

// ---- Rectangles --------------------------------------------------------------------------

int16_t FilterHost::advanceProc() {
  FilterHost* self = current();
  if (!self) return kParamErr;
  // Nothing is thrown into the plug-in: no memory for the buffers is the
  // host's memory code.
  try {
    // onRequest runs before every delivery the plug-in asks for; a std::bad_alloc from it or from
    // filling becomes kMemFullErr, with the buffers freed and outOfMemory set.
    if (self->onRequest) self->onRequest();
    return self->advance();
  } catch (const std::bad_alloc&) {
    self->releaseBuffers();
    self->outOfMemory = true;
    return kMemFullErr;
  }
}

int16_t FilterHost::fill(UnfilledBytes& buf, const Rect16& r, int lo, int hi, int32_t rate, int16_t padding,
                         const HostImage& from, int32_t* rowBytes) {
  // Fills buf with planes lo..hi of the rectangle, interleaved, each row padded to a multiple of 8
  // bytes, and reports that stride through rowBytes.
  const int32_t w = rectWidth(r), h = rectHeight(r);
  const size_t bps = from.bytesPerSample();
  const size_t packed = size_t(w) * size_t(hi - lo + 1) * bps;
  // There is at least one slack byte, rounded up to 8: 10 pixels of three 8-bit planes with
  // rowSlack 0 give packed 30 and stride (30 + 1 + 7) & ~7 = 32.
  const size_t stride = (packed + size_t(std::max(options_.rowSlack, 1)) + 7) & ~size_t(7);
  // A stride beyond int32 or a buffer over 16 GiB answers kMemFullErr without allocating.
  if (stride > size_t(INT32_MAX) || uint64_t(stride) * uint64_t(h) > (uint64_t(1) << 34)) return kMemFullErr;
  // Every row is written in full below, its pixels and then its slack, so
  // the buffer is not cleared first; the memory of an earlier request is
  // used again when it is large enough (no new pages to fault in).
  const size_t bytes = stride * size_t(h);
  // A buffer too small is emptied first, so the resize below does not copy the old contents into
  // the larger block.
  if (buf.capacity() < bytes) {
    buf.clear();
    buf.shrink_to_fit();
  }
  buf.resize(bytes);
  *rowBytes = int32_t(stride);
  const size_t n = size_t(hi - lo + 1);
  const size_t fromPixel = from.pixelBytes();
  // Whole pixels of a row wholly inside the image, unsampled: one copy.
  const bool wholePixels = rate == 1 && n * bps == fromPixel && r.left >= 0 && int64_t(r.left) + w <= from.width;
  // A large request takes a good part of a second to fill: the user's
  // cancel is asked every few MB of it, as the plug-in asks between its
  // pieces of work.
  const int32_t rowsAsked = int32_t(std::max<size_t>(1, (size_t(4) << 20) / stride));
  // With a 32-byte stride rowsAsked is 4 MiB / 32 = 131072, so cancel is first asked at row
  // 131071; a true answer returns kUserCanceledErr with the buffer part-filled.
  for (int32_t y = 0; y < h; ++y) {
    if (y % rowsAsked == rowsAsked - 1 && onAbort && onAbort()) return kUserCanceledErr;
    // Coordinates are scaled by the sampling step: at rate 2, row 5 of the request reads source
    // row 10.
    int64_t sy = int64_t(r.top + y) * rate;
    uint8_t* out = buf.data() + size_t(y) * stride;
    std::memset(out + packed, kSlackByte, stride - packed);
    // When every plane is asked for without sampling and the row lies inside the image, the row is
    // one copy.
    if (wholePixels && sy >= 0 && sy < from.height) {
      std::memcpy(out, from.data.data() + size_t(sy) * from.rowBytes() + size_t(r.left) * fromPixel, size_t(w) * fromPixel);
      continue;
    }
    for (int32_t x = 0; x < w; ++x, out += n * bps) {
      int64_t sx = int64_t(r.left + x) * rate;
      bool inside = sx >= 0 && sy >= 0 && sx < from.width && sy < from.height;
      // With this padding, one pixel outside the image fails the whole request.
      if (!inside && padding == kPaddingErrorOutOfBounds) return kParamErr;
      if (inside || padding == kPaddingReplicateEdge) {
        // For replicate-edge padding the clamp picks the nearest edge pixel; for a pixel inside
        // the image it changes nothing.
        int64_t cx = std::clamp<int64_t>(sx, 0, from.width - 1), cy = std::clamp<int64_t>(sy, 0, from.height - 1);
        const uint8_t* src = from.data.data() + size_t(cy) * from.rowBytes() + size_t(cx) * fromPixel + size_t(lo) * bps;
        std::memcpy(out, src, n * bps);
      } else {
        // A padding value is given in 8-bit terms.
        uint16_t v = padding >= 0 ? uint16_t(padding) : 0;
        // Scales the 8-bit padding value to the host's 16-bit range, so 255 becomes 32640;
        // kPaddingNone writes 0.
        if (bps == 2) v = uint16_t(v * 128u);
        for (size_t p = 0; p < n; ++p) {
          if (bps == 1)
            out[p] = uint8_t(v);
          else
            std::memcpy(out + 2 * p, &v, 2);
        }
      }
    }
  }
  return kNoErr;
}

int16_t FilterHost::advance() {
  ++advanceCalls;
  // The previous output is committed to image_ before anything new is delivered;
  // releaseBuffers(true) empties both buffers but keeps their memory for fill to reuse.
  commitPending();
  releaseBuffers(true);
  // failAdvance fails before any buffer is filled.
  if (faults.failAdvance) return kParamErr;
  FilterRecord& r = record_;
  // Without sampling support inputRate is ignored and every request is full size.
  const int32_t rate = options_.samplingSupport ? stepOf(r.inputRate) : 1;
  // Without padding support any pixel outside the image fails the request.
  const int16_t inPad = options_.supportsPadding ? r.inputPadding : kPaddingErrorOutOfBounds;
  const int16_t outPad = options_.supportsPadding ? r.outputPadding : kPaddingErrorOutOfBounds;
  // The planes must form a non-empty range inside the image's planes.
  auto planesOk = [&](int lo, int hi) { return lo >= 0 && lo <= hi && hi < source_.planes; };
  if (!rectEmpty(r.inRect)) {
    if (!planesOk(r.inLoPlane, r.inHiPlane)) return kParamErr;
    // Input always comes from source_, so committed output never feeds a later input request.
    int16_t e = fill(inBuf_, r.inRect, r.inLoPlane, r.inHiPlane, rate, inPad, source_, &r.inRowBytes);
    if (e) return releaseBuffers(), e;
    r.inData = inBuf_.data();
  }
  if (!rectEmpty(r.outRect)) {
    if (!planesOk(r.outLoPlane, r.outHiPlane)) return releaseBuffers(), kParamErr;
    // The output buffer starts as image_'s current contents, so bytes the plug-in leaves alone
    // commit back unchanged.
    int16_t e = fill(outBuf_, r.outRect, r.outLoPlane, r.outHiPlane, rate, outPad, image_, &r.outRowBytes);
    if (e) return releaseBuffers(), e;
    r.outData = outBuf_.data();
    // Records what commitPending needs: the rectangle, the planes, the rate, the stride, and the
    // pixel bytes of a row (packed), after which the slack starts.
    pending_ = Pending{r.outRect, r.outLoPlane, r.outHiPlane, rate, r.outRowBytes,
                       size_t(rectWidth(r.outRect)) * size_t(r.outHiPlane - r.outLoPlane + 1) * image_.bytesPerSample()};
  }
  return kNoErr;
}

void FilterHost::commitPending() {
  if (!pending_) return;
  // Reset first, so the same output is never committed twice.
  Pending p = *pending_;
  pending_.reset();
  // A sampled request is a reduced view of the image (a preview): its output
  // buffer is the plug-in's scratch and never lands in the image.
  if (p.rate != 1 || outBuf_.empty()) return;
  const Rect16& f = record_.filterRect;
  const int32_t w = rectWidth(p.rect), h = rectHeight(p.rect);
  const size_t bps = image_.bytesPerSample();
  const int n = p.hi - p.lo + 1;
  // The slack of every row is checked, rows outside the filter rectangle included.
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = outBuf_.data() + size_t(y) * size_t(p.rowBytes);
    for (size_t b = p.packed; b < size_t(p.rowBytes); ++b)
      if (row[b] != kSlackByte) {
        ++slackDamage;
        break;
      }
    int32_t iy = p.rect.top + y;
    // Rows outside the filter rectangle are dropped, even though the plug-in wrote them.
    if (iy < f.top || iy >= f.bottom) continue;
    if (size_t(n) * bps == image_.pixelBytes()) {
      // Whole pixels: the part of the row inside the filter rectangle in one copy.
      const int32_t x0 = std::max<int32_t>(p.rect.left, f.left), x1 = std::min<int32_t>(p.rect.left + w, f.right);
      // The copy is clipped to the filter rectangle: a row over pixels 0..99 with filter right 60
      // writes pixels 0..59 only.
      if (x1 > x0)
        std::memcpy(image_.data.data() + size_t(iy) * image_.rowBytes() + size_t(x0) * image_.pixelBytes(),
                    row + size_t(x0 - p.rect.left) * image_.pixelBytes(), size_t(x1 - x0) * image_.pixelBytes());
      continue;
    }
    // With only some planes, each pixel's samples lo..hi are copied and its other planes keep
    // their values.
    for (int32_t x = 0; x < w; ++x) {
      int32_t ix = p.rect.left + x;
      if (ix < f.left || ix >= f.right) continue;
      uint8_t* dst = image_.data.data() + size_t(iy) * image_.rowBytes() + size_t(ix) * image_.pixelBytes() +
                     size_t(p.lo) * bps;
      std::memcpy(dst, row + size_t(x) * size_t(n) * bps, size_t(n) * bps);
    }
  }
}

void FilterHost::releaseBuffers(bool keepMemory) {
  // keepMemory keeps the capacity for the next fill; without it the memory is returned.
  auto release = [keepMemory](UnfilledBytes& buffer) {
    buffer.clear();
    if (!keepMemory) buffer.shrink_to_fit();
  };
  release(inBuf_);
  // A pending output buffer, and the record's pointer to it, stay until it is committed or
  // dropped.
  if (!pending_) release(outBuf_);
  record_.inData = nullptr;
  if (!pending_) record_.outData = nullptr;
}

// ---- Progress, abort, display ------------------------------------------------------------------

void FilterHost::progressProc(int32_t done, int32_t total) {
  FilterHost* self = current();
  if (!self) return;
  ++self->progressCalls;
  // Each call is counted and then forwarded to onProgress, if set.
  if (self->onProgress) self->onProgress(done, total);
}

bool FilterHost::abortProc() {
  FilterHost* self = current();
  if (!self) return false;
  ++self->abortCalls;
  // Without onAbort the plug-in is never told to stop.
  return self->onAbort ? self->onAbort() : false;
}

int16_t FilterHost::displayProc(const PixelMap* source, const Rect16* srcRect, int32_t dstRow, int32_t dstCol,
                                void* platformContext) {
  FilterHost* self = current();
  if (!self || !source) return kParamErr;
  // onFirstDisplay runs once, on the first call with a source, before the map is checked.
  if (++self->displayCalls == 1 && self->onFirstDisplay) self->onFirstDisplay();
  // Interleaved 8-bit RGB is what this host shows.
  const Rect32& b = source->bounds;
  // Only interleaved 8-bit RGB of version 1 or more with at least 3 bytes a pixel and ordered,
  // non-negative bounds is shown; bytes past the third of a pixel are skipped.
  if (source->version < 1 || source->imageMode != kModeRGBColor || source->planeBytes != 1 || source->colBytes < 3 ||
      !source->baseAddr || b.top < 0 || b.left < 0 || b.bottom < b.top || b.right < b.left)
    return kParamErr;
  Rect32 r = b;
  // srcRect is in the map's coordinates and must lie within its bounds.
  if (srcRect) r = {srcRect->top, srcRect->left, srcRect->bottom, srcRect->right};
  if (r.top < b.top || r.left < b.left || r.bottom > b.bottom || r.right > b.right || r.bottom < r.top ||
      r.right < r.left)
    return kParamErr;
  const int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
  // Each row must hold every pixel up to the bounds' right edge.
  if (source->rowBytes < int64_t(b.right) * source->colBytes) return kParamErr;
  // An empty area succeeds without drawing or recording anything.
  if (width == 0 || height == 0) return kNoErr;
  std::vector<uint8_t> rgb(size_t(width * height * 3));
  const uint8_t* base = static_cast<const uint8_t*>(source->baseAddr);
  // Copies the first three bytes of each pixel into a tightly packed buffer of width * 3 bytes a
  // row.
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* s = base + (r.top + y) * int64_t(source->rowBytes) + int64_t(r.left) * source->colBytes;
    uint8_t* d = &rgb[size_t(y * width * 3)];
    for (int64_t x = 0; x < width; ++x, s += source->colBytes, d += 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
  }
  // drawRgb takes the column before the row; with no context nothing is drawn, but the map is
  // still recorded.
  if (platformContext)
    static_cast<PaintSurface*>(platformContext)->drawRgb(dstCol, dstRow, int(width), int(height), rgb.data(),
                                                             width * 3);
  // The record takes the pixels by move, so it comes after drawing.
  if (self->recordDisplays)
    self->displays.push_back(DisplayedMap{dstRow, dstCol, int32_t(width), int32_t(height), std::move(rgb)});
  return kNoErr;
}

// ---- Buffer suite --------------------------------------------------------------------------------

int32_t FilterHost::acquireSuite(const char* name, int32_t version, const void** suite) {
  FilterHost* self = current();
  // Only the buffer suite at version 1, and only when enabled; any other request answers -1 and
  // leaves *suite as it was.
  if (!self || !name || !suite || !self->options_.bufferSuite || std::strcmp(name, kBufferSuiteName) != 0 ||
      version != kBufferSuiteVersion1)
    return -1;
  // Acquires and releases are counted apart, so their balance can be checked.
  ++self->suiteAcquires;
  *suite = &self->bufferSuite_;
  return 0;
}

int32_t FilterHost::releaseSuite(const char* name, int32_t version) {
  FilterHost* self = current();
  if (!self || !name || std::strcmp(name, kBufferSuiteName) != 0 || version != kBufferSuiteVersion1) return -1;
  ++self->suiteReleases;
  return 0;
}

char* FilterHost::bufferNew(uint32_t* requested, uint32_t minimum) {
  FilterHost* self = current();
  if (!self || self->faults.failBufferNew) return nullptr;
  char* p = nullptr;
  try {
    // At least 1 byte is allocated, so a zero minimum still gives a non-null buffer; a failed
    // allocation answers null.
    p = static_cast<char*>(allocateLarge(std::max<uint32_t>(minimum, 1)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The size kept and reported is exactly minimum: the host never gives more, so *requested is set
  // to minimum.
  self->buffers_[p] = minimum;
  if (requested) *requested = minimum;
  return p;
}

void FilterHost::bufferDispose(char** buffer) {
  FilterHost* self = current();
  if (!self || !buffer || !*buffer) return;
  auto it = self->buffers_.find(*buffer);
  if (it == self->buffers_.end()) {
    ++self->misuses;
    return;
  }
  // Only buffers this host handed out are released; an unknown one is a misuse and is left as it
  // is.
  releaseLarge(it->first);
  self->buffers_.erase(it);
  *buffer = nullptr;
}

uint32_t FilterHost::bufferGetSize(char* buffer) {
  FilterHost* self = current();
  if (!self) return 0;
  auto it = self->buffers_.find(buffer);
  // An unknown buffer has size 0.
  return it == self->buffers_.end() ? 0 : it->second;
}

uint32_t FilterHost::bufferGetSpace() {
  FilterHost* self = current();
  return self ? uint32_t(self->options_.maxSpace) : 0;
}

// ---- Descriptors -----------------------------------------------------------------------------------

ReadToken FilterHost::openRead(Handle descriptor, const DescriptorKey*) {
  // The key array is ignored: every item is returned, in stored order.
  FilterHost* self = current();
  if (!self || !self->handles_.count(descriptor)) {
    if (self) ++self->misuses;
    return nullptr;
  }
  const std::vector<char>& b = reinterpret_cast<HandleData*>(descriptor)->bytes;
  auto items = decodeDescriptor(b.data(), b.size());
  // A handle that does not decode gives null without counting a misuse.
  if (!items) return nullptr;
  auto* t = new ReadDescriptorRec;
  t->items = std::move(*items);
  self->readTokens_.insert(t);
  return t;
}

int16_t FilterHost::closeRead(ReadToken token) {
  FilterHost* self = current();
  if (!self || !self->readTokens_.count(token)) {
    if (self) ++self->misuses;
    return kParamErr;
  }
  // Returns the first error any get met on this token, so a plug-in that checks only the close
  // still sees it.
  int16_t e = token->firstError;
  self->readTokens_.erase(token);
  delete token;
  return e;
}

bool FilterHost::getKey(ReadToken token, DescriptorKey* key, DescriptorType* type, int32_t* flags) {
  FilterHost* self = current();
  if (!self || !self->readTokens_.count(token)) return false;
  // Past the last item the current item is cleared, so a get after the end answers kReadErr.
  if (token->next >= token->items.size()) {
    token->current = nullptr;
    return false;
  }
  token->current = &token->items[token->next++];
  if (key) *key = token->current->key;
  if (type) *type = token->current->type;
  if (flags) *flags = 0;
  return true;
}

int16_t FilterHost::getInteger(ReadToken token, int32_t* value) {
  FilterHost* self = current();
  if (!self || !self->readTokens_.count(token) || !value) return kParamErr;
  // Before the first getKey or after the last it answers kReadErr, and for a non-integer item
  // kWrongTypeErr; only the first error is kept for closeRead.
  int16_t e = !token->current                         ? kReadErr
              : token->current->type != kTypeInteger ? kWrongTypeErr
                                                      : kNoErr;
  if (e == kNoErr) *value = token->current->intValue;
  if (e && !token->firstError) token->firstError = e;
  return e;
}

int16_t FilterHost::getFloat(ReadToken token, double* value) {
  FilterHost* self = current();
  if (!self || !self->readTokens_.count(token) || !value) return kParamErr;
  // The same errors as getInteger, except that an integer item also succeeds.
  int16_t e = !token->current ? kReadErr : kNoErr;
  if (e == kNoErr) {
    if (token->current->type == kTypeFloat)
      *value = token->current->floatValue;
    else if (token->current->type == kTypeInteger)
      *value = token->current->intValue;  // integers widen to reals, as scripting does
    else
      e = kWrongTypeErr;
  }
  if (e && !token->firstError) token->firstError = e;
  return e;
}

WriteToken FilterHost::openWrite() {
  FilterHost* self = current();
  if (!self || self->faults.failOpenWrite) return nullptr;
  auto* t = new WriteDescriptorRec;
  self->writeTokens_.insert(t);
  return t;
}

int16_t FilterHost::closeWrite(WriteToken token, Handle* out) {
  FilterHost* self = current();
  // *out is cleared first, so every failure leaves it null.
  if (out) *out = nullptr;
  if (!self || !self->writeTokens_.count(token)) {
    if (self) ++self->misuses;
    return kParamErr;
  }
  std::vector<char> bytes = encodeDescriptor(token->items);
  // The token is freed before the fault checks, so even a failed close ends the write and the
  // token must not be used again.
  self->writeTokens_.erase(token);
  delete token;
  if (self->faults.failCloseWrite) return kMemFullErr;
  // Without somewhere to store the handle, the items are lost and kParamErr is returned.
  if (!out) return kParamErr;
  *out = self->makeHandle(bytes.data(), bytes.size());
  return kNoErr;
}

int16_t FilterHost::putInteger(WriteToken token, DescriptorKey key, int32_t value) {
  FilterHost* self = current();
  if (!self || !self->writeTokens_.count(token)) return kParamErr;
  // Puts are counted per token; the put whose count of earlier puts equals faults.failPutAt fails,
  // so 1 fails the second, and the failed put still counts.
  if (token->puts++ == self->faults.failPutAt) return kMemFullErr;
  DescriptorItem item;
  item.key = key;
  item.type = kTypeInteger;
  item.intValue = value;
  token->items.push_back(item);
  return kNoErr;
}

int16_t FilterHost::putFloat(WriteToken token, DescriptorKey key, const double* value) {
  FilterHost* self = current();
  if (!self || !self->writeTokens_.count(token) || !value) return kParamErr;
  // A null value is rejected before the put is counted; otherwise this follows putInteger.
  if (token->puts++ == self->faults.failPutAt) return kMemFullErr;
  DescriptorItem item;
  item.key = key;
  item.type = kTypeFloat;
  item.floatValue = *value;
  token->items.push_back(item);
  return kNoErr;
}

}  // namespace host
