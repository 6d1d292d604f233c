// Test builds only: the program's context with its local origin serving the window tests' pages
// (TESSORA_E2E_PAGES_DIR) instead of the page assets.
#pragma once

#include "webkit/shell_context.hpp"

namespace tessora::e2e {

ShellContext context_serving_test_pages();

}  // namespace tessora::e2e
