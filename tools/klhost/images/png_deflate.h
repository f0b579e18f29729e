// A PNG's image data (its IDAT chunks and the closing IEND) deflated on
// several threads. The rows are cut into strips of a fixed number of rows
// that depends only on the row size; each strip is filtered (Up on every
// row) and deflated on its own as raw deflate data ending on a byte
// boundary, and the strips follow each other behind one zlib header, with
// the Adler-32 of the whole filtered data combined from theirs; each strip
// fills one IDAT chunk. The file is therefore the same for any number of
// threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace klhost {

// Row y in PNG byte order (8-bit samples, 16-bit ones big-endian),
// `rowBytes` bytes: either a pointer into storage, or `scratch` (rowBytes
// bytes) filled with it. Called from several threads at once, each with its
// own scratch.
using PngRowSource = std::function<const uint8_t*(uint32_t y, uint8_t* scratch)>;

// Rows of one strip: enough for about 256 KB of filtered data, at least one.
uint32_t pngStripRows(size_t rowBytes);

// Appends the IDAT chunks and IEND of an image of `height` rows of
// `rowBytes` bytes to `out`. `threads` 0 means one per core; never more
// threads than strips, and one strip runs on the calling thread alone.
// Throws ImageError on any failure (zlib, an exception from `rows`) but
// memory, which stays std::bad_alloc for the caller to report with what it
// was doing; `out` then holds what it held before. `cancelled`, when not
// empty, is asked before each strip, from the thread that takes it: true
// ends the encode with EncodeCancelled.
void appendPngImageData(std::vector<uint8_t>& out, size_t rowBytes, uint32_t height, const PngRowSource& rows,
                        unsigned threads = 0, const std::function<bool()>& cancelled = {});

}  // namespace klhost
