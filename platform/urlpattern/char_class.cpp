/*
 * Character-class membership and the fixed classes the expression machine uses. A CharClass holds
 * inclusive code point ranges plus nested operand classes, combined by union, intersection or
 * "first operand minus the rest", and may be negated. contains_exactly walks that tree for one
 * code point; contains retries through ICU case mappings when case is ignored.
 */
#include <unicode/uchar.h>

#include "urlpattern/regexp_program.hpp"

namespace tessora::urlpattern_detail {

// ICU simple default folding, so 'A' and 'a' both fold to 'a'.
char32_t fold_case(char32_t c) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

bool is_line_terminator(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

// ASCII only, the same set word_class builds; a letter such as U+00E9 is not a word character.
bool is_word_char(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
         c == U'_';
}

bool CharClass::contains_exactly(char32_t c) const {
  bool r = false;
  // Union holds c when any own range or any operand does; once a hit is found, the remaining
  // operands are not asked.
  if (op == Op::Union) {
    for (const Range& range : ranges) {
      if (c >= range.lo && c <= range.hi) r = true;
    }
    for (const CharClass& o : operands) {
      if (!r && o.contains_exactly(c)) r = true;
    }
  } else if (op == Op::Intersection) {
    // Starts true, so an intersection with no operands holds every code point before negation.
    r = true;
    for (const CharClass& o : operands) r = r && o.contains_exactly(c);
  } else {
    // Holds c when the first operand does and no later one does; with no operands it holds
    // nothing. For operands [a-z] and [aeiou], 'b' is in and 'e' is out.
    r = !operands.empty() && operands[0].contains_exactly(c);
    for (std::size_t i = 1; r && i < operands.size(); ++i) r = !operands[i].contains_exactly(c);
  }
  // Negation comes last, so a negated [0-9] union holds every code point but the ten digits.
  return negated ? !r : r;
}

bool CharClass::contains(char32_t c, bool ignore_case) const {
  if (contains_exactly(c)) return true;
  if (!ignore_case) return false;
  const auto u = static_cast<UChar32>(c);
  // Variants equal to c are skipped because contains_exactly already rejected c. For a class [a-z]
  // and c = 'Q', the fold 'q' matches.
  for (UChar32 variant : {u_foldCase(u, U_FOLD_CASE_DEFAULT), u_tolower(u), u_toupper(u)}) {
    if (static_cast<char32_t>(variant) != c && contains_exactly(static_cast<char32_t>(variant)))
      return true;
  }
  return false;
}

CharClass class_of(std::vector<Range> ranges, bool negated) {
  CharClass c;
  c.ranges = std::move(ranges);
  c.negated = negated;
  return c;
}

CharClass digit_class(bool negated) {
  return class_of({{U'0', U'9'}}, negated);
}
CharClass word_class(bool negated) {
  return class_of({{U'a', U'z'}, {U'A', U'Z'}, {U'0', U'9'}, {U'_', U'_'}}, negated);
}
CharClass space_class(bool negated) {
  // \t through \r covers tab, line feed, vertical tab, form feed and carriage return; the rest are
  // Unicode space separators, the line and paragraph separators, and U+FEFF.
  return class_of({{U'\t', U'\r'},
                   {U' ', U' '},
                   {U'\u00A0', U'\u00A0'},
                   {U'\u1680', U'\u1680'},
                   {U'\u2000', U'\u200A'},
                   {U'\u2028', U'\u2029'},
                   {U'\u202F', U'\u202F'},
                   {U'\u205F', U'\u205F'},
                   {U'\u3000', U'\u3000'},
                   {U'\uFEFF', U'\uFEFF'}},
                  negated);
}

}  // namespace tessora::urlpattern_detail
