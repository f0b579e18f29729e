// A command line klhost cannot run: its message says what is wrong, and
// klhost exits with the usage status.
#pragma once

#include <stdexcept>

namespace klhost {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace klhost
