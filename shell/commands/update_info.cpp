#include "shell/commands/update_info.hpp"

namespace tessora {

void JsonWriter::begin_field(std::string_view name) {
  if (!first_field_) out_ += ',';
  first_field_ = false;
  write_string(name);
  out_ += ':';
}

void JsonWriter::write_string(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  for (const char c : value) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\t': out_ += "\\t"; break;
      case '\n': out_ += "\\n"; break;
      case '\f': out_ += "\\f"; break;
      case '\r': out_ += "\\r"; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
          out_ += "\\u00";
          out_ += kHex[byte >> 4];
          out_ += kHex[byte & 0x0F];
        } else {
          out_ += c;
        }
      }
    }
  }
  out_ += '"';
}

void JsonWriter::write_bool_field(std::string_view name, bool value) {
  begin_field(name);
  out_ += value ? "true" : "false";
}

void JsonWriter::write_text_field(std::string_view name, std::string_view value) {
  begin_field(name);
  write_string(value);
}

void JsonWriter::write_optional_text_field(std::string_view name,
                                           const std::optional<std::string>& value) {
  begin_field(name);
  if (value) {
    write_string(*value);
  } else {
    out_ += "null";
  }
}

void write_update_info(const UpdateInfo& info, JsonWriter& writer) {
  writer.write_raw("{");
  writer.write_bool_field("available", info.available);
  writer.write_text_field("version", info.version);
  writer.write_text_field("current_version", info.current_version);
  writer.write_optional_text_field("body", info.body);
  writer.write_raw("}");
}

std::string to_json_bytes(const std::optional<UpdateInfo>& info) {
  if (!info) return "null";
  JsonWriter writer;
  write_update_info(*info, writer);
  return writer.text();
}

}  // namespace tessora
