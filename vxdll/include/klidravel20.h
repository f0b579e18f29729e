/* The engine library's public interface: what a caller (the filter plug-in)
 * includes to bind klDravelRGB2 at run time. Plain C, every field and
 * argument of fixed width.
 *
 * Pixel buffers belong to the caller. The engine takes its band buffer from
 * allocProc (falling back to its own heap), releases everything it allocated
 * before returning, and calls the callbacks only from the calling thread.
 */
#ifndef KLIDRAVEL20_H
#define KLIDRAVEL20_H

#include <stdint.h>

#ifndef KL_EXPORT
#define KL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Layout of a pixel buffer. 16-bit samples use the host's range 0..32768. */
typedef int32_t klPixelFormat;
enum {
  KL_RGB8 = 1,   /* R, G, B, one byte each */
  KL_RGB16 = 3,  /* R, G, B, 16 bits each */
  KL_ARGB8 = 5,  /* four bytes, colour in bytes 1..3 */
  KL_ARGB16 = 6, /* four 16-bit samples, colour in samples 1..3 */
  KL_GRAY8 = 7,  /* one byte */
  KL_GRAY16 = 8  /* one 16-bit sample */
};

/* A block of at least `size` bytes, or null. */
typedef void* (*klAllocProc)(int32_t size, void* userData);
/* Releases a block that klAllocProc returned. */
typedef void (*klFreeProc)(void* block, void* userData);
/* Shows progress `done` of `total`; returning 0 asks the engine to stop. */
typedef int32_t (*klProgressProc)(int32_t done, int32_t total, void* userData);

typedef struct klImageDesc {
  klPixelFormat format;
  const void* inData;    /* first byte of the first input row */
  int32_t inRowBytes;    /* bytes from one input row to the next */
  void* outData;         /* first byte of the first output row */
  int32_t outRowBytes;   /* bytes from one output row to the next */
  int32_t width;         /* pixels per row, input and output */
  int32_t height;        /* rows, input and output */
  int32_t scale;         /* input sampling step K (1 = full image) */
  klAllocProc allocProc; /* band buffer allocation */
  klFreeProc freeProc;   /* release of what allocProc returned */
  klProgressProc progressProc; /* may be null */
  void* userData;        /* last argument of the three callbacks */
} klImageDesc;

/* What klDravelRGB2 returns. A failure inside the engine with code e
 * (100 band buffer, 102 image allocation, 103 image guard damaged, 104 band
 * guard damaged, 108 kernel allocation, 109 area filter, 112 image wider than
 * 3000, 113 image higher than 3000) returns e - 1000. */
typedef int32_t klResult;
enum {
  KL_DONE = 1,
  KL_CANCELLED = 0,
  KL_ERR_SETUP = -1,   /* set-up failed, or a format other than KL_RGB8 / KL_RGB16 */
  KL_ERR_PARAMS = -3,  /* a descriptor field failed validation */
  KL_ERR_UNKNOWN = -1000
};

/* The eighteen effect parameters of klDravelRGB2 and klDravelRGB, named, in
 * the order of those calls; pN is the parameter's place in klDravelRGB2's
 * argument list (the descriptor is p0, the reserved integer p1). */
typedef struct klEffectParams {
  int32_t colorSpace;           /* p2: 1 = YCbCr base layer, else RGB */
  float featureBoost;           /* p3: toggle-contrast strength */
  float baseArea;               /* p4: base-layer area */
  float contrast;               /* p5 */
  float brightness;             /* p6: > 0.99 white base, < -0.99 black */
  float saturation;             /* p7 */
  float inverseSaturationBoost; /* p8 */
  float detailsStrength;        /* p9 */
  float inverseDetailsBoost;    /* p10 */
  float detailsArea;            /* p11 */
  float removeSmallArea;        /* p12 */
  float removeWeakThreshold;    /* p13 */
  int32_t edgeMode;             /* p14: edge type 0..7, + 1000 when inverted */
  float edgeArea;               /* p15 */
  float edgeStrength;           /* p16 */
  int32_t reduceWeakLevel;      /* p17 */
  float reduceSmallSize;        /* p18 */
  float fattenWidth;            /* p19 */
} klEffectParams;

/* Renders the effect from desc->inData into desc->outData, which must be
 * separate buffers of the same size. `reserved` is not read (pass 0).
 * Areas are in pixels of the full image and lengths in its pixels; the engine
 * scales them by the sampling step. */
KL_EXPORT klResult klDravelRGB2(const klImageDesc* desc, int32_t reserved,
                                int32_t colorSpace,           /* 1 = YCbCr base layer, else RGB */
                                float featureBoost,           /* toggle-contrast strength */
                                float baseArea,               /* base-layer area */
                                float contrast,
                                float brightness,             /* > 0.99 white base, < -0.99 black */
                                float saturation,
                                float inverseSaturationBoost,
                                float detailsStrength,
                                float inverseDetailsBoost,
                                float detailsArea,
                                float removeSmallArea,
                                float removeWeakThreshold,
                                int32_t edgeMode,             /* edge type 0..7, + 1000 when inverted */
                                float edgeArea,
                                float edgeStrength,
                                int32_t reduceWeakLevel,
                                float reduceSmallSize,
                                float fattenWidth);

