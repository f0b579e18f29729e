#include "tools/klhost/images/jpeg_warnings.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace klhost {

namespace {

// Where a rule's action holds; elsewhere the warning is refused.
bool anywhere(const JpegWarningPlace&) { return true; }
bool betweenSegments(const JpegWarningPlace& place) { return !place.inScanData; }
// Before the scans nothing can be whole.
bool afterScansBegun(const JpegWarningPlace& place) { return place.scansBegun; }

struct WarningRule {
  int code;
  JpegWarningAction action;
  bool (*holds)(const JpegWarningPlace&);
  const char* refusal;  // what is wrong, where the warning is refused
  const char* note;     // GoOnIfWhole: what is said when the picture is whole
};

constexpr JpegWarningAction kGoOn = JpegWarningAction::GoOn, kGoOnIfWhole = JpegWarningAction::GoOnIfWhole,
                            kRefuse = JpegWarningAction::Refuse;

// Every warning libjpeg-turbo gives while it decompresses.
const WarningRule kRules[] = {
    // A revision the reader does not know: the fields it needs keep their meaning.
    {JWRN_JFIF_MAJOR, kGoOn, anywhere, nullptr, nullptr},
    // Bytes that are not a marker, skipped: between two segments (some
    // cameras and editors leave such) they stand in no scan's data and
    // nothing is lost; within or after a scan's image data they are either
    // data that decoded short (corrupt) or bytes after it, which cannot be
    // told apart there.
    {JWRN_EXTRANEOUS_DATA, kGoOn, betweenSegments, "its image data is corrupt or has stray bytes after it", nullptr},
    // The bytes ran out: the file is cut short, unless it lacks only its end
    // marker (some cameras and applications write such) and its picture is
    // whole, as libjpeg then reads it.
    {JWRN_JPEG_EOF, kGoOnIfWhole, afterScansBegun, "the file ends too early (truncated)",
     "the file lacks its end marker (EOI); its picture is whole and is read as it is"},
    {JWRN_HIT_MARKER, kRefuse, anywhere, "a scan's image data ends too early", nullptr},
    {JWRN_HUFF_BAD_CODE, kRefuse, anywhere, "its Huffman-coded image data is corrupt", nullptr},
    {JWRN_ARITH_BAD_CODE, kRefuse, anywhere, "its arithmetic-coded image data is corrupt", nullptr},
    {JWRN_MUST_RESYNC, kRefuse, anywhere, "its image data has a restart marker missing or out of order", nullptr},
    {JWRN_BOGUS_PROGRESSION, kRefuse, anywhere,
     "its scans code the coefficients' bits out of order (an inconsistent progression)", nullptr},
    // What such a scan means is not known; libjpeg would decode it as a sequential one.
    {JWRN_NOT_SEQUENTIAL, kRefuse, anywhere, "a scan of its sequential image has a progressive scan's parameters",
     nullptr},
    // The colours would be a guess (libjpeg takes YCbCr, or no profile).
    {JWRN_ADOBE_XFORM, kRefuse, anywhere, "its Adobe segment names an unknown colour transform", nullptr},
    {JWRN_BOGUS_ICC, kRefuse, anywhere, "its ICC profile's segments do not fit together", nullptr},
    // klhost asks for the image's rows only; should it ask for more, the read stops.
    {JWRN_TOO_MUCH_DATA, kRefuse, anywhere, "libjpeg was asked for rows past the last", nullptr},
};

const WarningRule* ruleFor(int code) {
  for (const WarningRule& rule : kRules)
    if (rule.code == code) return &rule;
  return nullptr;
}

JpegWarningAnswer answerBeforeTheEnd(int code, const JpegWarningPlace& place, const char* libjpegText) {
  const WarningRule* rule = ruleFor(code);
  if (!rule) {
    static const char kWarning[] = "Warning: ";
    const bool prefixed = std::strncmp(libjpegText, kWarning, sizeof kWarning - 1) == 0;
    return {kRefuse, prefixed ? libjpegText + sizeof kWarning - 1 : libjpegText, nullptr};
  }
  if (!rule->holds(place)) return {kRefuse, rule->refusal, nullptr};
  if (rule->action == kGoOn) return {kGoOn, nullptr, nullptr};
  return {rule->action, rule->refusal, rule->action == kGoOnIfWhole ? rule->note : nullptr};
}

}  // namespace

const char* jpegCutShortRefusal() { return ruleFor(JWRN_JPEG_EOF)->refusal; }

JpegWarningAnswer jpegWarningAnswer(int code, const JpegWarningPlace& place, const char* libjpegText) {
  JpegWarningAnswer answer = answerBeforeTheEnd(code, place, libjpegText);
  if (place.pastTheEnd && answer.action == JpegWarningAction::Refuse) answer.refusal = jpegCutShortRefusal();
  return answer;
}

}  // namespace klhost
