// What the running process knows of itself: its arguments and where its executable lies.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessora {

std::vector<std::string> read_process_arguments();
std::optional<std::string> executable_path();
// The folder of the executable, or "." when it cannot be read.
std::string executable_directory();

}  // namespace tessora
