// What a JPEG read does with each warning libjpeg gives. A warning that
// loses no picture data (a header field libjpeg does without, bytes between
// two segments) lets the read go on; so does the end of a file that lacks
// only its end marker, once its picture turns out whole. One where the
// picture may come out other than its file means (data that ends early,
// corrupt image data, an inconsistent progression, colours that cannot be
// known) ends it with a refusal that says what is wrong in klhost's own
// words.
#pragma once

namespace klhost {

// Where the decode stands when libjpeg warns.
struct JpegWarningPlace {
  bool scansBegun = false;  // a scan's header has been read
  // The bytes libjpeg skipped to find a marker stand where a scan's image
  // data is, or follow it, rather than between two segments.
  bool inScanData = false;
  bool pastTheEnd = false;  // the file's end was met before
};

// What a warning does to the read: each rule of the table names one, which
// holds where the rule says (elsewhere the warning is refused).
enum class JpegWarningAction {
  GoOn,
  GoOnIfWhole,  // the read goes on, and keeps its picture only if it turns out whole
  Refuse,
};

struct JpegWarningAnswer {
  JpegWarningAction action;
  // What is wrong: where the warning is refused, or (GoOnIfWhole) where
  // the picture turns out not whole.
  const char* refusal;
  const char* note;  // GoOnIfWhole: what is said of a picture that is whole
};

// The answer to libjpeg's warning `code` (a JWRN_ message code) given at
// `place`. Codes the table does not list are refused with `libjpegText`,
// libjpeg's own words, less a leading "Warning: ". Past the file's end every
// refusal is the one of a file cut short: what goes wrong there comes of
// the bytes that are missing.
JpegWarningAnswer jpegWarningAnswer(int code, const JpegWarningPlace& place, const char* libjpegText);

// What a decode that fails past the file's end is refused with.
const char* jpegCutShortRefusal();

}  // namespace klhost
