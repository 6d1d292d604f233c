// Components made of fixed text and full wildcards alone (the common "https", "*", "/*") match
// without the expression machine: fixed text compares byte for byte, each wildcard takes a run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "urlpattern/part.hpp"

namespace tessora::urlpattern_detail {

class LiteralGlob {
 public:
  // The part list as literal text around full wildcards, or nothing when a part needs the
  // expression machine (a modifier, a named segment, an expression, ignored case, or fixed text
  // holding a line terminator, which the wildcards' "." cannot take anyway).
  static std::optional<LiteralGlob> of(const std::vector<Part>& parts, bool ignore_case);

  // The byte range each wildcard takes, in order, with the expression machine's choice: each
  // wildcard as long as the rest still matches. Nothing when the input does not match.
  std::optional<std::vector<std::pair<std::size_t, std::size_t>>> exec(
      std::string_view input) const;
  bool test(std::string_view input) const;

 private:
  // Writes the wildcard ranges to `spans` when it is given.
  bool match(std::string_view input, std::vector<std::pair<std::size_t, std::size_t>>* spans) const;

  // literals_[0] before the first wildcard, literals_[i] after wildcard i.
  std::vector<std::string> literals_;
};

}  // namespace tessora::urlpattern_detail
