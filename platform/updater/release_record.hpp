// The update endpoint's answer: a release record and its per-platform entries.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "semver/semantic_version.hpp"
#include "updater/update_error.hpp"

namespace tessora {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

struct ReleaseRecord {
  SemanticVersion version;              // from "version" or "name", leading "v"s dropped
  std::optional<std::string> notes;     // "notes"
  std::optional<std::string> pub_date;  // "pub_date", an RFC 3339 date-time
  // "platforms" when present and not null; otherwise the top-level "url" and "signature".
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> everywhere;
  std::string raw_text;  // the record as the endpoint sent it
};

// Reads a release record from the endpoint's body. A body that is not JSON gives
// "error decoding response body"; JSON that is not a valid record gives the reader's message.
Result<ReleaseRecord, UpdateError> read_release_record(std::string_view body);

// The entry for this build: the first of the platform keys that "platforms" holds, or the
// top-level one when the record has no "platforms".
Result<PlatformEntry, UpdateError> platform_entry_for_this_build(const ReleaseRecord& record);

}  // namespace tessora
