/*
 * Checks decode_base64 on padded, standard-alphabet input, and pins its exact error texts,
 * including which byte and offset it blames first.
 */
#include "installer/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessora::installer {
namespace {

TEST(DecodeBase64, DecodesCanonicalText) {
  // Worked case: "+/+/" holds the symbols 62, 63, 62, 63. Their 24 bits, 111110 111111 111110
  // 111111, regroup as the bytes fb ff bf.
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AA==", std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.text);
    ASSERT_TRUE(decoded.ok()) << c.text << ": " << decoded.error();
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes) << c.text;
  }
}

TEST(DecodeBase64, ReportsTheDecoderTexts) {
  // The symbol is the offending byte's value and the offset its zero-based index: in "Zm 9v" the
  // space, 32, sits at index 2. "Zh==" fails because h (33, 100001) leaves the low bits 0001 set
  // after its one whole byte.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"Zm9v!mFy", "Invalid symbol 33, offset 4."},
      {"Zm9v-_==", "Invalid symbol 45, offset 4."},  // the URL-safe alphabet is not accepted
      {"Zm 9v", "Invalid symbol 32, offset 2."},
      {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
      {"Zg=v", "Invalid symbol 61, offset 2."},  // padding in the middle
      {"Z===", "Invalid symbol 61, offset 1."},  // more padding than a quad allows
      {"====", "Invalid symbol 61, offset 0."},
      {"@A===", "Invalid symbol 64, offset 0."},  // the first offending byte wins
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zg", "Invalid padding"},  // padding is required
      {"Zm8", "Invalid padding"},
      {"Zm9v==", "Invalid padding"},  // padding where none belongs
      {"Zg=", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},  // non-canonical trailing bits
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.text);
    ASSERT_FALSE(decoded.ok()) << c.text;
    EXPECT_EQ(decoded.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tessora::installer
