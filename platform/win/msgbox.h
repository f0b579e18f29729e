// Message boxes. Where there is no window system (the host stand-in, the
// tests) a box prints its caption and text on standard error and answers at
// once; a handler installed by the window layer can show real boxes. Every
// box is kept in a history that tests read.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win {

enum : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNo = 0x4,
  kMbButtonsMask = 0xF,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};

enum : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdYes = 6,
  kIdNo = 7,
};

struct MessageBoxCall {
  std::string caption;
  std::string text;
  unsigned type;
  int answer;
};

// Shows (or prints) a box and returns the button chosen. Without a handler:
// OK for OK boxes and OK/Cancel boxes, No for Yes/No questions; and where
// the program that loaded this module exports kHostMessageBoxSymbol, the
// box goes to it instead of being printed.
int messageBox(const std::string& text, const std::string& caption, unsigned type = kMbOk);

// The C function a host program may export to take the boxes of the
// modules it loads where no window shows them: it answers as printing does.
using HostMessageBox = int (*)(const char* text, const char* caption, unsigned type);
constexpr char kHostMessageBoxSymbol[] = "klHostMessageBox";

// What a box does where there is no window: prints caption and text on
// standard error and answers at once (see messageBox). A handler that shows
// real boxes falls back on it while no window is open.
int printMessageBox(const std::string& text, const std::string& caption, unsigned type);

// Replaces how boxes are answered (null restores printing); returns the old one.
using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, unsigned type)>;
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

std::vector<MessageBoxCall> messageBoxHistory();
void clearMessageBoxHistory();

// Text for a debugger; written to standard error only when KL_DEBUG_OUTPUT is set.
void outputDebugString(const std::string& text);

}  // namespace win
