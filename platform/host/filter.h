// The photo host's filter interface as this system uses it: selectors, the
// filter record, handles, scripting descriptors, progress and abort, the
// buffer suite, the display procedure and the error model.
//
// Conventions, stated once:
// * A plug-in has one entry point (PluginEntry). The host calls it with a
//   selector, a parameter record, the address of one pointer-sized data word
//   that the host keeps for the plug-in between calls, and the address of a
//   16-bit result. The plug-in reports failure only through *result and
//   leaves it untouched on success.
// * For kSelectorAbout the record is an AboutRecord, which is smaller than a
//   FilterRecord; for every other selector it is a FilterRecord.
// * Rectangles are 16-bit (top, left, bottom, right), bottom and right
//   exclusive; image sides are therefore at most 32767 pixels.
// * 16-bit samples use the host's range 0..32768.
// * Host procedures take no context argument: the host answers them for the
//   call that is running on the calling thread.
// * Four-character codes are 32-bit values with the first character in the
//   most significant byte.
#pragma once

#include <cstdint>

namespace host {

constexpr uint32_t fourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// ---- Results -------------------------------------------------------------

constexpr int16_t kNoErr = 0;
constexpr int16_t kReadErr = -19;                 // a descriptor could not be read
constexpr int16_t kParamErr = -50;                // a request the host cannot serve
constexpr int16_t kMemFullErr = -108;
constexpr int16_t kUserCanceledErr = -128;
constexpr int16_t kWrongTypeErr = -1703;          // a descriptor value asked for with the wrong type
constexpr int16_t kMissingParameterErr = -1715;   // no descriptor could be opened
constexpr int16_t kBadModeErr = -30101;           // the plug-in does not support the image mode
constexpr int16_t kReportErrorStringErr = -30904; // the error is the text in the record's errorString

// ---- Selectors and modes ---------------------------------------------------

enum Selector : int16_t {
  kSelectorAbout = 0,
  kSelectorParameters = 1,
  kSelectorPrepare = 2,
  kSelectorStart = 3,
  kSelectorContinue = 4,
  kSelectorFinish = 5,
};

enum ImageMode : int16_t {
  kModeBitmap = 0,
  kModeGrayScale = 1,
  kModeIndexedColor = 2,
  kModeRGBColor = 3,
  kModeCMYKColor = 4,
  kModeHSLColor = 5,
  kModeHSBColor = 6,
  kModeMultichannel = 7,
  kModeDuotone = 8,
  kModeLabColor = 9,
  kModeGray16 = 10,
  kModeRGB48 = 11,
  kModeLab48 = 12,
  kModeCMYK64 = 13,
  kModeDeepMultichannel = 14,
  kModeDuotone16 = 15,
};

// ---- Geometry ---------------------------------------------------------------

struct Rect16 {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

struct Point16 {
  int16_t v;
  int16_t h;
};

inline int32_t rectWidth(const Rect16& r) { return int32_t(r.right) - r.left; }
inline int32_t rectHeight(const Rect16& r) { return int32_t(r.bottom) - r.top; }
inline bool rectEmpty(const Rect16& r) { return rectWidth(r) <= 0 || rectHeight(r) <= 0; }

// 16.16 fixed point.
using Fixed = int32_t;
constexpr Fixed kFixedOne = 1 << 16;

// Largest image side the 16-bit rectangles can describe.
constexpr int32_t kMaxImageSide = 32767;

// ---- Handles --------------------------------------------------------------------

struct HandleRec;
using Handle = HandleRec*;

struct HandleProcs {
  int16_t version;
  int16_t numProcs;
  Handle (*newProc)(int32_t size);
  void (*disposeProc)(Handle h);
  int32_t (*getSizeProc)(Handle h);  // 0 for a handle the host does not know
  int16_t (*setSizeProc)(Handle h, int32_t newSize);
  char* (*lockProc)(Handle h, bool moveHigh);  // null for a handle the host does not know
  void (*unlockProc)(Handle h);
};

// ---- Scripting descriptors -----------------------------------------------------

using DescriptorKey = uint32_t;
using DescriptorType = uint32_t;

constexpr DescriptorType kTypeInteger = fourCC("long");
constexpr DescriptorType kTypeFloat = fourCC("doub");

struct ReadDescriptorRec;
using ReadToken = ReadDescriptorRec*;
struct WriteDescriptorRec;
using WriteToken = WriteDescriptorRec*;

struct ReadDescriptorProcs {
  int16_t version;
  int16_t numProcs;
  // keyArray: the keys the plug-in expects, zero-terminated. Null when the
  // descriptor cannot be read.
  ReadToken (*openReadDescriptorProc)(Handle descriptor, const DescriptorKey* keyArray);
  // Ends reading and frees the token; returns the first error met while reading.
  int16_t (*closeReadDescriptorProc)(ReadToken token);
  // Steps to the next key; false when there is none.
  bool (*getKeyProc)(ReadToken token, DescriptorKey* key, DescriptorType* type, int32_t* flags);
  int16_t (*getIntegerProc)(ReadToken token, int32_t* value);
  int16_t (*getFloatProc)(ReadToken token, double* value);
};

struct WriteDescriptorProcs {
  int16_t version;
  int16_t numProcs;
  WriteToken (*openWriteDescriptorProc)();
  // Frees the token and turns what was put into a new descriptor handle,
  // which then belongs to whoever holds the record's descriptor field.
  int16_t (*closeWriteDescriptorProc)(WriteToken token, Handle* newDescriptor);
  int16_t (*putIntegerProc)(WriteToken token, DescriptorKey key, int32_t value);
  int16_t (*putFloatProc)(WriteToken token, DescriptorKey key, const double* value);
};

// How a recorded script is replayed.
enum PlayInfo : int16_t {
  kPlayDialogDontDisplay = 0,
  kPlayDialogDisplay = 1,
  kPlayDialogSilent = 2,
};

struct DescriptorParameters {
  int16_t descriptorParametersVersion;
  int16_t playInfo;
  int16_t recordInfo;
  Handle descriptor;  // read at Start (the plug-in disposes it), written at Finish (the host takes it)
  WriteDescriptorProcs* writeDescriptorProcs;
  ReadDescriptorProcs* readDescriptorProcs;
};

// ---- Suites ---------------------------------------------------------------------

struct BasicSuite {
  // 0 and *suite set on success.
  int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  int32_t (*ReleaseSuite)(const char* name, int32_t version);
};

constexpr const char* kBufferSuiteName = "Photoshop Buffer Suite for Plug-ins";
constexpr int32_t kBufferSuiteVersion1 = 1;

struct BufferSuite1 {
  // A buffer of at least minimumSize bytes, or null. When requestedSize is not
  // null the host may give more, up to *requestedSize, and stores the size given.
  char* (*New)(uint32_t* requestedSize, uint32_t minimumSize);
  // Frees *buffer and sets it to null.
  void (*Dispose)(char** buffer);
  uint32_t (*GetSize)(char* buffer);
  uint32_t (*GetSpace)();
};

// ---- Display ----------------------------------------------------------------------

struct Rect32 {
  int32_t top;
  int32_t left;
  int32_t bottom;
  int32_t right;
};

// Interleaved 8-bit pixels to be shown by the host.
struct PixelMap {
  int32_t version;
  Rect32 bounds;
  int32_t imageMode;
  int32_t rowBytes;
  int32_t colBytes;
  int32_t planeBytes;
  const void* baseAddr;
};

// Draws the srcRect part of the map (the whole map when null) with its
// top-left at (dstRow, dstCol) of platformContext, which is the window
// layer's paint surface (host::PaintSurface) of the area being painted.
// Non-zero when the map cannot be shown.
using DisplayPixelsProc = int16_t (*)(const PixelMap* source, const Rect16* srcRect, int32_t dstRow, int32_t dstCol,
                                      void* platformContext);

// ---- Progress, abort, rectangles -----------------------------------------------------

using ProgressProc = void (*)(int32_t done, int32_t total);
using AbortProc = bool (*)();  // true: the user asked to stop
using AdvanceStateProc = int16_t (*)();

// Values of inputPadding / outputPadding.
constexpr int16_t kPaddingReplicateEdge = -1;
constexpr int16_t kPaddingNone = -2;              // pixels outside the image are left undefined
constexpr int16_t kPaddingErrorOutOfBounds = -3;  // a request reaching outside the image fails
// 0..255: pixels outside the image take this value

using Str255 = uint8_t[256];  // length byte, then up to 255 characters

struct FilterRecord {
  AbortProc abortProc;
  ProgressProc progressProc;

