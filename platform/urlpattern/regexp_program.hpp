// The compiled form of an expression: instructions for the backtracking machine and the
// character classes they test. Shared by the compiler and the machine only.
#pragma once

#include <cstddef>
#include <vector>

namespace tessora::urlpattern_detail {

inline constexpr std::size_t kUnsetPosition = static_cast<std::size_t>(-1);

struct Range {
  char32_t lo;
  char32_t hi;
};

// A class of the unicode-sets grammar: a union of ranges and nested classes, or an
// intersection or difference of nested classes; negation applies last.
struct CharClass {
  enum class Op { Union, Intersection, Subtraction } op = Op::Union;
  bool negated = false;
  std::vector<Range> ranges;
  std::vector<CharClass> operands;

  bool contains_exactly(char32_t c) const;
  // With `ignore_case`, a code point also belongs when one of its case variants does.
  bool contains(char32_t c, bool ignore_case) const;
};

CharClass class_of(std::vector<Range> ranges, bool negated);
CharClass digit_class(bool negated);
CharClass word_class(bool negated);
CharClass space_class(bool negated);

char32_t fold_case(char32_t c);
bool is_line_terminator(char32_t c);
bool is_word_char(char32_t c);

enum class AssertKind { Begin, End, WordBoundary, NotWordBoundary };

enum class Op {
  Char,
  Any,
  Class,
  Split,
  Jump,
  Save,
  Assert,
  SetMark,
  CheckProgress,
  ResetCaptures,
  Lookahead,
  BackRef,
  Match
};

struct Inst {
  explicit Inst(Op o, char32_t character = 0, std::size_t first = 0, std::size_t second = 0,
                std::size_t third = 0)
      : op(o), ch(character), a(first), b(second), c(third) {}
  Op op;
  char32_t ch = 0;
  std::size_t a = 0;
  std::size_t b = 0;
  std::size_t c = 0;
  AssertKind assertion = AssertKind::Begin;
};

struct RegexpProgram {
  std::vector<Inst> code;
  std::vector<CharClass> classes;
  std::size_t capture_count = 0;  // without group 0
  std::size_t mark_count = 0;     // registers of the empty-iteration checks
  bool ignore_case = false;
};

}  // namespace tessora::urlpattern_detail
