/*
 * Cuts fields out of ARGB and packed RGB frames into three YCbCr planes (or one luma plane), and
 * weaves kept and missing fields back into a frame. The ARGB cut maps every block column and row
 * through a BlockMap made by mapBlock, so each block pixel reads some frame pixel. The RGB cut
 * instead repeats its last extracted row and column. Both colour cuts gather RGB into scratch and
 * convert it into dest in one call. Weaving converts each field's window into scratch, or copies
 * it, and writes it to every other frame row, leaving ARGB's alpha byte alone.
 */
#include "cores/di_fields3.h"

#include <algorithm>
#include <cstddef>

#include "colour/ycbcr_8u.h"
#include "planes/plane_copy.h"

namespace vx {
namespace {

using Field3 = Plane3Buf<uint8_t>;

const uint8_t* pixelAt(const uint8_t* frame, int64_t rowBytes, int32_t x, int32_t y, int32_t bytesPerPixel) {
  return frame + rowBytes * y + static_cast<int64_t>(x) * bytesPerPixel;
}

// Source columns and rows of an ARGB field block: the copied span of the
// block and, around it, the nearest copied column or row (the frame's
// nearest column or row of the field's parity when nothing is copied).
struct BlockMap {
  int32_t xs, left, cols;    // block columns left .. left + cols - 1 <- frame columns xs ..
  int32_t first, top, rows;  // block rows top .. top + rows - 1 <- frame rows first + 2k
  int32_t frameWidth, frameHeight;

  // Example: x0 = -5 gives left 5 and xs 0, so block columns 0 .. 5 read frame column 0 and block
  // column 7 reads column 2. For a block right of the frame, cols is negative; the span clamp
  // gives xs and the frame clamp pulls it back to frameWidth - 1.
  int32_t column(int32_t i) const {
    const int32_t c = xs + std::clamp(i - left, 0, std::max(cols - 1, 0));
    return std::clamp(c, 0, frameWidth - 1);
  }
  // Rows past the bottom step back two at a time, keeping the field's parity: a first row of 501
  // with frameHeight 480 ends at 479. The last clamp handles frames too short for that, such as
  // one row with line offset 1, which gives row 0.
  int32_t row(int32_t j) const {
    int32_t r = first + 2 * std::clamp(j - top, 0, std::max(rows - 1, 0));
    while (r >= frameHeight && r - 2 >= 0) r -= 2;
    return std::clamp(r, 0, frameHeight - 1);
  }
};

BlockMap mapBlock(int32_t frameWidth, int32_t frameHeight, int32_t x0, int32_t y0, int32_t lineOffset, int32_t DW,
                  int32_t DH) {
  BlockMap m{};
  m.frameWidth = frameWidth;
  m.frameHeight = frameHeight;
  m.left = std::max(0, -x0);
  m.xs = std::max(x0, 0);
  m.cols = DW - m.left;
  if (static_cast<int64_t>(m.xs) + m.cols > frameWidth) m.cols = frameWidth - m.xs;
  int32_t ys;
  // Rows above the frame are dropped in field rows, with truncation: y0 = -6 and DH = 20 give top
  // 3 and 17 copied rows starting at frame row lineOffset.
  if (y0 < 0) {
    m.top = (-y0) / 2;
    m.rows = DH + y0 / 2;
    ys = 0;
  } else {
    m.top = 0;
    m.rows = DH;
    ys = y0;
  }
  // The last copied row is kept inside the frame, with the sum formed in 64 bits. Example:
  // frameHeight 480, y0 470, lineOffset 1 and DH 20 give (480 - 1 - 470 - 1)/2 + 1 = 5 rows, frame
  // rows 471 .. 479.
  if (static_cast<int64_t>(ys) + lineOffset + 2 * (static_cast<int64_t>(m.rows) - 1) >= frameHeight)
    m.rows = (frameHeight - lineOffset - ys - 1) / 2 + 1;
  m.first = ys + lineOffset;
  return m;
}

bool usableFrame(const uint8_t* frame, int32_t frameWidth, int32_t frameHeight, int32_t lineOffset) {
  return frame != nullptr && frameWidth > 0 && frameHeight > 0 && lineOffset >= 0 && lineOffset <= 2;
}

detail::ConstPlanes8 constWindow(const Field3& f, int32_t x, int32_t y) {
  return {{f.row(0, y) + x, f.row(1, y) + x, f.row(2, y) + x}, {f.step, f.step, f.step}};
}
detail::Planes8 window(Field3& f, int32_t x, int32_t y) {
  return {{f.row(0, y) + x, f.row(1, y) + x, f.row(2, y) + x}, {f.step, f.step, f.step}};
}

// scratch's window := the field's window converted to RGB, or copied.
void toRGB(const Field3& f, int32_t x, int32_t y, int32_t w, int32_t h, int convert, Field3& scratch) {
  if (convert != 0) {
    detail::ycbcrToRGB_8u(constWindow(f, x, y), window(scratch, x, y), makeRoiSize(w, h));
    return;
  }
  for (int k = 0; k < 3; ++k)
    for (int32_t j = 0; j < h; ++j) std::copy_n(f.row(k, y + j) + x, w, scratch.row(k, y + j) + x);
}

}  // namespace

void extractLumaFieldARGB_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight,
                             int32_t x0, int32_t y0, int32_t lineOffset, PlaneBuf<uint8_t>& dest) {
  if (!usableFrame(frame, frameWidth, frameHeight, lineOffset) || dest.empty() || !dest.holdsPixels()) return;
  const BlockMap m = mapBlock(frameWidth, frameHeight, x0, y0, lineOffset, dest.width, dest.height);
  for (int32_t j = 0; j < dest.height; ++j) {
    const int32_t r = m.row(j);
    uint8_t* d = dest.row(j);
    for (int32_t i = 0; i < dest.width; ++i) {
      const uint8_t* p = pixelAt(frame, rowBytes, m.column(i), r, 4);
      // Bytes 1 .. 3 are red, green and blue; byte 0 is not read.
      d[i] = detail::studioLuma(p[1], p[2], p[3]);
    }
  }
}

