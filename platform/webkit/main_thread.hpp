// Work handed from any thread to the main thread's event loop.
#pragma once

#include <functional>

namespace tessora {

// Queues `work` on the default main context; it runs on the main thread when that thread next
// iterates the context, never on the calling thread and never before this call returns, even
// when it is the main thread that calls, or when the loop has not started or has already ended.
// Work queued once the main loop has ended runs only if the main thread iterates the context
// again while it shuts down; otherwise it is never run. Safe from any thread.
void post_to_main(std::function<void()> work);

}  // namespace tessora