/* The type a caller binds the entry to. */
typedef klResult (*klDravelRGB2Proc)(const klImageDesc*, int32_t, int32_t, float, float, float, float, float,
                                     float, float, float, float, float, float, int32_t, float, float, int32_t,
                                     float, float);

/* Calls a bound klDravelRGB2 with the parameters of `p` in their places. */
static inline klResult klCallDravelRGB2(klDravelRGB2Proc entry, const klImageDesc* desc, const klEffectParams* p) {
  return entry(desc, 0, p->colorSpace, p->featureBoost, p->baseArea, p->contrast, p->brightness, p->saturation,
               p->inverseSaturationBoost, p->detailsStrength, p->inverseDetailsBoost, p->detailsArea,
               p->removeSmallArea, p->removeWeakThreshold, p->edgeMode, p->edgeArea, p->edgeStrength,
               p->reduceWeakLevel, p->reduceSmallSize, p->fattenWidth);
}

/* klDravelRGB2 walks the picture in tiles of about KL_TILE_SIDE pixels along
 * the longer side (klTileTarget), and each tile in flight takes up to about
 * KL_TILE_BYTES_PER_PIXEL bytes of working memory for each of its pixels (its
 * planes, the pipeline's copies, the area filters' images and trees, its
 * layers side by side), beside the picture's own buffers. A caller sizes
 * what a run needs from these. */
enum { KL_TILE_SIDE = 1280, KL_TILE_BYTES_PER_PIXEL = 128 };

/* The tile sides klDravelRGB2 aims at for a picture of width x height: the
 * longer side KL_TILE_SIDE, the other in the picture's proportion, held to
 * between half and twice it. A side of the picture below about 1.5 tiles is
 * one tile of its own size. */
static inline void klTileTarget(int32_t width, int32_t height, int32_t* tileWidth, int32_t* tileHeight) {
  double h = width > 0 ? (double)height / width : 0.0;
  if (!(h >= 0.5)) h = 0.5;
  if (h > 2.0) h = 2.0;
  *tileWidth = h <= 1.0 ? KL_TILE_SIDE : (int32_t)(KL_TILE_SIDE / h);
  *tileHeight = h <= 1.0 ? (int32_t)(KL_TILE_SIDE * h) : KL_TILE_SIDE;
}

/* Whether klDravelRGB2 runs tiles of planes for these parameters, with the
 * working memory above; when it does not (the colour adjustment alone), it
 * makes the output's rows from the input's without them. */
static inline int klRunsTilePlanes(const klEffectParams* p) {
  const float curve = p->inverseSaturationBoost - 1.0f;
  return p->brightness > 0.99f || p->brightness < -0.99f || p->baseArea >= 1.0f || p->featureBoost > 0.01f ||
         p->detailsStrength > 0.01f || p->edgeStrength > 0.01f || curve > 0.0001f || curve < -0.0001f;
}

/* The older whole-buffer form: renders in place on `pixels` (KL_RGB8,
 * KL_RGB16, KL_ARGB8 or KL_ARGB16; sample 0 of the four-sample formats is
 * kept), taking its accumulators from allocProc when both callbacks are given
 * and reporting progress out of 1000. The effect parameters are those of
 * klDravelRGB2. Returns KL_DONE; KL_CANCELLED; -1 when an accumulator cannot
 * be had; -2 for another format; KL_ERR_PARAMS for a null buffer, a sampling
 * step below 1, a width or height below 2, a row step shorter than a row, an
 * unaligned 16-bit buffer, or an image whose accumulators (width x height x 4
 * bytes) exceed what allocProc's size can express; e - 1000 or KL_ERR_UNKNOWN
 * for a failure inside the engine. On every result but KL_DONE the buffer is
 * left as it was. */
KL_EXPORT int32_t klDravelRGB(void* pixels, klPixelFormat format, int32_t rowBytes, int32_t width, int32_t height,
                              int32_t scale, klAllocProc allocProc, klFreeProc freeProc,
                              klProgressProc progressProc, void* userData, int32_t colorSpace, float featureBoost,
                              float baseArea, float contrast, float brightness, float saturation,
                              float inverseSaturationBoost, float detailsStrength, float inverseDetailsBoost,
                              float detailsArea, float removeSmallArea, float removeWeakThreshold, int32_t edgeMode,
                              float edgeArea, float edgeStrength, int32_t reduceWeakLevel, float reduceSmallSize,
                              float fattenWidth);

/* Trace controls: bit 0 of `mask` writes a numbered log to
 * dir/kltrace_log.txt, bit 1 lets the engine dump images into dir; a null dir
 * keeps the folder (initially "/tmp/"). Both return 1 when bit 0 is set and
 * the log could be written, else 0. klSetupLib refuses a negative mask
 * (returns 0, changes nothing); setDebugTrace takes any mask. */
KL_EXPORT int32_t klSetupLib(int32_t mask, const char* dir);
KL_EXPORT int32_t setDebugTrace(int32_t mask, const char* dir);

#ifdef __cplusplus
}
#endif

#endif /* KLIDRAVEL20_H */
