#include "signing.hpp"

namespace tessora::testing {

std::string signature_of(const KeyPair& keys, const std::filesystem::path& folder,
                         std::string_view content, std::string_view trusted_comment) {
  const auto file = folder / "package-to-sign";
  write_file(file, content);
  return base64_of(sign_file(keys, file, trusted_comment, false));
}

}  // namespace tessora::testing
