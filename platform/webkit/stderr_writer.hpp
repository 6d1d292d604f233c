// Diagnostic lines on standard error. A windowed process often has none; a failed write is dropped.
#pragma once

#include <functional>
#include <string_view>

namespace tessora {

using StderrWriter = std::function<void(std::string_view text)>;

void write_stderr(std::string_view text);

}  // namespace tessora
