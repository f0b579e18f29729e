// The engine's diagnostic trace: a numbered text log and PPM/PGM image dumps,
// both written into one trace folder and each switched by a bit of the mask.
//
// * Bit 0 (kTraceLog): records are appended to <dir>/kltrace_log.txt, the file
//   opened and closed again for every record.
// * Bit 1 (kTraceDumps): images are written as <dir>/img_NNNN.ppm (or .pgm).
// * One running counter numbers the records and the dump files alike.
// * The folder may be shared (the default is /tmp/): files are opened without
//   following a symbolic link and only when they are regular files, so a link
//   or a pipe planted there redirects or blocks nothing. A folder that is
//   missing or not writable makes the calls quietly return 0.
// * Every function may be called from several threads at once: each record
//   reaches the log in one piece and under a number of its own.
// * Nothing here throws except dumpPPM/dumpPGM, which raise KLE_DUMP_ALLOC
//   when their row buffer cannot be had.
#pragma once

#include <cstdint>

namespace kl {

constexpr int32_t kTraceLog = 1;
constexpr int32_t kTraceDumps = 2;

// Sets the mask and, when dir is not null, the folder (a trailing slash is
// allowed; "/tmp/" gives the log /tmp//kltrace_log.txt). With bit 0 set it
// logs the log's path and the mask as two records; returns 1 when the second
// one was written, else 0.
int32_t setTrace(int32_t mask, const char* dir);

// Append one record when bit 0 is set; 1 when written, 0 when the bit is clear
// or the log cannot be written (the counter then does not advance). A null
// message or text is logged as "(null)".
//   traceString: "<<<<N: message\n -- text \n>>>>\n"
//   traceInt:    "<<<<N: message value \n>>>>\n"  (decimal)
//   traceHex:    "<<<<N: message hex \n>>>>\n"    (the value as 32-bit unsigned, lower case)
int32_t traceString(const char* message, const char* text);
int32_t traceInt(const char* message, int32_t value);
int32_t traceHex(const char* message, int32_t value);

// The current mask; callers test it before formatting costly trace texts.
int32_t getTraceMask();

// When bit 1 is set, writes an RGB picture as <dir>/img_NNNN.ppm (the counter
// advances even when the file cannot be created). depth 1: 8-bit samples,
// pixelStep in bytes; depth 2: 16-bit samples, pixelStep in samples, each
// written as sample >> 7, and 255 from the host's white 32768 up. rowBytes is
// always in bytes. swap != 0 writes the three samples of a pixel in reverse
// order. Returns 1 when the whole file was written; 0 when bit 1 is clear, the
// file cannot be created or written, the picture is refused (negative size,
// null pixels), or depth is neither 1 nor 2 (the file then holds its header
// lines only, which callers use on purpose).
int32_t dumpPPM(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t pixelStep,
                int32_t swap, int32_t depth);

// The grey counterpart, <dir>/img_NNNN.pgm: depth 1 writes the bytes as they
// are, any other depth reads 16-bit samples mapped as in dumpPPM.
int32_t dumpPGM(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t pixelStep,
                int32_t depth);

// The trace part of the engine library's start-up: tracing off, folder and
// counter as they are.
void startTrace();

}  // namespace kl
