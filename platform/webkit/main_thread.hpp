// Work handed from any thread to the main thread's event loop.
#pragma once

#include <functional>

namespace tessora {

// Runs `work` on the main thread from the default main context; safe from any thread.
void post_to_main(std::function<void()> work);

}  // namespace tessora
