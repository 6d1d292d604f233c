// One compiled component of a URL pattern (protocol, hostname, pathname, ...).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "urlpattern/literal_glob.hpp"
#include "urlpattern/part.hpp"
#include "urlpattern/regexp.hpp"

namespace tessora::urlpattern_detail {

// Captured groups in the order of the component's group names; an optional group that took no
// part in the match is absent.
using GroupValues = std::vector<std::optional<std::string>>;

class Component {
 public:
  // Raises Tokenize, Parse, Canonicalize or RegularExpression failures.
  static Component compile(std::string_view input, const EncodingCallback& encode,
                           const PatternOptions& options);

  // No match: nullopt. Raises a Match failure when the expression engine cannot decide.
  std::optional<GroupValues> exec(std::string_view input) const;
  // The same decision without the groups.
  bool test(std::string_view input) const;

  const std::string& pattern_string() const { return pattern_string_; }
  const std::vector<std::string>& group_names() const { return group_names_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }

 private:
  std::string pattern_string_;
  std::vector<std::string> group_names_;
  bool has_regexp_groups_ = false;
  // Capture number of each group name; an expression group may hold named groups of its own.
  std::vector<std::size_t> capture_of_group_;
  // One variant rather than two optionals keeps a whole compiled pattern under the size from
  // which the allocator starts merging free blocks on every request.
  std::variant<LiteralGlob, Regexp> matcher_;
};

bool protocol_component_matches_special_scheme(const Component& protocol);

}  // namespace tessora::urlpattern_detail