void extractFieldARGB3_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x0,
                          int32_t y0, int32_t lineOffset, Field3& dest, Field3& scratch) {
  if (!usableFrame(frame, frameWidth, frameHeight, lineOffset) || dest.empty() || !dest.holdsPixels()) return;
  detail::sizeLike(scratch, dest.width, dest.height);
  const BlockMap m = mapBlock(frameWidth, frameHeight, x0, y0, lineOffset, dest.width, dest.height);
  for (int32_t j = 0; j < dest.height; ++j) {
    const int32_t r = m.row(j);
    for (int32_t i = 0; i < dest.width; ++i) {
      const uint8_t* p = pixelAt(frame, rowBytes, m.column(i), r, 4);
      for (int k = 0; k < 3; ++k) scratch.at(k, i, j) = p[1 + k];
    }
  }
  detail::rgbToYCbCr_8u(constWindow(scratch, 0, 0), window(dest, 0, 0), makeRoiSize(dest.width, dest.height));
}

void weaveFieldsARGB3_8u(const Field3& kept, const Field3& missing, int32_t sx, int32_t sy, uint8_t* out,
                         int32_t outRowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y,
                         int32_t bw, int32_t bh, int32_t parity, int convert, Field3& scratch) {
  if (out == nullptr || frameWidth <= 0 || frameHeight <= 0 || parity < 0 || parity > 1 || bw <= 0 || bh <= 0 ||
      sx < 0 || sy < 0 || !kept.holdsPixels() || !missing.holdsPixels())
    return;
  // Example: frameHeight 480, y 460, bh 20 and parity 0 give 460 + 20 - 1 > 478, so rowsK = 17/2 +
  // 1 = 9 and kept fills rows 460 .. 476. rowsM stays 9 because 478 is not > 478, so missing fills
  // rows 461 .. 477. Rows 478 and 479 keep what they held.
  int32_t rowsK = bh / 2;
  if (static_cast<int64_t>(y) + 2 * static_cast<int64_t>(rowsK) + parity - 1 > frameHeight - 2)
    rowsK = (frameHeight - y - parity - 3) / 2 + 1;
  int32_t rowsM = rowsK;
  if (static_cast<int64_t>(y) + 2 * static_cast<int64_t>(rowsK) + parity > frameHeight - 2)
    rowsM = (frameHeight - y - parity - 3) / 2 + 1;

  auto weave = [&](const Field3& f, int32_t rows, int32_t firstRow) {
    // The window is clipped to the field from (sx, sy). scratch is sized to the whole field so the
    // window keeps its own coordinates there, and only the window is converted.
    const int32_t w = std::max(0, std::min(bw, f.width - sx));
    const int32_t h = std::max(0, std::min(rows, f.height - sy));
    if (w == 0 || h == 0) return;
    detail::sizeLike(scratch, f.width, f.height);
    toRGB(f, sx, sy, w, h, convert, scratch);
    for (int32_t k = 0; k < h; ++k) {
      const int64_t fy = int64_t(firstRow) + 2 * int64_t(k);
      if (fy < 0 || fy >= frameHeight) continue;
      for (int32_t i = 0; i < w; ++i) {
        const int64_t fx = int64_t(x) + i;
        if (fx < 0 || fx >= frameWidth) continue;
        uint8_t* p = out + int64_t(outRowBytes) * fy + fx * 4;
        for (int c = 0; c < 3; ++c) p[1 + c] = scratch.at(c, sx + i, sy + k);
      }
    }
  };
  // kept goes to the rows of the given parity and missing to the row just below each of them.
  weave(kept, rowsK, y + parity);
  weave(missing, rowsM, y + parity + 1);
}

