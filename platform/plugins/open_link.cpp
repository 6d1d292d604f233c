#include "plugins/open_link.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace tessora {

Result<std::string, std::string> checked_link(std::string_view address) {
  const auto colon = address.find(':');
  // The scheme must start the text: leading blanks or controls could make a launcher read the
  // address differently than this check did.
  const auto is_scheme_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  };
  // The colon test runs first, so front() is only read on text that is not empty.
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(address.front())) ||
      !std::all_of(address.begin(), address.begin() + static_cast<long>(colon), is_scheme_char)) {
    return Err{"cannot open \"" + std::string(address) + "\": not an absolute address"};
  }
  if (std::any_of(address.begin(), address.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return Err{"cannot open \"" + std::string(address) + "\": it holds control characters"};
  }
  std::string scheme(address.substr(0, colon));
  // Lowercased only for the comparison; the returned address keeps its own case.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  constexpr std::array<std::string_view, 4> allowed = {"http", "https", "mailto", "tel"};
  if (std::find(allowed.begin(), allowed.end(), scheme) == allowed.end()) {
    return Err{"opening \"" + scheme +
               ":\" addresses is not allowed: only http, https, mailto and tel links open"};
  }
  return std::string(address);
}

}  // namespace tessora
