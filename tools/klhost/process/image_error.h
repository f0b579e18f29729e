// The error klhost's file layers throw: image files, output files and the
// PNG deflater. Its message names the file and what is wrong.
#pragma once

#include <stdexcept>

namespace klhost {

struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A read ended because its caller asked it to stop (a Ctrl-C).
struct ReadCancelled : ImageError {
  using ImageError::ImageError;
};

// The same for an encode.
struct EncodeCancelled : ImageError {
  using ImageError::ImageError;
};

}  // namespace klhost
