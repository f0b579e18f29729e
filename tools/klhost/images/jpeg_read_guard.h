// What a JPEG decode may cost, and a watch on it through libjpeg's progress
// monitor, which the library calls before each row of blocks it takes in
// and each row it puts out.
//
// Every scan is decoded over all the blocks of its components however
// little data it carries, so the cost of a read is its block decodes summed
// over the scans. A sound file codes each coefficient bit once, which
// libjpeg checks for the refinements of lower bits but not for a scan from
// the top: a file that codes the same part of the image again and again (a
// few bytes a repeat, with arithmetic coding) would cost minutes though it
// is small, and is refused as damaged. A file that codes each bit once is
// bounded by the scans it may have, and within them by a budget of block
// decodes that a photograph at the most an ordinary camera takes fits in;
// past either it is refused as beyond klhost's limits, not as damaged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <jpeglib.h>

#include "tools/klhost/images/jpeg_scan_data.h"

namespace klhost {

// More scans than this are refused, as libjpeg-turbo's TurboJPEG API refuses
// them from files it is told not to trust (a sound progressive file has
// about ten, libjpeg's cjpeg writes at most 100).
constexpr int kMaxJpegScans = 500;

// A 50 Mpx photograph, 8688 x 5792 pixels as a 50 Mpx camera takes it: the
// 8 x 8 blocks of a component at full size.
constexpr uint64_t kJpegPhotoBlocks = uint64_t((8688 + 7) / 8) * ((5792 + 7) / 8);
// The most block decodes a file's scans may sum to: what 500 scans of such
// a photograph take at the most, each over a component at full size and
// 14 of them (every bit of the DC coefficients, all components in one scan)
// over two more. About 415 million: the photograph reads in about 9 s, the
// costliest file within it (arithmetic-coded DC scans read past their data
// as zeros, 5.9 MB) in about 80 s.
constexpr uint64_t kMaxJpegBlockDecodes = kJpegPhotoBlocks * (kMaxJpegScans + 2 * 14);

// A decode's scans one by one, held to the rules above.
class JpegScanLedger {
 public:
  // The next scan, over `components` (of the frame libjpeg read) with its
  // band and bits, of a progressive frame or a sequential one; false, with
  // the refusal said, when the decode must not go into it.
  bool add(bool progressive, const jpeg_component_info* const* components, int count, int Ss, int Se, int Ah,
           int Al);
  // Whether the scans so far coded every bit of every coefficient of the
  // frame's first `components` components: all the picture there is.
  bool codedWhole(int components) const;
  const std::string& refusal() const { return refusal_; }
  // Whether the refusal names damage, rather than a limit.
  bool refusedAsDamaged() const { return damaged_; }

 private:
  bool refuse(const std::string& why, bool damaged);

  uint64_t scans_ = 0;
  uint64_t blockDecodes_ = 0;
  // Per component, the coefficients a scan has coded from the top (a first
  // scan of them); refinements of their lower bits libjpeg checks itself.
  uint64_t coded_[MAX_COMPONENTS] = {};
  // Per component, the coefficients coded down to their lowest bit.
  uint64_t finished_[MAX_COMPONENTS] = {};
  bool damaged_ = false;
  std::string refusal_;
};

// The scans of the file whose frame libjpeg read into `cinfo` (after
// jpeg_read_header), by their headers, before any is decoded; false, with
// the refusal said in `ledger`, when one is refused. A header past the
// 500th, when `scans` kept it, is refused.
bool jpegScansAcceptable(const jpeg_decompress_struct& cinfo, const JpegScans& scans, JpegScanLedger& ledger);

// Whether a decode that met its file's end before the end marker has the
// whole picture: its scans coded every bit of every coefficient, and in
// Huffman coding, where libjpeg warns when a scan's data runs out. Data
// cut short in arithmetic coding decodes on as zeros, as a sound file's
// flat end does, without a sign: such a file is never whole.
bool jpegPictureWhole(const jpeg_decompress_struct& cinfo, const JpegScanLedger& ledger);

class JpegReadGuard {
 public:
  // Watches `cinfo` (after jpeg_create_decompress, which clears the hook;
  // the guard takes its client_data). `cancel`, when not empty, is asked at
  // every call; true ends the decode. Each scan is held to the ledger's
  // rules once its header is read, before its data is decoded: the file's
  // headers were checked before the decode began, and this holds the decode
  // to the same rules should libjpeg find others. The guard ends the decode
  // through the error manager's error_exit, which must not return;
  // cancelled() and ledger() then say why.
  void watch(jpeg_decompress_struct& cinfo, const std::function<bool()>* cancel);
  bool cancelled() const { return cancelled_; }
  const JpegScanLedger& ledger() const { return ledger_; }

 private:
  static void onProgress(j_common_ptr common);
  [[noreturn]] void stop(jpeg_decompress_struct& cinfo);

  jpeg_progress_mgr progress_{};
  const std::function<bool()>* cancel_ = nullptr;
  int scan_ = 0;
  JpegScanLedger ledger_;
  bool cancelled_ = false;
};

}  // namespace klhost
