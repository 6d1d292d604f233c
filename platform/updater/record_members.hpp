// The members of a release record, read from the endpoint's text in one pass without building
// the document: a member that the record ignores costs neither memory nor stack, however deeply
// it nests.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tessora {

// A JSON value as the record reader looks at it: numbers, texts, booleans and null whole; an
// array or an object only as its kind (an empty one), never its contents.
using ShallowValue = nlohmann::json;

struct EntryMembers {
  ShallowValue value;  // the entry itself
  std::optional<ShallowValue> url;
  std::optional<ShallowValue> signature;
};

struct RecordMembers {
  ShallowValue value;  // the whole answer
  // The members that the record reads ("version", "name", "notes", "pub_date", "platforms",
  // "url", "signature"); a member given twice keeps its last value.
  std::map<std::string, ShallowValue, std::less<>> members;
  // The entries of the last "platforms" member when it is an object, by platform key (the last
  // of a key given twice).
  std::map<std::string, EntryMembers, std::less<>> platforms;
  // The first member that the record reads and that was given twice: in the record itself, or
  // "url" or "signature" in a platform entry.
  std::optional<std::string> first_duplicate;
};

// Nothing when `text` is not one complete JSON value.
std::optional<RecordMembers> read_record_members(std::string_view text);

}  // namespace tessora
