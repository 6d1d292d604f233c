/*
 * Checks that a text is an RFC 3339 date-time in two stages. First a Reader walks the fixed
 * layout: date, separator, time, optional fraction and zone. Only after the whole text has been
 * read are the numbers checked against calendar and clock ranges, so a syntax error always wins
 * over a range error.
 */
#include "updater/rfc3339.hpp"

#include <optional>

namespace tessora {
namespace {

// Reads left to right; the first failure sticks and later reads yield 0.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  int digits(std::size_t count) {
    if (failure_) return 0;
    // Too few characters left fails as end of input even when one of them is not a digit: a year
    // given as "20a" is reported as premature end.
    if (pos_ + count > text_.size()) return fail("premature end of input");
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return fail("input contains invalid characters");
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }

  // Takes one of `accepted` and answers which one, '\0' on failure.
  char one_of(std::string_view accepted) {
    if (failure_) return '\0';
    if (pos_ >= text_.size()) return static_cast<char>(fail("premature end of input"));
    const char c = text_[pos_];
    if (accepted.find(c) == std::string_view::npos) {
      return static_cast<char>(fail("input contains invalid characters"));
    }
    ++pos_;
    return c;
  }

  // An optional fraction of a second: "." and at least one digit.
  void fraction() {
    // A dot followed by no digit fails as premature end at the end of the text, and as invalid
    // characters when another character such as "Z" follows.
    if (failure_ || pos_ >= text_.size() || text_[pos_] != '.') return;
    ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == start) {
      fail(pos_ >= text_.size() ? "premature end of input" : "input contains invalid characters");
    }
  }

  void end() {
    if (!failure_ && pos_ != text_.size()) fail("trailing input");
  }

  const std::optional<std::string>& failure() const { return failure_; }

 private:
  int fail(const char* why) {
    failure_ = why;
    return 0;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<std::string> failure_;
};

bool is_leap_year(int year) {
  // Gregorian rule: 2000 is a leap year, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[month - 1];
}

}  // namespace

Result<void, std::string> check_rfc3339_date_time(std::string_view text) {
  Reader in(text);
  const int year = in.digits(4);
  in.one_of("-");
  const int month = in.digits(2);
  in.one_of("-");
  const int day = in.digits(2);
  // A lowercase "t" and a space are accepted as the separator, just as "z" is accepted as the zone
  // below.
  in.one_of("Tt ");
  const int hour = in.digits(2);
  in.one_of(":");
  const int minute = in.digits(2);
  in.one_of(":");
  const int second = in.digits(2);
  in.fraction();
  int offset_hour = 0;
  int offset_minute = 0;
  const char zone = in.one_of("Zz+-");
  if (zone == '+' || zone == '-') {
    offset_hour = in.digits(2);
    in.one_of(":");
    offset_minute = in.digits(2);
  }
  in.end();
  // The syntax failure must be returned first. After a failure every later read yields 0, and a
  // month of 0 would index before kDays.
  if (in.failure()) return Err{*in.failure()};
  // Month is tested before days_in_month is called, which keeps its index in range. A second may
  // be 60 for a leap second. "2023-02-29" fails here while "2024-02-29" passes.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60 || offset_hour > 23 || offset_minute > 59) {
    return Err{std::string("input is out of range")};
  }
  return {};
}

}  // namespace tessora
