/*
 * Implements the plain handle functions around the frame graphs. Init builds a pipeline of one
 * kind for sample type 1 (8-bit) or 2 (16-bit) and wraps it in an ObjHandle whose id names kind
 * and type; Param, Proc and ClearCache check that id against their kind's two ids, then reach the
 * typed record through withPipeline; ObjFree deletes by id. Exceptions stop at this boundary and
 * become a null handle or a status code. Proc stores the caller's user pointer into the pipeline's
 * frames before evaluating, and many calls write a trace line when the trace mask is non-zero.
 */
#include "vxlib/frame_handles.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "engine_common/trace/trace.h"
#include "graph/pipeline_changes.h"
#include "graph/pipelines.h"

namespace vx {

namespace {

// Pointers appear in the trace as 32-bit hexadecimal numbers.
template <class P>
unsigned long hex32(P p) {
  // On a 64-bit build only the low 32 bits of the address are kept.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// The output of a two-times pipeline is 2w x 2h: larger sizes are refused
// before anything is built.
bool sizeAccepted(int32_t width, int32_t height) {
  // INT32_MAX / 2 is 1073741823, so twice a side still fits in int32_t; negative sides are refused
  // too. The check applies to every kind, the de-interlacing one included.
  constexpr int32_t kMaxSide = INT32_MAX / 2;
  return width >= 0 && height >= 0 && width <= kMaxSide && height <= kMaxSide;
}

template <class Build>
ObjHandle* makeHandle(int32_t id, Build build) {
  try {
    // If new ObjHandle throws, the unique_ptr still owns the pipeline and frees it while the
    // exception unwinds.
    auto pipeline = build();
    ObjHandle* h = new ObjHandle;
    h->id = id;
    h->pipeline = pipeline.release();
    return h;
  } catch (...) {
    // Out of memory while building: what was built has been released.
    return nullptr;
  }
}

template <class Build8, class Build16>
ObjHandle* init(int32_t id8, int32_t id16, Build8 build8, Build16 build16, const PipelineSetup& s, int32_t type) {
  if (!sizeAccepted(s.width, s.height)) return nullptr;
  // Any type other than 1 or 2 gives a null handle without building anything.
  if (type == 1) return makeHandle(id8, [&] { return build8(s); });
  if (type == 2) return makeHandle(id16, [&] { return build16(s); });
  return nullptr;
}

void traceInit(const char* tag, const PipelineSetup& s, int32_t type, const ObjHandle* h) {
  if (kl::getTraceMask() == 0) return;
  char text[256];
  // snprintf cuts the line at 255 characters; a failed Init shows rc=0.
  std::snprintf(text, sizeof text, "%lx %lx %lx %ld %ld, %d, %d %d rc=%lx", hex32(s.source), hex32(s.progress),
                hex32(s.user), static_cast<long>(s.period), static_cast<long>(s.tolerance), s.width, s.height, type,
                hex32(h));
  kl::traceString(tag, text);
}

PipelineSetup setup(FrameSourceCallback source, ProgressCallback progress, void* user, int32_t period,
                    int32_t tolerance, int32_t width, int32_t height) {
  PipelineSetup s;
  s.source = source;
  s.progress = progress;
  s.user = user;
  s.period = period;
  s.tolerance = tolerance;
  s.width = width;
  s.height = height;
  return s;
}

bool accepted(const ObjHandle* h, int32_t id8, int32_t id16) {
  // A null handle, a handle without pipeline and a handle of another kind are all refused.
  return h != nullptr && h->pipeline != nullptr && (h->id == id8 || h->id == id16);
}
bool is8u(const ObjHandle* h) {
  // Called after accepted, so the id is one of the six; any id that is not an 8-bit one counts as
  // 16-bit.
  return h->id == ObjIdRezDI_8u || h->id == ObjIdRez2X_8u || h->id == ObjIdRezDI2X_8u;
}

template <class P>
P& as(ObjHandle* h) {
  return *static_cast<P*>(h->pipeline);
}

// The ranges Param keeps its settings in (see frame_handles.h).
constexpr int32_t kMinSlots = 1, kMaxSlots = 6;  // the cores' candidate lists hold 2 x slots <= 12
constexpr int32_t kMaxNoise = 255;
constexpr float kMaxSharpen = 50.f;
constexpr float kMaxNoiseFloor = 1000.f;

// clampInt(9, 1, 6) is 6 and clampInt(0, 1, 6) is 1.
int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// NaN takes the low end (fmax answers the other argument for a NaN).
float clampFloat(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

Values2X values2X(float strength, float phase00Strength, float balance, float matchBoost, float sharpen,
                  int32_t slots, int32_t chromaMedian, int32_t chromaTemporal, int32_t noise) {
  // Strength is raised to 0.5, sharpen held to 0..50, slots to 1..6 and noise to 0..255; the other
  // values pass unchanged. Example: slots 9, noise -4 and sharpen 80 become 6, 0 and 50.
  return {strength < 0.5f ? 0.5f : strength, phase00Strength, balance, matchBoost,
          clampFloat(sharpen, 0.f, kMaxSharpen), clampInt(slots, kMinSlots, kMaxSlots), chromaMedian, chromaTemporal,
          clampInt(noise, 0, kMaxNoise)};
}

template <class T>
void setSourceUser(FrameList& sources, void* user) {
  // Each source frame hands this pointer to the caller's source callback at its next computation.
  for (int32_t i = 0; i < sources.count; ++i) sourceAt<T>(sources, i).user = user;
}

// Evaluates and writes the output; exceptions end here. The evaluation
// empties the frames it was cut short in, so the cache holds only complete
// pictures afterwards.
template <class Out>
int32_t evaluateInto(Out& output, int32_t time, void* argb, int32_t stride, int32_t width, int32_t height,
                     int32_t noise) {
  try {
    // A failed evaluation, including one stopped by the progress callback, returns its code before
    // the caller's picture is written.
    int32_t rc = output.evaluateFrame(time);
    if (rc != RezOk) return rc;
    return output.convertARGB(argb, stride, width, height, 1, noise);
  } catch (const MemoryException&) {
    return RezOutOfMemory;
  } catch (const std::bad_alloc&) {
    return RezOutOfMemory;
  } catch (...) {
    return RezInternalFailure;
  }
}

// Proc's noise: 8-bit units, scaled to the 16-bit range for short pictures.
int32_t noiseOf(const Rez2XParams& p, bool bytes) {
  // For 16-bit output the noise is multiplied by 128: a setting of 10 adds noise of 1280. The
  // product is formed in 64 bits, and the largest stored noise, 255, gives 32640.
  return bytes ? p.noise : static_cast<int32_t>(static_cast<int64_t>(p.noise) * 128);
}

template <class T>
int32_t proc2X(Rez2XPipeline<T>& p, void* user, int32_t time, void* argb, int32_t stride, int32_t w, int32_t h) {
  // The progress callback receives the user pointer last stored in the frame, so this call's
  // pointer goes in before evaluation.
  p.output->user = user;
  setSourceUser<T>(*p.sources, user);
  return evaluateInto(*p.output, time, argb, stride, w, h, noiseOf(*p.params, sizeof(T) == 1));
}

template <class T>
int32_t procDI2X(RezDI2XPipeline<T>& p, void* user, int32_t time, void* argb, int32_t stride, int32_t w, int32_t h) {
  p.output->user = user;
  setSourceUser<T>(*p.sources, user);
  // The field frames run computations of their own, so they need the pointer as well.
  for (int32_t i = 0; i < p.fields->count; ++i) fieldAt<T>(*p.fields, i).user = user;
  return evaluateInto(*p.output, time, argb, stride, w, h, noiseOf(*p.params, sizeof(T) == 1));
}

template <class T>
int32_t procDI(RezDIPipeline<T>& p, void* user, int32_t time, void* argb, int32_t stride, int32_t w, int32_t h) {
  p.output->user = user;
  setSourceUser<T>(*p.sources, user);
  // The de-interlacing pipeline has no noise setting, so none is added.
  return evaluateInto(*p.output, time, argb, stride, w, h, 0);
}

void traceProc(const char* tag, const ObjHandle* h, void* user, int32_t time, void* argb, int32_t stride,
               int32_t width, int32_t height, int32_t rc) {
  if (kl::getTraceMask() == 0) return;
  char text[256];
  std::snprintf(text, sizeof text, "%lx %lx %ld %lx  %d %d %d - rc=%d", hex32(h), hex32(user),
                static_cast<long>(time), hex32(argb), stride, width, height, rc);
  kl::traceString(tag, text);
}

// Calls f with the pipeline record of the handle's kind P and sample type.
template <template <class> class P, class F>
auto withPipeline(ObjHandle* h, F&& f) {
  // Both branches must give the same type, which becomes withPipeline's result.
  return is8u(h) ? f(as<P<uint8_t>>(h)) : f(as<P<int16_t>>(h));
}

// One Init: builds the pipeline of kind P for the type and traces under
// `tag` when there is one.
template <template <class> class P>
ObjHandle* initKind(std::unique_ptr<P<uint8_t>> (*build8)(const PipelineSetup&),
                    std::unique_ptr<P<int16_t>> (*build16)(const PipelineSetup&), int32_t id8, int32_t id16,
                    const char* tag, const PipelineSetup& s, int32_t type) {
  // A refused size, an unknown type and an allocation failure all give null.
  ObjHandle* h = init(id8, id16, build8, build16, s, type);
  // klRezDIInit passes no tag, so its Init is never traced.
  if (tag != nullptr) traceInit(tag, s, type, h);
  return h;
}

}  // namespace

ObjHandle* klRez2XInit(FrameSourceCallback source, ProgressCallback progress, void* user, int32_t period,
                       int32_t tolerance, int32_t width, int32_t height, int32_t type) {
  // Each Init passes both builders; init picks one by type after checking the size.
  return initKind<Rez2XPipeline>(&buildRez2XPipeline<uint8_t>, &buildRez2XPipeline<int16_t>, ObjIdRez2X_8u,
                                 ObjIdRez2X_16s, "F: klRez2XInit",
                                 setup(source, progress, user, period, tolerance, width, height), type);
}

ObjHandle* klRezDI2XInit(FrameSourceCallback source, ProgressCallback progress, void* user, int32_t period,
                         int32_t tolerance, int32_t width, int32_t height, int32_t type) {
  return initKind<RezDI2XPipeline>(&buildRezDI2XPipeline<uint8_t>, &buildRezDI2XPipeline<int16_t>, ObjIdRezDI2X_8u,
                                   ObjIdRezDI2X_16s, "F: klRezDI2XInit",
                                   setup(source, progress, user, period, tolerance, width, height), type);
}

ObjHandle* klRezDIInit(FrameSourceCallback source, ProgressCallback progress, void* user, int32_t period,
                       int32_t tolerance, int32_t width, int32_t height, int32_t type) {
  return initKind<RezDIPipeline>(&buildRezDIPipeline<uint8_t>, &buildRezDIPipeline<int16_t>, ObjIdRezDI_8u,
                                 ObjIdRezDI_16s, nullptr,
                                 setup(source, progress, user, period, tolerance, width, height), type);
}

int32_t klRez2XParam(ObjHandle* handle, int32_t period, float strength, float phase00Strength, float balance,
                     float matchBoost, float sharpen, int32_t slots, int32_t chromaMedian, int32_t chromaTemporal,
                     int32_t noise) {
  // Values are prepared before the handle is checked; the trace below shows the caller's raw
  // arguments, not these.
  const Values2X v =
      values2X(strength, phase00Strength, balance, matchBoost, sharpen, slots, chromaMedian, chromaTemporal, noise);
  int32_t rc = RezBadHandle;
  if (accepted(handle, ObjIdRez2X_8u, ObjIdRez2X_16s)) {
    withPipeline<Rez2XPipeline>(handle, [&](auto& p) { param2X(p, period, v); });
    rc = RezOk;
  }
  // The trace shows rc, so a refused handle appears as 2057.
  if (kl::getTraceMask() != 0) {
    char text[320];
    std::snprintf(text, sizeof text, "%lx %d %f %f %f %f %f   %d %d %d %d rc=%d", hex32(handle), period,
                  static_cast<double>(strength), static_cast<double>(phase00Strength), static_cast<double>(balance),
                  static_cast<double>(matchBoost), static_cast<double>(sharpen), slots, chromaMedian,
                  chromaTemporal, noise, rc);
    kl::traceString("F: klRez2XParam", text);
  }
  return rc;
}

int32_t klRezDI2XParam(ObjHandle* handle, int32_t period, int32_t fieldOrder, int32_t diSlots, float diStrength,
                       float noiseFloor, float diBalance, float strength, float phase00Strength, float balance,
                       float matchBoost, float sharpen, int32_t slots, int32_t chromaMedian, int32_t chromaTemporal,
                       int32_t noise) {
  const Values2X v =
      values2X(strength, phase00Strength, balance, matchBoost, sharpen, slots, chromaMedian, chromaTemporal, noise);
  int32_t rc = RezBadHandle;
  if (accepted(handle, ObjIdRezDI2X_8u, ObjIdRezDI2X_16s)) {
    withPipeline<RezDI2XPipeline>(handle, [&](auto& p) {
      // Only diSlots (1..6) and noiseFloor (0..1000) are held to a range here; fieldOrder,
      // diStrength, diBalance and period pass as given.
      paramDI2X(p, period, fieldOrder, clampInt(diSlots, kMinSlots, kMaxSlots), diStrength,
                clampFloat(noiseFloor, 0.f, kMaxNoiseFloor), diBalance, v);
    });
    rc = RezOk;
  }
  if (kl::getTraceMask() != 0) {
    char text[384];
    std::snprintf(text, sizeof text, "%lx %d %d %d  %f %f %f  %f %f %f %f %f   %d %d %d %d rc=%d", hex32(handle),
                  period, fieldOrder, diSlots, static_cast<double>(diStrength), static_cast<double>(noiseFloor),
                  static_cast<double>(diBalance), static_cast<double>(strength),
                  static_cast<double>(phase00Strength), static_cast<double>(balance),
                  static_cast<double>(matchBoost), static_cast<double>(sharpen), slots, chromaMedian,
                  chromaTemporal, noise, rc);
    kl::traceString("F: klRezDI2XParam", text);
  }
  return rc;
}

int32_t klRezDIParam(ObjHandle* handle, int32_t fieldOrder, int32_t slots, float strength, float noiseFloor,
                     float balance, int32_t period) {
  // A refused handle returns without a trace line.
  if (!accepted(handle, ObjIdRezDI_8u, ObjIdRezDI_16s)) return RezBadHandle;
  withPipeline<RezDIPipeline>(handle,
                              [&](auto& p) {
                                paramDI(p, fieldOrder, clampInt(slots, kMinSlots, kMaxSlots), strength,
                                        clampFloat(noiseFloor, 0.f, kMaxNoiseFloor), balance, period);
                              });
  return RezOk;
}

int32_t klRez2XProc(ObjHandle* handle, void* user, int32_t time, void* argb, int32_t stride, int32_t width,
                    int32_t height) {
  int32_t rc = RezBadHandle;
  int32_t depth = 0;
  if (accepted(handle, ObjIdRez2X_8u, ObjIdRez2X_16s)) {
    // depth stays 0 for a refused handle; the dump is still attempted.
    depth = is8u(handle) ? 1 : 2;
    rc = withPipeline<Rez2XPipeline>(handle, [&](auto& p) { return proc2X(p, user, time, argb, stride, width, height); });
  }
  traceProc("F: klRez2XProc - write ppm", handle, user, time, argb, stride, width, height, rc);
  if (kl::getTraceMask() != 0) {
    try {
      const unsigned char* pixels =
          argb == nullptr ? nullptr : static_cast<const unsigned char*>(argb) + (depth == 1 ? 1 : 2);
      // The dump runs whatever rc says, showing the caller's buffer as it stands.
      kl::dumpPPM(pixels, width, height, stride, 4, 0, depth);
    } catch (...) {
      // The dump is a diagnostic: a dump buffer that cannot be had changes
      // nothing of the result.
    }
  }
  return rc;
}

int32_t klRezDI2XProc(ObjHandle* handle, void* user, int32_t time, void* argb, int32_t stride, int32_t width,
                      int32_t height) {
  int32_t rc = RezBadHandle;
  if (accepted(handle, ObjIdRezDI2X_8u, ObjIdRezDI2X_16s))
    rc = withPipeline<RezDI2XPipeline>(handle,
                                       [&](auto& p) { return procDI2X(p, user, time, argb, stride, width, height); });
  traceProc("F: klRezDI2XProc", handle, user, time, argb, stride, width, height, rc);
  return rc;
}

int32_t klRezDIProc(ObjHandle* handle, void* user, int32_t time, void* argb, int32_t stride, int32_t width,
                    int32_t height) {
  if (!accepted(handle, ObjIdRezDI_8u, ObjIdRezDI_16s)) return RezBadHandle;
  return withPipeline<RezDIPipeline>(handle,
                                     [&](auto& p) { return procDI(p, user, time, argb, stride, width, height); });
}

void klRez2XClearCache(ObjHandle* handle) {
  const bool ok = accepted(handle, ObjIdRez2X_8u, ObjIdRez2X_16s);
  // Only the output frame's cache is emptied here.
  if (ok) withPipeline<Rez2XPipeline>(handle, [](auto& p) { p.output->clearCache(); });
  // The trace reports 1 when a cache was emptied and 0 for a refused handle.
  kl::traceInt("F: klRez2XClearCache  =", ok ? 1 : 0);
}

void klRezDI2XClearCache(ObjHandle* handle) {
  const bool ok = accepted(handle, ObjIdRezDI2X_8u, ObjIdRezDI2X_16s);
  if (ok) withPipeline<RezDI2XPipeline>(handle, [](auto& p) { p.output->clearCache(); });
  kl::traceInt("F: klRezDI2XClearCache", ok ? 1 : 0);
}

void klRezDIClearCache(ObjHandle* handle) {
  // Neither a refused handle nor a cleared cache is traced here.
  if (accepted(handle, ObjIdRezDI_8u, ObjIdRezDI_16s))
    withPipeline<RezDIPipeline>(handle, [](auto& p) { p.output->clearCache(); });
}

int32_t klObjFree(ObjHandle* handle) {
  // Returns 1 when the handle and its pipeline were deleted, else 0; a handle without pipeline is
  // left as it is.
  int32_t rc = 0;
  if (handle != nullptr && handle->pipeline != nullptr) {
    try {
      bool known = true;
      // Each record is deleted as its own type so that its destructor frees its frames.
      switch (handle->id) {
        case ObjIdRez2X_8u: delete &as<Rez2XPipeline<uint8_t>>(handle); break;
        case ObjIdRez2X_16s: delete &as<Rez2XPipeline<int16_t>>(handle); break;
        case ObjIdRezDI_8u: delete &as<RezDIPipeline<uint8_t>>(handle); break;
        case ObjIdRezDI_16s: delete &as<RezDIPipeline<int16_t>>(handle); break;
        case ObjIdRezDI2X_8u: delete &as<RezDI2XPipeline<uint8_t>>(handle); break;
        case ObjIdRezDI2X_16s: delete &as<RezDI2XPipeline<int16_t>>(handle); break;
        // An unknown id leaves the handle and its record alone and returns 0.
        default: known = false; break;
      }
      if (known) {
        handle->id = 0;
        handle->pipeline = nullptr;
        delete handle;
        rc = 1;
      }
    } catch (...) {
      kl::traceHex("F: klObjFree trapped! data_p=", static_cast<int32_t>(hex32(handle)));
      rc = 0;
    }
  }
  kl::traceInt("F: ObjFree  rc=", rc);
  return rc;
}

int32_t ObjIsValid(ObjHandle* handle, int32_t id) {
  kl::traceInt("F: ObjIsValid  id=", id);
  // Unlike accepted, this matches a single id.
  const int32_t rc = handle != nullptr && handle->id == id && handle->pipeline != nullptr ? 1 : 0;
  kl::traceInt("F: ObjIsValid  rc=", rc);
  return rc;
}

int32_t ObjGetId(ObjHandle* handle) {
  // A null handle or one without pipeline answers 0.
  const int32_t rc = handle != nullptr && handle->pipeline != nullptr ? handle->id : 0;
  kl::traceInt("F: ObjGetId  rc=", rc);
  return rc;
}

}  // namespace vx
