// Asking an X11 window manager for a window's frame before the window maps.
#include "platform/ui/frame_extents.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if QT_CONFIG(xcb) && defined(KL_UI_XCB)
#include <xcb/xcb.h>
#endif

namespace ui {

std::optional<QMargins> marginsOfFrameExtents(const uint32_t* values, size_t count, double pixelRatio) {
  if (!values || count != 4 || !(pixelRatio > 0)) return std::nullopt;
  for (size_t i = 0; i < count; ++i)
    if (values[i] > kMaxFrameExtent) return std::nullopt;
  // Qt scales its margins by the ratio's inverse, each side rounded.
  const double inverse = 1.0 / pixelRatio;
  const auto logical = [inverse](uint32_t v) { return qRound(double(v) * inverse); };
  return QMargins(logical(values[0]), logical(values[2]), logical(values[1]), logical(values[3]));
}

std::vector<Rect> areasInsideFrame(std::vector<Rect> areas, const QMargins& frame) {
  for (Rect& a : areas) {
    a.left += frame.left(), a.top += frame.top();
    a.right -= frame.right(), a.bottom -= frame.bottom();
  }
  return areas;
}

#if QT_CONFIG(xcb) && defined(KL_UI_XCB)

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property of that type; empty when it has
// none (or one of another type).
std::vector<uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
  const Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr));
  if (!r || r->format != 32 || r->type != type) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
  return std::vector<uint32_t>(data, data + xcb_get_property_value_length(r.get()) / 4);
}

void setProperty32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                   const std::vector<uint32_t>& values) {
  if (values.empty())
    xcb_delete_property(c, window, name);
  else
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, name, type, 32, uint32_t(values.size()), values.data());
}

}  // namespace

std::optional<QMargins> frameExtentsBeforeMapping(QWidget* window, bool maximised) {
  if (!window || !window->isWindow() || window->isVisible()) return std::nullopt;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return std::nullopt;
  const auto w = xcb_window_t(window->winId());
  const Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED || !geometry) return std::nullopt;
  const xcb_window_t root = geometry->root;
  const xcb_atom_t request = atomNamed(c, "_NET_REQUEST_FRAME_EXTENTS");
  const std::vector<uint32_t> supported = property32(c, root, atomNamed(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
  if (request == XCB_ATOM_NONE || std::find(supported.begin(), supported.end(), request) == supported.end())
    return std::nullopt;

  // The manager draws the frame for the state the window asks for as it
  // maps: a maximised one is asked about with that state set for the
  // moment, then the window's own state is put back.
  const xcb_atom_t state = atomNamed(c, "_NET_WM_STATE");
  const std::vector<uint32_t> ownState = property32(c, w, state, XCB_ATOM_ATOM);
  if (maximised) {
    std::vector<uint32_t> asked = ownState;
    asked.push_back(atomNamed(c, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    asked.push_back(atomNamed(c, "_NET_WM_STATE_MAXIMIZED_VERT"));
    setProperty32(c, w, state, XCB_ATOM_ATOM, asked);
  }
  // The answer is the property set anew: an earlier one is cleared first.
  const xcb_atom_t extents = atomNamed(c, "_NET_FRAME_EXTENTS");
  xcb_delete_property(c, w, extents);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = w;
  event.type = request;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);

  // The manager counts the screen's pixels, the window's geometry Qt's logical ones.
  const QWindow* native = window->windowHandle();
  const double ratio = native ? native->devicePixelRatio() : 1.0;
  std::optional<QMargins> told;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  for (;;) {
    const std::vector<uint32_t> values = property32(c, w, extents, XCB_ATOM_CARDINAL);
    if (!values.empty()) {
      told = marginsOfFrameExtents(values.data(), values.size(), ratio);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (maximised) setProperty32(c, w, state, XCB_ATOM_ATOM, ownState);
  xcb_flush(c);
  return told;
}

#else

std::optional<QMargins> frameExtentsBeforeMapping(QWidget*, bool) { return std::nullopt; }

#endif

}  // namespace ui
