// Which display this process is really connected to, for the single-instance lock.
#pragma once

#include <gdk/gdk.h>

#include <string>

namespace tessora {

// The display's name for the lock (single_instance.hpp). A loopback TCP name ("localhost:0") is
// display 0 of this machine when that display listens on TCP, and another machine's display when
// it is a tunnel: it is taken as ":0" only when a mark set on a window through this process's
// connection can be read back through ":0".
std::string lock_display_name(GdkDisplay* display);

}  // namespace tessora
