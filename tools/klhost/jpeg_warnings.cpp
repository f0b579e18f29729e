#include "tools/klhost/jpeg_warnings.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace klhost {

namespace {

enum class Verdict { Read, ReadBeforeTheScans, Refuse };

struct WarningRule {
  int code;
  Verdict verdict;
  const char* refusal;  // what is wrong, where the warning is refused
};

// Every warning libjpeg-turbo gives while it decompresses.
const WarningRule kRules[] = {
    // A revision the reader does not know: the fields it needs keep their meaning.
    {JWRN_JFIF_MAJOR, Verdict::Read, nullptr},
    // Bytes that are not a marker, skipped: between header segments (some
    // cameras and editors leave such) nothing is lost; after a scan began,
    // they stand where its image data should have ended.
    {JWRN_EXTRANEOUS_DATA, Verdict::ReadBeforeTheScans, "stray bytes follow a scan's image data"},
    {JWRN_JPEG_EOF, Verdict::Refuse, "the file ends too early (truncated)"},
    {JWRN_HIT_MARKER, Verdict::Refuse, "a scan's image data ends too early"},
    {JWRN_HUFF_BAD_CODE, Verdict::Refuse, "its Huffman-coded image data is corrupt"},
    {JWRN_ARITH_BAD_CODE, Verdict::Refuse, "its arithmetic-coded image data is corrupt"},
    {JWRN_MUST_RESYNC, Verdict::Refuse, "its image data has a restart marker missing or out of order"},
    {JWRN_BOGUS_PROGRESSION, Verdict::Refuse,
     "its scans code the coefficients' bits out of order (an inconsistent progression)"},
    // What such a scan means is not known; libjpeg would decode it as a sequential one.
    {JWRN_NOT_SEQUENTIAL, Verdict::Refuse, "a scan of its sequential image has a progressive scan's parameters"},
    // The colours would be a guess (libjpeg takes YCbCr, or no profile).
    {JWRN_ADOBE_XFORM, Verdict::Refuse, "its Adobe segment names an unknown colour transform"},
    {JWRN_BOGUS_ICC, Verdict::Refuse, "its ICC profile's segments do not fit together"},
    // klhost asks for the image's rows only; should it ask for more, the read stops.
    {JWRN_TOO_MUCH_DATA, Verdict::Refuse, "libjpeg was asked for rows past the last"},
};

}  // namespace

const char* jpegWarningRefusal(int code, int scansBegun, const char* libjpegText) {
  for (const WarningRule& rule : kRules) {
    if (rule.code != code) continue;
    if (rule.verdict == Verdict::Read || (rule.verdict == Verdict::ReadBeforeTheScans && scansBegun == 0))
      return nullptr;
    return rule.refusal;
  }
  static const char kWarning[] = "Warning: ";
  return std::strncmp(libjpegText, kWarning, sizeof kWarning - 1) == 0 ? libjpegText + sizeof kWarning - 1
                                                                          : libjpegText;
}

}  // namespace klhost
