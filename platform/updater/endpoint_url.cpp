/*
 * Substitutes the current version and the fixed release-target values into an update endpoint's
 * placeholders, percent-encoding the version before it goes in.
 */
#include "updater/endpoint_url.hpp"

#include <array>
#include <utility>

#include "updater/release_target.hpp"

namespace tessora {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string percent_encode_version(std::string_view version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : version) {
    const auto byte = static_cast<unsigned char>(c);
    // A bare '+' would read as a space in a query, so "1.0.0+b" becomes "1.0.0%2Bb". Each byte of
    // a multi-byte character is encoded on its own.
    if (byte < 0x20 || byte >= 0x7F || c == '+') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string fill_endpoint(std::string_view endpoint, std::string_view current_version) {
  const std::string version = percent_encode_version(current_version);
  const std::array<std::pair<std::string_view, std::string_view>, 4> values = {{
      {"current_version", version},
      {"target", release_target::kOperatingSystem},
      {"arch", release_target::kArchitecture},
      {"bundle_type", release_target::kInstallerKind},
  }};
  std::string text(endpoint);
  for (const auto& [name, value] : values) {
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : values) {
    replace_all(text, "{{" + std::string(name) + "}}", value);
  }
  return text;
}

}  // namespace tessora
