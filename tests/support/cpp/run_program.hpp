// Runs a helper program (such as minisign) from a test or benchmark and waits for it.
#pragma once

#include <string>
#include <vector>

namespace tessora::testing {

enum class ErrorOutput { discard, keep };

// Runs `argv` (searched on PATH) with no input and its output discarded (its error output too,
// unless kept); the exit status, or -1.
int run_program(const std::vector<std::string>& argv,
                ErrorOutput error_output = ErrorOutput::discard);

}  // namespace tessora::testing
