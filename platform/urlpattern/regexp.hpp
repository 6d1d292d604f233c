// A small regular-expression engine with the expression grammar's unicode-sets semantics, for
// the expressions a URL pattern generates. It matches by code point, keeps its backtracking
// state on the heap (long inputs cannot exhaust the stack) and gives up after a step budget
// instead of running away on a pathological expression.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tessora::urlpattern_detail {

struct RegexpProgram;

// Byte ranges in the input, one per capturing group; absent for a group that took no part.
using RegexpCaptures = std::vector<std::optional<std::pair<std::size_t, std::size_t>>>;

class Regexp {
 public:
  // Fails with a description of what the grammar does not allow here.
  static Result<Regexp, std::string> compile(std::string_view pattern, bool ignore_case);

  // Matches at the start of `input` only (the generated expressions anchor themselves).
  // nullopt: no match. Error: the step budget ran out.
  Result<std::optional<RegexpCaptures>, std::string> exec(std::string_view input) const;

  std::size_t capture_count() const;

 private:
  explicit Regexp(std::shared_ptr<const RegexpProgram> program) : program_(std::move(program)) {}
  std::shared_ptr<const RegexpProgram> program_;
};

}  // namespace tessora::urlpattern_detail
