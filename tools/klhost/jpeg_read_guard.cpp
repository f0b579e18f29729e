#include "tools/klhost/jpeg_read_guard.h"

#include <cstdlib>

namespace klhost {

namespace {

uint64_t blocksOf(const jpeg_component_info& component) {
  return uint64_t(component.width_in_blocks) * component.height_in_blocks;
}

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
  char why[112];
  if (scan_ > kMaxJpegScans) {
    std::snprintf(why, sizeof why, "more than %d scans (a sound file has about ten)", kMaxJpegScans);
    refuse(cinfo, why);
  }
  if (blocks_ == 0)
    for (int c = 0; c < cinfo.num_components; ++c) blocks_ += blocksOf(cinfo.comp_info[c]);
  // libjpeg refuses a band out of range and a sequential scan that is not
  // the whole block; a scan from the top (Ah 0) over coefficients coded
  // before, which it lets through, is refused here: no sound file repeats
  // one (libjpeg's encoder refuses such a script).
  const bool fromTheTop = cinfo.Ah == 0 && cinfo.Ss >= 0 && cinfo.Ss <= cinfo.Se && cinfo.Se <= 63;
  const uint64_t coefficients = fromTheTop ? band(cinfo.Ss, cinfo.Se) : 0;
  for (int i = 0; i < cinfo.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
    const jpeg_component_info& component = *cinfo.cur_comp_info[i];
    blocksDecoded_ += blocksOf(component);
    const int c = component.component_index;
    if (c < 0 || c >= MAX_COMPONENTS) continue;
    if (coded_[c] & coefficients) {
      std::snprintf(why, sizeof why, "scan %d codes again what an earlier scan coded", scan_);
      refuse(cinfo, why);
    }
    coded_[c] |= coefficients;
  }
  if (blocksDecoded_ > uint64_t(kMaxJpegPasses) * blocks_) {
    std::snprintf(why, sizeof why, "its scans decode the image more than %d times over (a sound file's about five)",
                  kMaxJpegPasses);
    refuse(cinfo, why);
  }
}

void JpegReadGuard::refuse(jpeg_decompress_struct& cinfo, const char* why) {
  refusal_ = why;
  stop(cinfo);
}

void JpegReadGuard::stop(jpeg_decompress_struct& cinfo) {
  (*cinfo.err->error_exit)(reinterpret_cast<j_common_ptr>(&cinfo));
  // error_exit does not return; should one, the decode still ends.
  std::abort();
}

}  // namespace klhost
