// Host parsing: domains (through IDNA), IPv4 and IPv6 addresses, opaque hosts.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tessora::url {

// Parses a host and returns its serialization ("example.com", "127.0.0.1", "[::1]", or the
// percent-encoded opaque host when `is_opaque`). The input is percent-encoded text as it appears in
// a URL; invalid UTF-8 is read as U+FFFD.
tessora::Result<std::string, std::string> parse_host(std::string_view input, bool is_opaque);

// The URL Standard's "domain to ASCII": UTS 46 mapping and validation, punycode, and (with
// `be_strict`) DNS length limits.
tessora::Result<std::string, std::string> domain_to_ascii(std::string_view domain, bool be_strict);

}  // namespace tessora::url
