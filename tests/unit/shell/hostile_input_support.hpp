// The hostile argument shapes of tests/fixtures/hostile_arguments.json (shared with the end-to-end
// road), built into argument texts, and the files that their "@name" placeholders stand for.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessora::testing {

inline nlohmann::json hostile_table() {
  // The fixture path is built from TESSORA_SOURCE_DIR. parse throws if the file cannot be read or
  // is not JSON.
  std::ifstream in(std::string(TESSORA_SOURCE_DIR) + "/tests/fixtures/hostile_arguments.json");
  return nlohmann::json::parse(in);
}

// build_text handles four kinds of piece. A string is used as it is and an array is joined. A
// "nest" object writes open n times, then inner, then close n times: nest 3 with "[", "1", "]"
// gives "[[[1]]]". Otherwise a "repeat" object writes item n times with the separator between: 3 ×
// "0" with "," gives "0,0,0".
inline std::string build_text(const nlohmann::json& piece) {
  if (piece.is_string()) return piece.get<std::string>();
  if (piece.is_array()) {
    std::string out;
    for (const auto& part : piece) out += build_text(part);
    return out;
  }
  std::string out;
  if (piece.contains("nest")) {
    const auto n = piece["nest"].get<std::size_t>();
    const std::string open = piece["open"], inner = piece["inner"], close = piece["close"];
    // Reserving up front keeps a million-fold text from growing step by step.
    out.reserve(n * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < n; ++i) out += open;
    out += inner;
    for (std::size_t i = 0; i < n; ++i) out += close;
    return out;
  }
  const auto n = piece["repeat"].get<std::size_t>();
  const std::string item = piece["item"];
  const std::string separator = piece.value("separator", "");
  out.reserve(n * (item.size() + separator.size()));
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += separator;
    out += item;
  }
  return out;
}

// "@name" anywhere in `text` replaced by what `values` gives for it (longest names first).
inline std::string fill_in(std::string text,
                           const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

// The argument text of a shape.
inline std::string shape_text(const nlohmann::json& table, const nlohmann::json& shape) {
  // A shape gives either its whole text or one value. The value is put under every name in the
  // table, giving {"n1":v,"n2":v}.
  if (shape.contains("text")) return build_text(shape["text"]);
  const std::string value = build_text(shape["value"]);
  std::string text = "{";
  for (const auto& name : table["names"]) {
    if (text.size() > 1) text += ",";
    text += "\"" + name.get<std::string>() + "\":" + value;
  }
  return text + "}";
}

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Big-endian, most significant byte first, as PNG lengths and CRCs are.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void put_chunk(std::vector<std::uint8_t>& out, const char* type,
                      const std::vector<std::uint8_t>& data) {
  // The length counts only the data; the CRC covers the type and the data together.
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_u32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A grey PNG of `width` × `height` whose rows are all zero: a few kilobytes that decode to as
// many pixels as the header says.
inline std::vector<std::uint8_t> uniform_png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
  put_chunk(png, "IHDR", header);
  z_stream z{};
  deflateInit(&z, 9);
  // Each row is a filter byte of 0 followed by width zero samples.
  std::vector<std::uint8_t> row(std::size_t{width} + 1, 0);
  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> buffer(1 << 16);
  // The loop runs height + 1 times. The last pass feeds nothing and asks Z_FINISH to close the
  // stream.
  for (std::uint32_t y = 0; y <= height; ++y) {
    z.next_in = row.data();
    z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
    const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      packed.insert(packed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

// A byte list becomes a JSON array of decimals: {1, 255} gives "[1,255]".
inline std::string bytes_json(const std::vector<std::uint8_t>& bytes) {
  std::string text = "[";
  for (std::uint8_t b : bytes) {
    if (text.size() > 1) text += ",";
    text += std::to_string(b);
  }
  return text + "]";
}

}  // namespace tessora::testing
