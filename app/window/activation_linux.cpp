// Wayland: the compositor lets a window come forward only with a token of
// the launcher's; the toolkit's Wayland plug-in takes it from
// XDG_ACTIVATION_TOKEN when the window next asks to be activated. X11:
// the window manager reads the startup id (and its time) from the window,
// and the launcher ends its busy cursor on the startup notification's
// "remove" message, which the toolkit sends only for its own start.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/window/activation.h"

namespace tessavin::app {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return found;
}

// A value of a startup-notification message: blanks, quotes and
// backslashes escaped.
std::string escaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == ' ' || c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The message in pieces of 20 bytes, its terminating NUL included, to the
// root window, as the startup-notification protocol sends it.
void sendStartupMessage(xcb_connection_t* connection, xcb_window_t root, xcb_window_t from,
                        const std::string& message) {
  const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
  const std::string bytes = message + '\0';
  for (std::size_t sent = 0; sent < bytes.size(); sent += 20) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = from;
    event.type = sent == 0 ? begin : more;
    std::memcpy(event.data.data8, bytes.data() + sent,
                std::min<std::size_t>(20, bytes.size() - sent));
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                   reinterpret_cast<const char*>(&event));
  }
}

}  // namespace

void useActivation(QWidget& window, const Activation& activation) {
  if (!activation.token.empty() &&
      QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activation.token));

  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (activation.startupId.empty() || x11 == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_STARTUP_ID"),
                      atom(connection, "UTF8_STRING"), 8,
                      static_cast<uint32_t>(activation.startupId.size()),
                      activation.startupId.data());
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  sendStartupMessage(connection, screen->root, id, "remove: ID=" + escaped(activation.startupId));
  xcb_flush(connection);
}

}  // namespace tessavin::app
