/*
 * Whole files are read and written in binary mode, so text comes back byte for byte. It also has a
 * padded standard base64 encoder built on libsodium.
 */
#include "files.hpp"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessora::testing {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The stream is checked only after the write, so both a file that cannot be opened and a write
  // that fails throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string base64_of(std::string_view bytes) {
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_encoded_len counts the NUL that sodium_bin2base64 writes, so the string is cut
  // one short. For 3 bytes the length is 5, and 4 characters stay.
  out.resize(size - 1);  // the terminating NUL
  return out;
}

}  // namespace tessora::testing
