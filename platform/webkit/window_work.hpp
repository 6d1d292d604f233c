// Work that a window starts off the main thread, and what it leaves for the main thread after.
#pragma once

#include <functional>
#include <memory>

namespace tessora {

// Runs `work` through `start` (on a worker thread); what the work hands back is posted to the main
// thread and runs there only while `alive` still holds true. The window that started the work may
// have closed or been freed meanwhile: its follow-up then does nothing.
void run_for_window(std::weak_ptr<bool> alive, std::function<std::function<void()>()> work,
                    const std::function<void(std::function<void()>)>& start);

}  // namespace tessora
