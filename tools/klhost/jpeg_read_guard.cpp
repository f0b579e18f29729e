#include "tools/klhost/jpeg_read_guard.h"

#include <cstdlib>

namespace klhost {

namespace {

// Coefficients Ss to Se of a block, as bits 0 to 63.
uint64_t band(int Ss, int Se) {
  const int width = Se - Ss + 1;
  return (width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1) << Ss;
}

}  // namespace

void JpegReadGuard::watch(jpeg_decompress_struct& cinfo, const std::function<bool()>* cancel) {
  cancel_ = cancel && *cancel ? cancel : nullptr;
  progress_.progress_monitor = &onProgress;
  cinfo.progress = &progress_;
  cinfo.client_data = this;
}

void JpegReadGuard::onProgress(j_common_ptr common) {
  auto& cinfo = *reinterpret_cast<j_decompress_ptr>(common);
  auto* guard = static_cast<JpegReadGuard*>(cinfo.client_data);
  if (guard->cancel_ && (*guard->cancel_)()) {
    guard->cancelled_ = true;
    guard->stop(cinfo);
  }
  // Called first for a scan after its header is read, before its data.
  if (cinfo.input_scan_number != guard->scan_) guard->checkScan(cinfo);
}

void JpegReadGuard::checkScan(jpeg_decompress_struct& cinfo) {
  scan_ = cinfo.input_scan_number;
  char why[96];
  if (scan_ > kMaxJpegScans) {
    std::snprintf(why, sizeof why, "more than %d scans (a sound file has about ten)", kMaxJpegScans);
    refusal_ = why;
    stop(cinfo);
  }
  // libjpeg refuses a band out of range and a sequential scan that is not
  // the whole block; a scan from the top (Ah 0) over coefficients coded
  // before, which it lets through, is refused here: no sound file repeats
  // one (libjpeg's encoder refuses such a script).
  if (cinfo.Ah != 0 || cinfo.Ss < 0 || cinfo.Ss > cinfo.Se || cinfo.Se > 63) return;
  const uint64_t coefficients = band(cinfo.Ss, cinfo.Se);
  for (int i = 0; i < cinfo.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
    const int c = cinfo.cur_comp_info[i]->component_index;
    if (c < 0 || c >= MAX_COMPONENTS) continue;
    if (coded_[c] & coefficients) {
      std::snprintf(why, sizeof why, "scan %d codes again what an earlier scan coded", scan_);
      refusal_ = why;
      stop(cinfo);
    }
    coded_[c] |= coefficients;
  }
}

void JpegReadGuard::stop(jpeg_decompress_struct& cinfo) {
  (*cinfo.err->error_exit)(reinterpret_cast<j_common_ptr>(&cinfo));
  // error_exit does not return; should one, the decode still ends.
  std::abort();
}

}  // namespace klhost