  Point16 imageSize;
  int16_t planes;
  Rect16 filterRect;  // the selection's bounds

  int32_t maxSpace;
  int32_t bufferSpace;  // set by the plug-in at Prepare

  // What the plug-in asks for; advanceState delivers inData and outData for
  // them. Planes lo..hi are interleaved in both buffers.
  Rect16 inRect;
  int16_t inLoPlane;
  int16_t inHiPlane;
  Rect16 outRect;
  int16_t outLoPlane;
  int16_t outHiPlane;

  const void* inData;
  int32_t inRowBytes;
  void* outData;
  int32_t outRowBytes;

  int16_t imageMode;
  int16_t depth;  // bits a sample: 8 or 16

  HandleProcs* handleProcs;
  AdvanceStateProc advanceState;

  bool supportsPadding;
  int16_t inputPadding;
  int16_t outputPadding;

  // With sampling support inRect is in coordinates of the image sampled
  // every inputRate pixels (16.16 fixed point).
  bool samplingSupport;
  Fixed inputRate;

  BasicSuite* sSPBasic;
  DescriptorParameters* descriptorParameters;
  Str255* errorString;  // the text reported with kReportErrorStringErr
  DisplayPixelsProc displayPixels;
  void* platformData;
  uint32_t hostSig;
};

// What the host passes with kSelectorAbout.
struct AboutRecord {
  int32_t reserved;
  void* platformData;
  BasicSuite* sSPBasic;
  void* plugInRef;
};

using PluginEntry = void (*)(int16_t selector, void* record, intptr_t* data, int16_t* result);

constexpr const char* kPluginEntryName = "PluginMain";

}  // namespace host
