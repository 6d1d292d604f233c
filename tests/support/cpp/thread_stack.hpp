// The stack size of the calling thread, for tests of threads started with a chosen stack.
#pragma once

#include <cstddef>

namespace tessora::testing {

// 0 when the thread's attributes cannot be read.
std::size_t own_stack_size();

}  // namespace tessora::testing
