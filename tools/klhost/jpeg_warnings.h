// What a JPEG read does with each warning libjpeg gives. A warning that
// loses no picture data (a header field libjpeg does without, bytes between
// the header's segments) lets the read go on; one where the picture may
// come out other than its file means (data that ends early, corrupt image
// data, an inconsistent progression, colours that cannot be known) ends it
// with a refusal that says what is wrong in klhost's own words.
#pragma once

namespace klhost {

// The refusal for libjpeg's warning `code` (a JWRN_ message code), given
// while the decode was before (`scansBegun` 0) or in its scans; null when
// the read goes on. Codes the table does not list are refused with
// `libjpegText`, libjpeg's own words, less a leading "Warning: ".
const char* jpegWarningRefusal(int code, int scansBegun, const char* libjpegText);

}  // namespace klhost
