/*
 * Tests Result. It holds either a value or an Err, including when both sides have the same type.
 * Result<void> defaults to success, and move-only values can be taken out by moving the Result.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tessora {
namespace {

Result<int> parse_digit(char c) {
  // Err converts implicitly into a failed Result<int>.
  if (c < '0' || c > '9') return Err{std::string("not a digit: ") + c};
  // The digit's offset from '0'; for example, '7' gives 7.
  return c - '0';
}

TEST(Result, CarriesValueOrErrorText) {
  auto good = parse_digit('7');
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);

  auto bad = parse_digit('x');
  // The Result converts to bool, false when it holds an error.
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not a digit: x");
}

TEST(Result, SameTypeOnBothSidesStaysDistinct) {
  Result<std::string, std::string> answer = std::string("null");
  // With the same type on both sides, only the Err wrapper marks which side the string belongs to.
  Result<std::string, std::string> failure = Err{"no update available"};
  EXPECT_TRUE(answer.ok());
  EXPECT_EQ(answer.value(), "null");
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(failure.error(), "no update available");
}

TEST(Result, VoidAndMoveOnlyValues) {
  Result<void> done;
  EXPECT_TRUE(done.ok());
  Result<void> failed = Err{"boom"};
  EXPECT_EQ(failed.error(), "boom");

  Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  // value() on an rvalue moves the unique_ptr out.
  auto taken = std::move(owned).value();
  EXPECT_EQ(*taken, 3);
}

}  // namespace
}  // namespace tessora
