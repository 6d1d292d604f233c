#include "assets/utf8_lossy.hpp"

#include <gtest/gtest.h>

namespace tessora {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedPart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x9C\x82 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x9C\x82 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},  // cut short at the end
      {"\xE2\x9C"
       "x",
       r + "x"},                            // one replacement for the partial sequence
      {"\xC0\xAF", r + r},                  // overlong lead bytes are never valid
      {"\xED\xA0\x80", r + r + r},          // surrogate code point
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\x80\x80", r + r},                  // stray continuation bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tessora
