/*
 * Turns the update endpoint's body into a ReleaseRecord and picks the entry for this build.
 * read_release_record takes the members from read_record_members and checks them in a fixed order:
 * top-level kind, duplicates, version, notes, pub_date, then either the platform entries or the
 * top-level url and signature. It returns the first error it meets. Type errors name the offending
 * value through describe_value, as in "invalid type: <value>, expected <kind>".
 * platform_entry_for_this_build then looks the fixed platform keys up in the record.
 */
#include "updater/release_record.hpp"

#include <algorithm>

#include "http/url_text.hpp"
#include "updater/record_members.hpp"
#include "updater/release_target.hpp"
#include "updater/rfc3339.hpp"

namespace tessora {
namespace {

using nlohmann::json;

// How an unexpected JSON value is named in an "invalid type" message.
std::string describe_value(const json& value) {
  // Strings are dumped with their quotes and escapes, so the text 1.0 reads as string "1.0".
  // Arrays and objects are named by kind only, because the reader keeps no contents.
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

UpdateError invalid_type(const json& value, std::string_view expected) {
  return UpdateError::invalid_release("invalid type: " + describe_value(value) + ", expected " +
                                      std::string(expected));
}

using Members = std::map<std::string, ShallowValue, std::less<>>;

const ShallowValue* member(const Members& members, std::string_view name) {
  const auto found = members.find(name);
  return found == members.end() ? nullptr : &found->second;
}

Result<std::optional<std::string>, UpdateError> optional_text(const Members& members,
                                                              std::string_view name) {
  const ShallowValue* found = member(members, name);
  // An absent member and an explicit null both give no text.
  if (found == nullptr || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return Err{invalid_type(*found, "a string")};
  return std::optional<std::string>{found->get<std::string>()};
}

// The text is returned exactly as given; parsing only checks that it is an absolute URL.
Result<std::string, UpdateError> absolute_url(const json& value) {
  if (!value.is_string()) return Err{invalid_type(value, "a string")};
  const auto text = value.get<std::string>();
  if (auto parsed = http::parse_absolute_url(text); !parsed) {
    return Err{UpdateError::invalid_release("invalid value for `url`: " + parsed.error())};
  }
  return text;
}

// Checks run in this order. An entry with a malformed url and no signature therefore reports the
// missing signature.
Result<PlatformEntry, UpdateError> read_platform_entry(const EntryMembers& entry) {
  if (!entry.value.is_object()) return Err{invalid_type(entry.value, "struct PlatformEntry")};
  if (!entry.url) return Err{UpdateError::invalid_release("missing field `url`")};
  if (!entry.signature) return Err{UpdateError::invalid_release("missing field `signature`")};
  auto url_text = absolute_url(*entry.url);
  if (!url_text) return Err{std::move(url_text).error()};
  if (!entry.signature->is_string()) return Err{invalid_type(*entry.signature, "a string")};
  return PlatformEntry{std::move(url_text).value(), entry.signature->get<std::string>()};
}

// Members given twice: in the record itself (where "name" counts as "version"), and in a
// platform entry.
std::optional<UpdateError> duplicate_member(const RecordMembers& read) {
  if (read.first_duplicate) {
    return UpdateError::invalid_release("duplicate field `" + *read.first_duplicate + "`");
  }
  // The reader only catches a name repeated under itself. Since "name" stands for "version",
  // {"version":"1.0.0","name":"1.0.0"} is refused here as a duplicate too.
  if (member(read.members, "version") != nullptr && member(read.members, "name") != nullptr) {
    return UpdateError::invalid_release("duplicate field `version`");
  }
  return std::nullopt;
}

Result<SemanticVersion, UpdateError> read_version(const Members& members) {
  const ShallowValue* found = member(members, "version");
  // duplicate_member has already refused a record holding both, so at most one of them is present
  // here.
  if (found == nullptr) found = member(members, "name");
  if (found == nullptr) return Err{UpdateError::invalid_release("missing field `version`")};
  if (!found->is_string()) return Err{invalid_type(*found, "a string")};
  std::string_view text = found->get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  auto version = SemanticVersion::parse(text);
  if (!version) return Err{UpdateError::invalid_release(version.error())};
  return std::move(version).value();
}

}  // namespace

Result<ReleaseRecord, UpdateError> read_release_record(std::string_view body) {
  auto parsed = read_record_members(body);
  if (!parsed) return Err{UpdateError::decode_body()};
  // A top-level array or scalar is refused before any member is looked at.
  if (!parsed->value.is_object()) return Err{invalid_type(parsed->value, "struct ReleaseRecord")};
  if (auto duplicate = duplicate_member(*parsed)) return Err{*duplicate};
  const Members& members = parsed->members;

  ReleaseRecord record;
  auto version = read_version(members);
  if (!version) return Err{std::move(version).error()};
  record.version = std::move(version).value();

  auto notes = optional_text(members, "notes");
  if (!notes) return Err{std::move(notes).error()};
  record.notes = std::move(notes).value();

  auto pub_date = optional_text(members, "pub_date");
  if (!pub_date) return Err{std::move(pub_date).error()};
  // The date is only validated; the record keeps the text as sent.
  if (pub_date.value()) {
    if (auto valid = check_rfc3339_date_time(*pub_date.value()); !valid) {
      return Err{UpdateError::invalid_release("invalid value for `pub_date`: " + valid.error())};
    }
  }
  record.pub_date = std::move(pub_date).value();

  const ShallowValue* platforms = member(members, "platforms");
  // A null "platforms" counts as absent, and the top-level url and signature are then required.
  // When "platforms" is an object, the top-level url and signature are never examined.
  if (platforms != nullptr && !platforms->is_null()) {
    if (!platforms->is_object()) return Err{invalid_type(*platforms, "a map")};
    std::map<std::string, PlatformEntry> entries;
    // The map iterates in key order. So when several entries are bad, the error names the one
    // whose key sorts first.
    for (const auto& [key, value] : parsed->platforms) {
      auto entry = read_platform_entry(value);
      if (!entry) return Err{std::move(entry).error()};
      entries.emplace(key, std::move(entry).value());
    }
    record.platforms = std::move(entries);
  } else {
    const ShallowValue* url = member(members, "url");
    if (url == nullptr) {
      return Err{
          UpdateError::invalid_release("the `url` field was not set on the updater response")};
    }
    const ShallowValue* signature = member(members, "signature");
    if (signature == nullptr) {
      return Err{UpdateError::invalid_release(
          "the `signature` field was not set on the updater response")};
    }
    auto url_text = absolute_url(*url);
    if (!url_text) return Err{std::move(url_text).error()};
    if (!signature->is_string()) return Err{invalid_type(*signature, "a string")};
    record.everywhere = PlatformEntry{std::move(url_text).value(), signature->get<std::string>()};
  }
  // By this point exactly one of `platforms` and `everywhere` has been set.
  record.raw_text = std::string(body);
  return record;
}

Result<PlatformEntry, UpdateError> platform_entry_for_this_build(const ReleaseRecord& record) {
  // read_release_record sets `everywhere` whenever it leaves `platforms` empty, so this
  // dereference holds for records it produced.
  if (!record.platforms) return *record.everywhere;
  // Keys are matched exactly and in order, so an entry under "windows-x86_64-nsis" wins over one
  // under "windows-x86_64".
  for (const auto key : release_target::kPlatformKeys) {
    const auto found = record.platforms->find(std::string(key));
    if (found != record.platforms->end()) return found->second;
  }
  // The error lists every key tried, e.g. ["windows-x86_64-nsis", "windows-x86_64"].
  std::string keys = "[";
  for (std::size_t i = 0; i < release_target::kPlatformKeys.size(); ++i) {
    if (i > 0) keys += ", ";
    keys += '"';
    keys += release_target::kPlatformKeys[i];
    keys += '"';
  }
  keys += "]";
  return Err{UpdateError::targets_not_found(std::move(keys))};
}

}  // namespace tessora
