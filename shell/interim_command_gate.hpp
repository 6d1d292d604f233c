// The command gate used until the compiled-in command-access table is part of the build: the
// same six origins and window "main", for the commands the program's pages use.
#pragma once

#include <string_view>

#include "core/result.hpp"

namespace tessora {

Result<void> interim_command_gate(std::string_view command_key, std::string_view window_label,
                                  std::string_view webview_label, std::string_view page_url);

}  // namespace tessora
