// libpng's errors for klhost's PNG reader and writer: the message is kept
// where the error pointer given to libpng points, and the decode or encode
// jumps back to its setjmp. Warnings are not shown: what matters ends the
// read as an error.
#pragma once

#include <cstdio>

#include <png.h>

namespace klhost {

struct PngErrorText {
  char message[256] = "";
};

inline void pngError(png_structp png, png_const_charp msg) {
  auto* text = static_cast<PngErrorText*>(png_get_error_ptr(png));
  std::snprintf(text->message, sizeof text->message, "%s", msg ? msg : "unknown libpng error");
  png_longjmp(png, 1);
}

inline void pngWarning(png_structp, png_const_charp) {}

}  // namespace klhost
