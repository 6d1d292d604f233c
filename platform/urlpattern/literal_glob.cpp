#include "urlpattern/literal_glob.hpp"

namespace tessora::urlpattern_detail {
namespace {

// "." of the generated expressions takes any code point but these.
bool holds_line_terminator(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') return true;
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<LiteralGlob> LiteralGlob::of(const std::vector<Part>& parts, bool ignore_case) {
  if (ignore_case) return std::nullopt;
  LiteralGlob glob;
  glob.literals_.reserve(parts.size() + 1);
  glob.literals_.emplace_back();
  for (const Part& part : parts) {
    if (part.modifier != PartModifier::None) return std::nullopt;
    if (part.type == PartType::FixedText) {
      glob.literals_.back() += part.value;
    } else if (part.type == PartType::FullWildcard) {
      glob.literals_.back() += part.prefix;
      glob.literals_.push_back(part.suffix);
    } else {
      return std::nullopt;
    }
  }
  for (const std::string& literal : glob.literals_) {
    if (holds_line_terminator(literal)) return std::nullopt;
  }
  return glob;
}

bool LiteralGlob::match(std::string_view input,
                        std::vector<std::pair<std::size_t, std::size_t>>* spans) const {
  const std::string_view first = literals_.front();
  const std::string_view last = literals_.back();
  const std::size_t wildcards = literals_.size() - 1;
  if (wildcards == 0) return input == first;
  if (input.size() < first.size() + last.size() || !input.starts_with(first) ||
      !input.ends_with(last)) {
    return false;
  }
  // Literal text is valid UTF-8 and starts on a code point, so a byte match here is a code point
  // match wherever the expression machine would have decoded the input.
  if (holds_line_terminator(input)) return false;
  if (spans != nullptr) spans->assign(wildcards, {0, 0});
  // Placing every literal as late as it can go gives each wildcard, from the first on, the
  // longest run that leaves the rest a match: the greedy choice of a backtracking matcher.
  const std::size_t low = first.size();
  std::size_t high = input.size() - last.size();
  for (std::size_t i = wildcards - 1; i >= 1; --i) {
    const std::string_view literal = literals_[i];
    if (high < low + literal.size()) return false;
    const std::size_t at = input.rfind(literal, high - literal.size());
    if (at == std::string_view::npos || at < low) return false;
    if (spans != nullptr) (*spans)[i] = {at + literal.size(), high};
    high = at;
  }
  if (spans != nullptr) (*spans)[0] = {low, high};
  return true;
}

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> LiteralGlob::exec(
    std::string_view input) const {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  if (!match(input, &spans)) return std::nullopt;
  return spans;
}

bool LiteralGlob::test(std::string_view input) const {
  return match(input, nullptr);
}

}  // namespace tessora::urlpattern_detail
