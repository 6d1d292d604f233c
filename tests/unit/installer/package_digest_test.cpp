// The package digest must be the BLAKE2b-512 that minisign's prehashed signatures cover, whatever
// the lengths and however the package is cut into pieces; libsodium's implementation is the
// independent reference.
#include "installer/package_digest.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstddef>
#include <vector>

namespace tessora::installer {
namespace {

PackageDigest reference_digest(const std::vector<std::uint8_t>& bytes) {
  PackageDigest digest{};
  crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
  return digest;
}

std::vector<std::uint8_t> bytes_of_length(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + length);
  return bytes;
}

TEST(PackageDigestTest, MatchesTheReferenceAtBlockBoundariesAndInAnyPieces) {
  ASSERT_GE(sodium_init(), 0);
  // BLAKE2b works on 128-byte blocks and treats the last one apart: the lengths around them
  // are where an implementation goes wrong.
  for (const std::size_t length : {0UL, 1UL, 127UL, 128UL, 129UL, 255UL, 256UL, 257UL, 1048579UL}) {
    SCOPED_TRACE(length);
    const auto bytes = bytes_of_length(length);
    const auto expected = reference_digest(bytes);
    EXPECT_EQ(package_digest(bytes), expected);

    for (const std::size_t piece : {1UL, 7UL, 128UL, 4099UL}) {
      SCOPED_TRACE(piece);
      auto digester = PackageDigester::start();
      ASSERT_TRUE(digester);
      for (std::size_t at = 0; at < length; at += piece) {
        ASSERT_TRUE(digester->update({bytes.data() + at, std::min(piece, length - at)}));
      }
      EXPECT_EQ(digester->finish(), expected);
    }
  }
}

TEST(PackageDigestTest, AFinishedDigesterIsSpent) {
  auto digester = PackageDigester::start();
  ASSERT_TRUE(digester);
  ASSERT_TRUE(digester->finish());
  const std::uint8_t byte = 1;
  EXPECT_FALSE(digester->update({&byte, 1}));
  EXPECT_FALSE(digester->finish());
}

}  // namespace
}  // namespace tessora::installer
