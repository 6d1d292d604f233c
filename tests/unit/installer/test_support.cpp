#include "test_support.hpp"

namespace tessora::installer::testing {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace tessora::installer::testing
