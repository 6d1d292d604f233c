// The answer of check_for_update and its exact JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessora {

struct UpdateInfo {
  bool available = true;
  std::string version;
  std::string current_version;
  std::optional<std::string> body;
};

// Writes compact JSON: fields separated by single commas, no white space, strings with the
// short escapes for \b \t \n \f \r, \u00xx (lower-case hex) for the other control characters,
// and everything else ("/" and non-ASCII included) as it is.
class JsonWriter {
 public:
  void write_raw(std::string_view text) { out_ += text; }
  void write_bool_field(std::string_view name, bool value);
  void write_text_field(std::string_view name, std::string_view value);
  void write_optional_text_field(std::string_view name, const std::optional<std::string>& value);

  const std::string& text() const { return out_; }

 private:
  void begin_field(std::string_view name);
  void write_string(std::string_view value);

  std::string out_;
  bool first_field_ = true;
};

void write_update_info(const UpdateInfo& info, JsonWriter& writer);

// "null" without a release, else the record's JSON text.
std::string to_json_bytes(const std::optional<UpdateInfo>& info);

}  // namespace tessora
