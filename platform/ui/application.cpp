#include "platform/ui/application.h"

#include <dlfcn.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/ui/detail.h"
#include "platform/ui/pool_threads.h"
#include "platform/ui/ui.h"

namespace ui {

namespace {

// Qt keeps references to these for the application's whole life.
int gArgc = 1;
char gProgramName[] = "kldravel2";
char* gArgv[] = {gProgramName, nullptr};

// The object made here (never destroyed; reachable for leak checkers).
QApplication* gMadeHere = nullptr;
bool gSetUp = false;

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Qt ends the process when its platform cannot start; refuse before that
// where it is plain that no window system is there.
void checkDisplay() {
  if (envSet("QT_QPA_PLATFORM") || envSet("DISPLAY") || envSet("WAYLAND_DISPLAY")) return;
  throw UiError(
      "Cannot show the dialog: no display (neither DISPLAY nor WAYLAND_DISPLAY is set; "
      "QT_QPA_PLATFORM=offscreen runs it without a screen)");
}

void pin(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return;
  // The handle is kept on purpose: the module stays for the rest of the process.
  (void)dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Qt's libraries keep what they allocate in their own globals for the life
// of the process; unloading them with a plug-in that brought them would
// leave that memory unreachable and their exit handlers dangling. They stay
// from the moment a module holding this layer is loaded (found through one
// of their functions, not by name).
struct PinQtLibraries {
  PinQtLibraries() {
    pin(reinterpret_cast<const void*>(&qVersion));
    pin(reinterpret_cast<const void*>(&QGuiApplication::primaryScreen));
    pin(reinterpret_cast<const void*>(&QApplication::activeModalWidget));
  }
} gPinQtLibraries;

void pinThisModule() { pin(reinterpret_cast<const void*>(&ensureApplication)); }

}  // namespace

void ensureApplication() {
  QCoreApplication* existing = QCoreApplication::instance();
  if (gSetUp) {
    if (existing && existing->thread() != QThread::currentThread())
      throw UiError("Cannot show the dialog: windows belong to another thread of the host");
    return;
  }
  if (existing) {
    if (!qobject_cast<QApplication*>(existing))
      throw UiError("Cannot show the dialog: the host's application object cannot show widgets");
    if (existing->thread() != QThread::currentThread())
      throw UiError("Cannot show the dialog: windows belong to another thread of the host");
  } else {
    checkDisplay();
    // Qt takes the environment's locale for the C library as well; the host
    // keeps its own (numbers are printed and read with '.' everywhere here).
    const char* locale = std::setlocale(LC_ALL, nullptr);
    const std::string hostLocale = locale ? locale : "C";
    gMadeHere = new QApplication(gArgc, gArgv);
    std::setlocale(LC_ALL, hostLocale.c_str());
  }
  pinThisModule();
  // Only in a process whose application object is ours: a host's pool and
  // its threads are the host's business.
  if (gMadeHere) detail::keepPoolThreads();
  detail::installMessageBoxes();
  detail::installKeyRouter();
  gSetUp = true;
}

std::vector<Rect> screenAreas() {
  std::vector<Rect> out;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
  QScreen* primary = QGuiApplication::primaryScreen();
  auto add = [&out](QScreen* s) {
    const QRect r = s->availableGeometry();
    out.push_back(Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  };
  if (primary) add(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) add(s);
  return out;
}

bool applicationExists() { return QCoreApplication::instance() != nullptr; }

void processEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace ui
