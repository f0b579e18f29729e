// libjpeg's fatal errors for klhost's JPEG reader and writer: the message
// is kept and the decode or encode jumps back to its setjmp.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace klhost {

// Set as cinfo->err; `mgr` comes first, so libjpeg's pointer is this record's.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

inline void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

}  // namespace klhost
