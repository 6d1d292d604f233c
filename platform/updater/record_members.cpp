/*
 * Reads a release record's members from JSON text using nlohmann's SAX interface. MembersReader
 * receives each parse event and keeps a depth count plus an `open_` marker naming the innermost
 * watched object. It stores only values that sit directly in the record, in the "platforms" object
 * or in one of its entries. A container found at a watched place is stored as an empty object or
 * array of its kind before its contents arrive. read_record_members runs one reader over the text
 * and returns what it gathered, or nothing when the parser reports an error.
 */
#include "updater/record_members.hpp"

#include <array>
#include <cstddef>
#include <set>

namespace tessora {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 7> kRecordMembers = {
    "version", "name", "notes", "pub_date", "platforms", "url", "signature"};

// A linear scan over the seven names. It decides both which record members are stored and which
// are checked for duplicates.
bool is_record_member(std::string_view name) {
  for (const auto member : kRecordMembers) {
    if (member == name) return true;
  }
  return false;
}

// Follows the parser's events with a depth count and looks only at the first three levels:
// the record, the "platforms" object and its entries. Deeper values are counted, not kept.
class MembersReader : public nlohmann::json_sax<json> {
 public:
  RecordMembers result;

  bool null() override { return value(json(nullptr)); }
  bool boolean(bool v) override { return value(json(v)); }
  bool number_integer(number_integer_t v) override { return value(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return value(json(v)); }
  bool string(string_t& v) override { return value(json(std::move(v))); }
  bool binary(binary_t&) override { return value(json::array()); }

  bool start_object(std::size_t) override {
    // The place is judged before the depth rises, while the key naming this object is still
    // current. value() then stores the empty object there; for "platforms", that also clears the
    // entries of any earlier "platforms" member.
    const Place place = place_of_next_value();
    value(json::object());
    ++depth_;
    if (place == Place::Record) {
      open_ = Open::Record;
      record_names_.clear();
    } else if (place == Place::Platforms) {
      open_ = Open::Platforms;
    } else if (place == Place::Entry) {
      open_ = Open::Entry;
      // Each entry gets its own duplicate set, so "url" appearing in two different entries is not
      // a duplicate.
      entry_names_.clear();
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    value(json::array());
    ++depth_;
    return true;
  }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    // Keys of deeper or unwatched objects fail this test and change nothing. So a "url" inside a
    // nested object never replaces the entry's current key.
    if (depth_ == open_depth()) {
      switch (open_) {
        case Open::Record:
          record_key_ = name;
          // A repeated "name" is reported as "version", the field it stands for. The set stores
          // the name itself, though, so "name" followed by "version" is not caught here.
          if (is_record_member(name))
            note_name(record_names_, name, name == "name" ? "version" : name);
          break;
        case Open::Platforms:
          platform_key_ = name;
          break;
        case Open::Entry:
          entry_key_ = name;
          if (name == "url" || name == "signature") note_name(entry_names_, name, name);
          break;
        case Open::Nothing:
          break;
      }
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Place { Record, Platforms, Entry, Elsewhere };
  enum class Open { Nothing, Record, Platforms, Entry };

  // The depth at which the innermost watched object's members sit.
  std::size_t open_depth() const {
    switch (open_) {
      case Open::Record:
        return 1;
      case Open::Platforms:
        return 2;
      case Open::Entry:
        return 3;
      case Open::Nothing:
        return 0;
    }
    return 0;
  }

  // Example: with the record open at depth 1 and the last key "platforms", the next object is the
  // platforms object. Any other key, or any deeper level, gives Elsewhere.
  Place place_of_next_value() const {
    if (depth_ == 0) return Place::Record;
    if (depth_ != open_depth()) return Place::Elsewhere;
    if (open_ == Open::Record && record_key_ == "platforms") return Place::Platforms;
    if (open_ == Open::Platforms) return Place::Entry;
    return Place::Elsewhere;
  }

  bool value(json v) {
    if (depth_ == 0) {
      result.value = std::move(v);
      return true;
    }
    // Values inside arrays or unwatched objects arrive here and are dropped.
    if (depth_ != open_depth()) return true;
    switch (open_) {
      case Open::Record:
        if (is_record_member(record_key_)) {
          // Clearing before storing makes the last "platforms" member the only source of entries,
          // even when that member is not an object.
          if (record_key_ == "platforms") result.platforms.clear();
          result.members[record_key_] = std::move(v);
        }
        break;
      case Open::Platforms:
        // A platform key given twice starts over with no url or signature, so only its last entry
        // is kept.
        result.platforms[platform_key_] = EntryMembers{std::move(v), {}, {}};
        break;
      case Open::Entry: {
        auto& entry = result.platforms[platform_key_];
        if (entry_key_ == "url") entry.url = std::move(v);
        if (entry_key_ == "signature") entry.signature = std::move(v);
        break;
      }
      case Open::Nothing:
        break;
    }
    return true;
  }

  bool close() {
    // Only the watched object whose members sit at this depth moves `open_` back one level.
    // Closing an array or an unwatched object nested inside it leaves `open_` alone.
    if (depth_ == open_depth()) {
      switch (open_) {
        case Open::Entry:
          open_ = Open::Platforms;
          break;
        case Open::Platforms:
          open_ = Open::Record;
          break;
        case Open::Record:
          open_ = Open::Nothing;
          break;
        case Open::Nothing:
          break;
      }
    }
    --depth_;
    return true;
  }

  void note_name(std::set<std::string, std::less<>>& seen, const std::string& name,
                 const std::string& reported) {
    // Only the first repeat is kept; later repeats change nothing.
    if (!seen.insert(name).second && !result.first_duplicate) result.first_duplicate = reported;
  }

  std::size_t depth_ = 0;
  Open open_ = Open::Nothing;
  std::string record_key_;
  std::string platform_key_;
  std::string entry_key_;
  std::set<std::string, std::less<>> record_names_;
  std::set<std::string, std::less<>> entry_names_;
};

}  // namespace

std::optional<RecordMembers> read_record_members(std::string_view text) {
  MembersReader reader;
  // sax_parse stops at the first parse_error, and text after the value counts as an error too, so
  // any partial result is discarded.
  if (!json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
  return std::move(reader.result);
}

}  // namespace tessora
