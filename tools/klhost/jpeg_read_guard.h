// A watch on a JPEG decode through libjpeg's progress monitor, which the
// library calls before each row of blocks it takes in and each row it puts
// out: it ends the decode when asked to cancel, and refuses, before its data
// is decoded, a scan no sound file has: one that codes again what an earlier
// scan coded, one past the 500th, one that takes the passes over the image's
// blocks past 64. Every scan is decoded over all the blocks of its
// components, so a file that codes the same part of the image again and
// again (a few bytes a repeat, with arithmetic coding) would cost minutes
// though it is small; a sound file codes each coefficient bit once, in about
// ten scans.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <jpeglib.h>

namespace klhost {

// More scans than this are refused, as libjpeg-turbo's TurboJPEG API refuses
// them from files it is told not to trust.
constexpr int kMaxJpegScans = 500;
// Scans that together pass over all the image's blocks more often than this
// are refused: a sound file's make about five passes (each component in
// four to six scans), and a pass costs about the same however little data
// its scan carries.
constexpr int kMaxJpegPasses = 64;

class JpegReadGuard {
 public:
  // Watches `cinfo` (after jpeg_create_decompress, which clears the hook;
  // the guard takes its client_data). `cancel`, when not empty, is asked at
  // every call; true ends the decode. The guard ends it through the error
  // manager's error_exit, which must not return; cancelled() and refusal()
  // then say why.
  void watch(jpeg_decompress_struct& cinfo, const std::function<bool()>* cancel);
  bool cancelled() const { return cancelled_; }
  const std::string& refusal() const { return refusal_; }

 private:
  static void onProgress(j_common_ptr common);
  void checkScan(jpeg_decompress_struct& cinfo);
  [[noreturn]] void refuse(jpeg_decompress_struct& cinfo, const char* why);
  [[noreturn]] void stop(jpeg_decompress_struct& cinfo);

  jpeg_progress_mgr progress_{};
  const std::function<bool()>* cancel_ = nullptr;
  int scan_ = 0;
  uint64_t blocks_ = 0;         // of all components
  uint64_t blocksDecoded_ = 0;  // by the scans so far, the current one too
  // Per component, the coefficients a scan has coded from the top (a first
  // scan of them); refinements of their lower bits libjpeg checks itself.
  uint64_t coded_[MAX_COMPONENTS] = {};
  bool cancelled_ = false;
  std::string refusal_;
};

}  // namespace klhost
