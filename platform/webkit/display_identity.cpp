#include "webkit/display_identity.hpp"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <memory>

#include "webkit/single_instance.hpp"

namespace tessora {

namespace {

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// The probe's requests on the second connection may name a window that server does not have; the
// error that answers them is expected, and must not reach GDK's handler, which knows nothing of
// that connection.
int ignore_error(Display* /*display*/, XErrorEvent* /*error*/) {
  return 0;
}

// Whether `other` is a connection to the server that `ours` is connected to.
bool same_server(Display* ours, Display* other) {
  const Window mark_window =
      XCreateSimpleWindow(ours, DefaultRootWindow(ours), 0, 0, 1, 1, 0, 0, 0);
  const std::string mark = std::to_string(::getpid()) + "-" + std::to_string(g_random_int()) + "-" +
                           std::to_string(g_random_int());
  const Atom atom = XInternAtom(ours, "_TESSORA_DISPLAY_MARK", False);
  XChangeProperty(ours, mark_window, atom, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(mark.data()),
                  static_cast<int>(mark.size()));
  XSync(ours, False);

  bool same = false;
  const Atom their_atom = XInternAtom(other, "_TESSORA_DISPLAY_MARK", True);
  if (their_atom != None) {
    auto* previous = XSetErrorHandler(ignore_error);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int read = XGetWindowProperty(other, mark_window, their_atom, 0, 64, False, XA_STRING,
                                        &type, &format, &count, &after, &data);
    XSync(other, False);
    XSetErrorHandler(previous);
    if (read == Success && data != nullptr) {
      same = format == 8 && std::string(reinterpret_cast<const char*>(data), count) == mark;
    }
    if (data != nullptr) XFree(data);
  }
  XDestroyWindow(ours, mark_window);
  XSync(ours, False);
  return same;
}

}  // namespace

std::string lock_display_name(GdkDisplay* display) {
  const char* given = gdk_display_get_name(display);
  const std::string name = local_display_name(given != nullptr ? given : "");
  const auto number = loopback_display_number(name);
  if (!number || !GDK_IS_X11_DISPLAY(display)) return name;
  const std::string local = ":" + *number;
  std::unique_ptr<Display, DisplayClose> other(XOpenDisplay(local.c_str()));
  if (!other) return name;
  return same_server(gdk_x11_display_get_xdisplay(display), other.get()) ? local : name;
}

}  // namespace tessora
