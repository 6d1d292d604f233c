// Texts of operating-system errors as the user sees them: "<system message> (os error <code>)".
#pragma once

#include <string>

namespace tessora::installer {

std::string os_error_text(int code);

}  // namespace tessora::installer
