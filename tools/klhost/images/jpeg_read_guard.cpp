#include "tools/klhost/images/jpeg_read_guard.h"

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

bool JpegScanLedger::add(bool progressive, const jpeg_component_info* const* components, int count, int Ss, int Se,
                         int Ah, int Al) {
  ++scans_;
  // A sequential frame's scans code whole blocks whatever their headers say
  // (libjpeg warns of other values, and klhost refuses them).
  if (!progressive) Ss = 0, Se = 63, Ah = 0, Al = 0;
  // libjpeg refuses a band out of range and a sequential scan that is not
  // the whole block; a scan from the top (Ah 0) over coefficients coded
  // before, which it lets through, is refused here: no sound file repeats
  // one (libjpeg's encoder refuses such a script).
  const uint64_t coefficients = Ss >= 0 && Ss <= Se && Se <= 63 ? band(Ss, Se) : 0;
  const uint64_t fromTheTop = Ah == 0 ? coefficients : 0;
  const uint64_t toTheLastBit = Al == 0 ? coefficients : 0;
  for (int i = 0; i < count && i < MAX_COMPS_IN_SCAN; ++i) {
    const jpeg_component_info& component = *components[i];
    blockDecodes_ += blocksOf(component);
    const int c = component.component_index;
    if (c < 0 || c >= MAX_COMPONENTS) continue;
    if (coded_[c] & fromTheTop)
      return refuse("scan " + std::to_string(scans_) + " codes again what an earlier scan coded", true);
    coded_[c] |= fromTheTop;
    finished_[c] |= toTheLastBit;
  }
  char why[160];
  if (scans_ > uint64_t(kMaxJpegScans)) {
    std::snprintf(why, sizeof why, "more than %d scans, the most klhost reads (a sound file has about ten)",
                  kMaxJpegScans);
    return refuse(why, false);
  }
  if (blockDecodes_ > kMaxJpegBlockDecodes) {
    std::snprintf(why, sizeof why,
                  "its scans decode more than %llu million blocks, the most klhost decodes (%d scans of a 50 Mpx "
                  "photograph)",
                  static_cast<unsigned long long>(kMaxJpegBlockDecodes / 1000000), kMaxJpegScans);
    return refuse(why, false);
  }
  return true;
}

bool JpegScanLedger::codedWhole(int components) const {
  for (int c = 0; c < components && c < MAX_COMPONENTS; ++c)
    if (finished_[c] != ~uint64_t(0)) return false;
  return components > 0;
}

bool JpegScanLedger::refuse(const std::string& why, bool damaged) {
  refusal_ = why;
  damaged_ = damaged;
  return false;
}

bool jpegScansAcceptable(const jpeg_decompress_struct& cinfo, const JpegScans& scans, JpegScanLedger& ledger) {
  for (const JpegScanHeader& h : scans.headers) {
    const jpeg_component_info* components[MAX_COMPS_IN_SCAN] = {};
    int count = 0;
    for (int i = 0; i < h.components; ++i)
      // libjpeg gives an identifier the first component that has it; one
      // the frame lacks it refuses itself.
      for (int c = 0; c < cinfo.num_components; ++c)
        if (cinfo.comp_info[c].component_id == h.ids[i]) {
          components[count++] = &cinfo.comp_info[c];
          break;
        }
    if (!ledger.add(cinfo.progressive_mode, components, count, h.Ss, h.Se, h.Ah, h.Al)) return false;
  }
  return true;
}

bool jpegPictureWhole(const jpeg_decompress_struct& cinfo, const JpegScanLedger& ledger) {
  return !cinfo.arith_code && ledger.codedWhole(cinfo.num_components);
}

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
  // Called first for a scan after its header is read, before its data. The
  // decode is stopped here, where nothing is left to destroy.
  if (cinfo.input_scan_number == guard->scan_) return;
  guard->scan_ = cinfo.input_scan_number;
  if (!guard->ledger_.add(cinfo.progressive_mode, cinfo.cur_comp_info, cinfo.comps_in_scan, cinfo.Ss, cinfo.Se,
                          cinfo.Ah, cinfo.Al))
    guard->stop(cinfo);
}

void JpegReadGuard::stop(jpeg_decompress_struct& cinfo) {
  (*cinfo.err->error_exit)(reinterpret_cast<j_common_ptr>(&cinfo));
  // error_exit does not return; should one, the decode still ends.
  std::abort();
}

}  // namespace klhost