void extractFieldRGB3_8u(const uint8_t* frame, int32_t width, int32_t height, int32_t lineOffset, Field3& dest,
                         Field3& scratch) {
  if (!usableFrame(frame, width, height, lineOffset) || dest.empty() || !dest.holdsPixels()) return;
  detail::sizeLike(scratch, dest.width, dest.height);
  const int64_t rowBytes = 3 * int64_t(width);
  // lastRow starts inside the frame, so an offset at or past the bottom reads the last frame row
  // (height 2, offset 2 reads row 1 throughout). With height 5 and offset 1, the rows read are 1,
  // 3, 3, 3.
  int32_t lastRow = std::min(lineOffset, height - 1);
  for (int32_t k = 0; k < dest.height; ++k) {
    const int64_t r = int64_t(lineOffset) + 2 * int64_t(k);
    if (r < height) lastRow = static_cast<int32_t>(r);
    for (int32_t i = 0; i < dest.width; ++i) {
      const uint8_t* p = pixelAt(frame, rowBytes, std::min(i, width - 1), lastRow, 3);
      for (int c = 0; c < 3; ++c) scratch.at(c, i, k) = p[c];
    }
  }
  detail::rgbToYCbCr_8u(constWindow(scratch, 0, 0), window(dest, 0, 0), makeRoiSize(dest.width, dest.height));
}

void weaveFieldsRGB3_8u(const Field3& kept, const Field3& missing, uint8_t* frame, int32_t width, int32_t height,
                        int32_t parity, int convert, Field3& scratch) {
  if (frame == nullptr || width <= 0 || height <= 0 || parity < 0 || parity > 1) return;
  const int64_t rowBytes = 3 * int64_t(width);
  auto weave = [&](const Field3& f, int32_t firstRow) {
    if (f.empty() || !f.holdsPixels()) return;
    detail::sizeLike(scratch, f.width, f.height);
    toRGB(f, 0, 0, f.width, f.height, convert, scratch);
    const int32_t w = std::min(f.width, width);
    for (int32_t k = 0; k < f.height; ++k) {
      const int64_t r = int64_t(firstRow) + 2 * int64_t(k);
      // Frame rows rise with k, so the first row past the bottom ends the field.
      if (r >= height) break;
      uint8_t* p = frame + rowBytes * r;
      for (int32_t i = 0; i < w; ++i)
        for (int c = 0; c < 3; ++c) p[3 * i + c] = scratch.at(c, i, k);
    }
  };
  weave(kept, parity);
  weave(missing, parity + 1);
}

}  // namespace vx
