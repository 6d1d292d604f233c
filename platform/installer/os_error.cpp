#include "installer/os_error.hpp"

#include <array>
#include <cstring>

namespace tessora::installer {

std::string os_error_text(int code) {
  std::array<char, 256> buffer{};
  // The GNU strerror_r returns the message, which may or may not live in `buffer`.
  const char* message = strerror_r(code, buffer.data(), buffer.size());
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tessora::installer
