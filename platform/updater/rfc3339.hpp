// RFC 3339 date-time texts ("2026-12-14T06:00:00Z", "2026-12-14T07:00:00.5+01:00").
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tessora {

// Succeeds when `text` is a complete RFC 3339 date-time; the error says why it is not.
Result<void, std::string> check_rfc3339_date_time(std::string_view text);

}  // namespace tessora
