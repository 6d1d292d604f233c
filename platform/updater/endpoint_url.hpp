// Filling the placeholders of a configured update endpoint.
#pragma once

#include <string>
#include <string_view>

namespace tessora {

// The version as it goes into a URL: control characters, DEL, "+" and every byte of a non-ASCII
// character become "%XX" (upper-case hexadecimal).
std::string percent_encode_version(std::string_view version);

// Replaces every placeholder of the endpoint text, first the percent-encoded forms (a parsed
// URL writes a path's braces that way), then the plain ones, each in the order current_version,
// target, arch, bundle_type.
std::string fill_endpoint(std::string_view endpoint, std::string_view current_version);

}  // namespace tessora
