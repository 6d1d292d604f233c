// A page that keeps working at full rate while its window is minimised or hidden.
#pragma once

#include <webkit2/webkit2.h>

namespace tessora {

// WebKit slows the timers of a hidden page, suspends its animations and may suppress its web
// process; each is a feature of the view's settings, and all three are switched off here. A view
// that keeps throttling is left to WebKit's own policy.
void stop_background_throttling(WebKitSettings* settings);

}  // namespace tessora
