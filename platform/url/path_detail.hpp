// Path helpers shared by the parser and the serializer.
#pragma once

#include <string_view>

namespace tessora::url {

// "C:" and the like: the first segment of a file path that must never be popped.
bool is_normalized_windows_drive_letter(std::string_view segment);

}  // namespace tessora::url
