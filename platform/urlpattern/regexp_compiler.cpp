/*
 * Compiles a regular expression into the instruction list that Regexp executes. Parser decodes the
 * UTF-8 pattern into code points and builds a Node tree by recursive descent, storing each
 * top-level character class in the program as it goes. Named back references are resolved only
 * after the whole tree exists, so they may point forward. Emitter then walks the finished tree
 * once. It turns groups into Save pairs, choices into Split and Jump, and repetition into unrolled
 * copies with marks that reject empty iterations. Both write into the same RegexpProgram, because
 * Class instructions index the classes the parser stored there.
 */
#include <map>

#include "urlpattern/code_points.hpp"
#include "urlpattern/regexp.hpp"
#include "urlpattern/regexp_program.hpp"

namespace tessora::urlpattern_detail {
namespace {

// Stands for an unbounded max, so it must be excluded before any ordering comparison.
constexpr int kInfinite = -1;
// Once code grows past this size, emission stops and compile reports "expression too large".
constexpr std::size_t kMaxProgramSize = 100'000;
// Groups and classes nest by recursion in the compiler; deeper nesting is refused.
constexpr std::size_t kMaxNesting = 200;

// Which fields matter depends on kind. kids holds the operands, exactly one for Group, Repeat and
// Look.
struct Node {
  enum class Kind {
    Empty,
    Char,
    Any,
    Class,
    Assert,
    Group,
    Alternation,
    Concat,
    Repeat,
    Look,
    BackRef
  };
  explicit Node(Kind k) : kind(k) {}
  Kind kind;
  char32_t ch = 0;
  std::size_t class_index = 0;
  AssertKind assertion = AssertKind::Begin;
  std::size_t group = 0;   // Group: its number; BackRef: the group it names (0 until resolved)
  std::string group_name;  // BackRef by name
  bool negate = false;
  bool greedy = true;
  // max is kInfinite for "*", "+" and "{n,}".
  int min = 0;
  int max = 0;
  std::size_t first_inner_group =
      0;  // Repeat: groups inside the repeated atom, reset per iteration
  std::size_t end_inner_group = 0;
  std::vector<Node> kids;
};

class Parser {
 public:
  // Counting groups before parsing lets a numbered back reference be checked against the total
  // even when its group comes later.
  Parser(std::string_view pattern, RegexpProgram& program) : program_(program) {
    std::size_t i = 0;
    while (i < pattern.size()) text_.push_back(next_code_point(pattern, i));
    total_groups_ = count_groups();
  }

  Result<Node, std::string> parse() {
    Node root = disjunction();
    if (!error_.empty()) return Err{error_};
    // A stray ")" at top level ends alternative without setting an error, so leftover input means
    // an unmatched ")".
    if (pos_ < text_.size()) return Err{std::string("unmatched ')'")};
    resolve_names(root);
    if (!error_.empty()) return Err{error_};
    return root;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char32_t peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : 0;
  }
  bool eat(char32_t c) {
    if (!at_end() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Only the first message is kept. Jumping to the end stops every enclosing loop, and callers
  // unwind by checking error_.
  Node failed(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    pos_ = text_.size();
    return Node{Node::Kind::Empty};
  }

  // Capturing groups of the whole expression, so that "\2" can be told from an invalid escape
  // before the second group is reached.
  std::size_t count_groups() const {
    // Counts "(" outside classes that is not followed by "?", plus "(?<" not followed by "=" or
    // "!". Escaped characters are skipped, so "(a)(?:b)(?<n>c)(?<=d)" counts 2.
    std::size_t count = 0;
    bool in_class = false;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      const char32_t c = text_[i];
      if (c == U'\\') {
        ++i;
      } else if (c == U'[') {
        in_class = true;
      } else if (c == U']') {
        in_class = false;
      } else if (c == U'(' && !in_class) {
        if (i + 1 >= text_.size() || text_[i + 1] != U'?') {
          ++count;
        } else if (i + 2 < text_.size() && text_[i + 2] == U'<' && i + 3 < text_.size() &&
                   text_[i + 3] != U'=' && text_[i + 3] != U'!') {
          ++count;
        }
      }
    }
    return count;
  }

  Node disjunction() {
    if (++depth_ > kMaxNesting) return failed("groups nested too deeply");
    // Depth counts group and class nesting together. The guard undoes the increment when the call
    // returns past the limit check, so siblings do not accumulate depth.
    struct Leave {
      std::size_t& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    Node first = alternative();
    // Only a "|" creates an Alternation node; a single alternative is returned as is.
    if (peek() != U'|') return first;
    Node alt{Node::Kind::Alternation};
    alt.kids.push_back(std::move(first));
    while (eat(U'|')) alt.kids.push_back(alternative());
    return alt;
  }

  Node alternative() {
    // An empty alternative, as in "a|", is a Concat with no kids. It emits nothing and so matches
    // the empty string.
    Node seq{Node::Kind::Concat};
    while (!at_end() && peek() != U'|' && peek() != U')') {
      seq.kids.push_back(term());
      if (!error_.empty()) break;
    }
    return seq;
  }

  Node term() {
    const char32_t c = peek();
    if (c == U'^' || c == U'$') {
      ++pos_;
      Node n{Node::Kind::Assert};
      n.assertion = c == U'^' ? AssertKind::Begin : AssertKind::End;
      return n;
    }
    if (c == U'\\' && (peek(1) == U'b' || peek(1) == U'B')) {
      pos_ += 2;
      Node n{Node::Kind::Assert};
      n.assertion =
          text_[pos_ - 1] == U'b' ? AssertKind::WordBoundary : AssertKind::NotWordBoundary;
      return n;
    }
    if (c == U'(' && peek(1) == U'?' && (peek(2) == U'=' || peek(2) == U'!')) {
      pos_ += 3;
      Node n{Node::Kind::Look};
      n.negate = text_[pos_ - 1] == U'!';
      n.kids.push_back(disjunction());
      if (!eat(U')')) return failed("unterminated lookahead");
      // Returning here skips the quantifier check, so in "(?=a)*" the next term finds "*" with
      // nothing to repeat and fails.
      return n;  // lookaheads take no quantifier here
    }
    if (c == U'(' && peek(1) == U'?' && peek(2) == U'<' && (peek(3) == U'=' || peek(3) == U'!')) {
      return failed("lookbehind assertions are not supported");
    }
    const std::size_t groups_before = next_group_;
    Node atom_node = atom();
    if (!error_.empty()) return atom_node;
    int min = 0;
    int max = 0;
    if (eat(U'*')) {
      min = 0;
      max = kInfinite;
    } else if (eat(U'+')) {
      min = 1;
      max = kInfinite;
    } else if (eat(U'?')) {
      min = 0;
      max = 1;
    } else if (peek() == U'{') {
      // A "{" that does not form a quantifier is an error, not a literal brace.
      if (!braced_quantifier(min, max)) return failed("incomplete quantifier");
    } else {
      return atom_node;
    }
    // Without the kInfinite test, "{2,}" would look out of order because kInfinite is -1.
    if (max != kInfinite && max < min) return failed("numbers out of order in quantifier");
    Node rep{Node::Kind::Repeat};
    rep.min = min;
    rep.max = max;
    rep.greedy = !eat(U'?');
    // Groups opened inside the atom are numbered above groups_before. For "(a)(b)*" the range is
    // [2,3), and an atom without groups gives an empty range.
    rep.first_inner_group = groups_before + 1;
    rep.end_inner_group = next_group_ + 1;
    rep.kids.push_back(std::move(atom_node));
    return rep;
  }

  bool read_number(int& out) {
    if (at_end() || !is_ascii_digit(peek())) return false;
    long value = 0;
    while (!at_end() && is_ascii_digit(peek())) {
      value = value * 10 + static_cast<long>(text_[pos_++] - U'0');
      // Clamping prevents overflow on long digit runs. A clamped count is still refused later by
      // emit_repeat's limit.
      if (value > 100000) value = 100000;
    }
    out = static_cast<int>(value);
    return true;
  }

  bool braced_quantifier(int& min, int& max) {
    // Accepts "{n}", "{n,}" and "{n,m}". "{,m}" fails because a number must come first.
    ++pos_;  // '{'
    if (!read_number(min)) return false;
    max = min;
    if (eat(U',')) {
      max = kInfinite;
      if (is_ascii_digit(peek()) && !read_number(max)) return false;
    }
    return eat(U'}');
  }

  Node atom() {
    const char32_t c = peek();
    if (c == U'.') {
      ++pos_;
      return Node{Node::Kind::Any};
    }
    if (c == U'(') return group();
    if (c == U'[') {
      ++pos_;
      Node n{Node::Kind::Class};
      // The index is taken before class_contents runs. Nested classes live inside their parent
      // rather than in program_.classes, so the index matches the slot filled by the push below.
      n.class_index = program_.classes.size();
      CharClass cls = class_contents();
      if (!error_.empty()) return Node{Node::Kind::Empty};
      program_.classes.push_back(std::move(cls));
      return n;
    }
    if (c == U'\\') return atom_escape();
    // These characters mean something only after an atom or inside a construct, so "a**" or "+a"
    // fails here.
    if (c == U'*' || c == U'+' || c == U'?' || c == U'{' || c == U'}' || c == U']' || c == U')') {
      return failed("nothing to repeat or lone syntax character");
    }
    ++pos_;
    Node n{Node::Kind::Char};
    n.ch = c;
    return n;
  }

  Node group() {
    ++pos_;  // '('
    Node n{Node::Kind::Group};
    if (eat(U'?')) {
      if (eat(U':')) {
        // "(?:...)" becomes a Concat, which emits no Save instructions.
        n.kind = Node::Kind::Concat;
        n.kids.push_back(disjunction());
        if (!eat(U')')) return failed("unterminated group");
        return n;
      }
      if (!eat(U'<')) return failed("invalid group");
      std::string name = group_name();
      if (name.empty()) return failed("invalid capture group name");
      if (names_.count(name) != 0) return failed("duplicate capture group name");
      // Numbers are given when "(" is read, before the contents, matching count_groups'
      // left-to-right order.
      n.group = ++next_group_;
      names_[name] = n.group;
    } else {
      n.group = ++next_group_;
    }
    n.kids.push_back(disjunction());
    if (!eat(U')')) return failed("unterminated group");
    return n;
  }

  // After "<": the name up to ">", which is consumed.
  std::string group_name() {
    // Returns empty both for an invalid character and for a missing ">". "(?<>" is also empty, so
    // callers treat empty as failure.
    std::string name;
    bool first = true;
    while (!at_end() && peek() != U'>') {
      const char32_t c = text_[pos_++];
      if (!is_valid_name_code_point(c, first)) return {};
      append_code_point(name, c);
      first = false;
    }
    if (!eat(U'>')) return {};
    return name;
  }

  bool hex_digits(std::size_t count, char32_t& out) {
    // Reads exactly count digits, consuming as it goes. End of input peeks as 0 and fails.
    char32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char32_t c = peek();
      int digit = -1;
      if (c >= U'0' && c <= U'9')
        digit = static_cast<int>(c - U'0');
      else if (c >= U'a' && c <= U'f')
        digit = static_cast<int>(c - U'a') + 10;
      else if (c >= U'A' && c <= U'F')
        digit = static_cast<int>(c - U'A') + 10;
      if (digit < 0) return false;
      value = value * 16 + static_cast<char32_t>(digit);
      ++pos_;
    }
    out = value;
    return true;
  }

  // After "\u": four hex digits (a surrogate pair written as two escapes is one code point) or
  // a braced code point.
  bool unicode_escape(char32_t& out) {
    if (eat(U'{')) {
      char32_t value = 0;
      std::size_t digits = 0;
      while (!at_end() && peek() != U'}') {
        char32_t d = 0;
        if (!hex_digits(1, d)) return false;
        value = value * 16 + d;
        // Checked per digit, so the value never exceeds the code point range or overflows.
        if (value > 0x10FFFF) return false;
        ++digits;
      }
      if (digits == 0 || !eat(U'}')) return false;
      out = value;
      return true;
    }
    if (!hex_digits(4, out)) return false;
    if (out >= 0xD800 && out <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
      const std::size_t save = pos_;
      pos_ += 2;
      char32_t low = 0;
      if (hex_digits(4, low) && low >= 0xDC00 && low <= 0xDFFF) {
        out = 0x10000 + ((out - 0xD800) << 10) + (low - 0xDC00);
      } else {
        pos_ = save;
      }
    }
    return true;
  }

  // A character escape after "\" (the backslash consumed); `in_class` widens identity escapes
  // to the class punctuators. Returns false for an escape the grammar does not allow.
  bool character_escape(char32_t& out, bool in_class) {
    const char32_t c = text_[pos_++];
    switch (c) {
      case U'f':
        out = U'\f';
        return true;
      case U'n':
        out = U'\n';
        return true;
      case U'r':
        out = U'\r';
        return true;
      case U't':
        out = U'\t';
        return true;
      case U'v':
        out = U'\v';
        return true;
      case U'0':
        // "\0" is accepted only when no digit follows; "\01" is rejected.
        if (is_ascii_digit(peek())) return false;
        out = 0;
        return true;
      case U'c': {
        const char32_t letter = peek();
        if (!((letter >= U'a' && letter <= U'z') || (letter >= U'A' && letter <= U'Z')))
          return false;
        ++pos_;
        // The code modulo 32, so "\cJ" (74) gives 10.
        out = letter % 32;
        return true;
      }
      case U'x':
        return hex_digits(2, out);
      case U'u':
        return unicode_escape(out);
      default:
        break;
    }
    // Identity escapes cover only syntax characters, plus the punctuators and "\b" as backspace
    // inside a class. "\a", or "\-" outside a class, is rejected.
    static constexpr std::u32string_view kSyntax = U"^$\\.*+?()[]{}|/";
    static constexpr std::u32string_view kClassPunctuators = U"&-!#%,:;<=>@`~";
    if (kSyntax.find(c) != std::u32string_view::npos) {
      out = c;
      return true;
    }
    if (in_class && kClassPunctuators.find(c) != std::u32string_view::npos) {
      out = c;
      return true;
    }
    if (in_class && c == U'b') {
      out = U'\b';
      return true;
    }
    return false;
  }

  // \d \D \s \S \w \W after the backslash; false when `c` is none of them.
  static bool class_escape(char32_t c, CharClass& out) {
    switch (c) {
      case U'd':
        out = digit_class(false);
        return true;
      case U'D':
        out = digit_class(true);
        return true;
      case U's':
        out = space_class(false);
        return true;
      case U'S':
        out = space_class(true);
        return true;
      case U'w':
        out = word_class(false);
        return true;
      case U'W':
        out = word_class(true);
        return true;
      default:
        return false;
    }
  }

  Node atom_escape() {
    ++pos_;  // '\'
    if (at_end()) return failed("\\ at end of pattern");
    const char32_t c = peek();
    CharClass cls;
    if (class_escape(c, cls)) {
      ++pos_;
      Node n{Node::Kind::Class};
      n.class_index = program_.classes.size();
      program_.classes.push_back(std::move(cls));
      return n;
    }
    if (c == U'p' || c == U'P') return failed("unicode property escapes are not supported");
    if (c >= U'1' && c <= U'9') {
      int number = 0;
      // Reads the whole number, so "\12" names group 12. It may refer to a later group but not
      // past total_groups_.
      read_number(number);
      if (static_cast<std::size_t>(number) > total_groups_) return failed("invalid escape");
      Node n{Node::Kind::BackRef};
      n.group = static_cast<std::size_t>(number);
      return n;
    }
    if (c == U'k') {
      ++pos_;
      if (!eat(U'<')) return failed("invalid named reference");
      Node n{Node::Kind::BackRef};
      // resolve_names fills in the number after parsing, so the reference may precede its group.
      n.group_name = group_name();
      if (n.group_name.empty()) return failed("invalid named reference");
      return n;
    }
    char32_t ch = 0;
    if (!character_escape(ch, false)) return failed("invalid escape");
    Node n{Node::Kind::Char};
    n.ch = ch;
    return n;
  }

  // One operand of a class: a nested class, a class escape or a single character. `single`
  // receives the character when the operand is one, so the caller can form a range.
  bool class_operand(CharClass& out, std::optional<char32_t>& single) {
    // Only a plain or escaped character sets single. A nested class or class escape leaves it
    // empty, so it cannot end a range.
    single.reset();
    if (at_end()) return false;
    const char32_t c = text_[pos_];
    if (c == U'[') {
      ++pos_;
      out = class_contents();
      return error_.empty();
    }
    if (c == U'\\') {
      ++pos_;
      if (at_end()) return false;
      if (class_escape(peek(), out)) {
        ++pos_;
        return true;
      }
      if (peek() == U'p' || peek() == U'P' || peek() == U'q') {
        failed("unicode property and string escapes are not supported");
        return false;
      }
      char32_t ch = 0;
      if (!character_escape(ch, true)) return false;
      single = ch;
      out = class_of({{ch, ch}}, false);
      return true;
    }
    ++pos_;
    single = c;
    out = class_of({{c, c}}, false);
    return true;
  }

  // After "[": the class up to and including "]".
  CharClass class_contents() {
    if (++depth_ > kMaxNesting) {
      failed("classes nested too deeply");
      return CharClass{};
    }
    struct Leave {
      std::size_t& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    CharClass result;
    result.negated = eat(U'^');
    if (eat(U']')) return result;  // "[]" matches nothing, "[^]" anything
    CharClass first;
    std::optional<char32_t> first_single;
    if (!class_operand(first, first_single)) {
      failed("invalid character class");
      return result;
    }
    // "--" (subtraction) or "&&" (intersection) after the first operand joins every operand.
    const char32_t set_operator = peek();
    // The operator found after the first operand joins all the rest: "[\w--\d--_]" subtracts both.
    // A different operator stops the loop and then fails on the missing "]".
    if ((set_operator == U'-' || set_operator == U'&') && peek(1) == set_operator) {
      result.op = set_operator == U'-' ? CharClass::Op::Subtraction : CharClass::Op::Intersection;
      result.operands.push_back(std::move(first));
      while (peek() == set_operator && peek(1) == set_operator) {
        pos_ += 2;
        CharClass next;
        std::optional<char32_t> ignored;
        if (!class_operand(next, ignored)) {
          failed("invalid character class");
          return result;
        }
        result.operands.push_back(std::move(next));
      }
    } else {
      CharClass operand = std::move(first);
      std::optional<char32_t> single = first_single;
      for (;;) {
        // A "-" between single characters forms a range. Before "]" it is literal, so "[a-]" holds
        // "a" and "-". "[z-a]" fails because the upper end is lower.
        if (single && peek() == U'-' && peek(1) != U']' && peek(1) != 0) {
          ++pos_;
          CharClass upper;
          std::optional<char32_t> hi;
          if (!class_operand(upper, hi) || !hi || *hi < *single) {
            failed("invalid range in character class");
            return result;
          }
          result.ranges.push_back(Range{*single, *hi});
        } else if (single) {
          result.ranges.push_back(Range{*single, *single});
        } else {
          // Class escapes and nested classes stay separate operands beside the ranges.
          result.operands.push_back(std::move(operand));
        }
        if (at_end() || peek() == U']') break;
        if (!class_operand(operand, single)) {
          failed("invalid character class");
          return result;
        }
      }
    }
    if (!eat(U']')) failed("unterminated character class");
    return result;
  }

  void resolve_names(Node& node) {
    // An unknown name sets error_, which parse checks after this walk.
    if (node.kind == Node::Kind::BackRef && !node.group_name.empty()) {
      auto it = names_.find(node.group_name);
      if (it == names_.end()) {
        error_ = "invalid named reference";
        return;
      }
      node.group = it->second;
    }
    for (Node& kid : node.kids) resolve_names(kid);
  }

  RegexpProgram& program_;
  std::u32string text_;
  std::size_t pos_ = 0;
  std::size_t next_group_ = 0;
  std::size_t total_groups_ = 0;
  std::size_t depth_ = 0;
  std::map<std::string, std::size_t> names_;
  std::string error_;

 public:
  // The number of groups actually parsed, which becomes the program's capture count.
  std::size_t group_count() const { return next_group_; }
};

class Emitter {
 public:
  explicit Emitter(RegexpProgram& program) : program_(program) {}

  bool emit(const Node& node) {
    // The cap is checked at every node, so a large unrolled repeat stops early. False is reported
    // as "expression too large".
    if (program_.code.size() > kMaxProgramSize) return false;
    auto& code = program_.code;
    switch (node.kind) {
      case Node::Kind::Empty:
        return true;
      case Node::Kind::Char:
        code.push_back(Inst{Op::Char, node.ch});
        return true;
      case Node::Kind::Any:
        code.push_back(Inst{Op::Any});
        return true;
      case Node::Kind::Class:
        code.push_back(Inst{Op::Class, 0, node.class_index});
        return true;
      case Node::Kind::BackRef:
        code.push_back(Inst{Op::BackRef, 0, node.group});
        return true;
      case Node::Kind::Assert: {
        Inst inst{Op::Assert};
        inst.assertion = node.assertion;
        code.push_back(inst);
        return true;
      }
      case Node::Kind::Group:
        // Group n writes slots 2n and 2n+1 around the span its contents match.
        code.push_back(Inst{Op::Save, 0, 2 * node.group});
        if (!emit(node.kids[0])) return false;
        code.push_back(Inst{Op::Save, 0, 2 * node.group + 1});
        return true;
      case Node::Kind::Concat:
        for (const Node& kid : node.kids) {
          if (!emit(kid)) return false;
        }
        return true;
      case Node::Kind::Alternation: {
        // For "a|b|c" the code is 0 Split(1,3), 1 a, 2 Jump, 3 Split(4,6), 4 b, 5 Jump, 6 c, with
        // both jumps patched to 7.
        std::vector<std::size_t> exits;
        for (std::size_t i = 0; i < node.kids.size(); ++i) {
          std::size_t split = 0;
          const bool last = i + 1 == node.kids.size();
          if (!last) {
            split = code.size();
            code.push_back(Inst{Op::Split, 0, split + 1, 0});
          }
          if (!emit(node.kids[i])) return false;
          if (!last) {
            exits.push_back(code.size());
            code.push_back(Inst{Op::Jump});
            code[split].b = code.size();
          }
        }
        for (std::size_t e : exits) code[e].a = code.size();
        return true;
      }
      case Node::Kind::Look: {
        const std::size_t look = code.size();
        // The sub-expression runs as its own program ending in Match. b carries the negation flag,
        // and c is patched to the instruction after that Match.
        code.push_back(Inst{Op::Lookahead, 0, look + 1, node.negate ? 1u : 0u});
        if (!emit(node.kids[0])) return false;
        code.push_back(Inst{Op::Match});
        code[look].c = code.size();
        return true;
      }
      case Node::Kind::Repeat:
        return emit_repeat(node);
    }
    // Reached only for a kind outside the enumeration.
    return false;
  }

 private:
  void reset_inner_groups(const Node& node) {
    // Emits nothing when the repeated atom has no groups.
    if (node.first_inner_group < node.end_inner_group) {
      program_.code.push_back(
          Inst{Op::ResetCaptures, 0, node.first_inner_group, node.end_inner_group});
    }
  }

  // One optional iteration: an empty match of it fails, as the grammar requires.
  bool emit_optional_iteration(const Node& node, std::size_t mark) {
    // Inner captures are cleared each iteration, so for "(?:(a)|b)+" on "ab" group 1 is absent
    // after the iteration that matched "b".
    program_.code.push_back(Inst{Op::SetMark, 0, mark});
    reset_inner_groups(node);
    if (!emit(node.kids[0])) return false;
    program_.code.push_back(Inst{Op::CheckProgress, 0, mark});
    return true;
  }

  void push_split(std::size_t& at, bool greedy) {
    at = program_.code.size();
    // Targets are filled by patch_split once the exit is known, so greedy is unused here.
    program_.code.push_back(Inst{Op::Split, 0, 0, 0});
    (void)greedy;
  }

  void patch_split(std::size_t at, std::size_t body, std::size_t exit, bool greedy) {
    // Greedy puts the body in a and the exit in b; lazy swaps them, so the preference lies in the
    // order of the targets.
    program_.code[at].a = greedy ? body : exit;
    program_.code[at].b = greedy ? exit : body;
  }

  bool emit_repeat(const Node& node) {
    auto& code = program_.code;
    const std::size_t limit = 1000;
    // Every mandatory copy and optional iteration is emitted separately. Large counts are refused,
    // so "a{2000}" or "a{1,1500}" makes compile fail.
    if (static_cast<std::size_t>(node.min) > limit ||
        (node.max != kInfinite && static_cast<std::size_t>(node.max - node.min) > limit)) {
      return false;
    }
    for (int i = 0; i < node.min; ++i) {
      reset_inner_groups(node);
      if (!emit(node.kids[0])) return false;
    }
    // One mark per repeat node, shared by all of its optional iterations.
    const std::size_t mark = program_.mark_count++;
    // Unbounded: a Split, one optional iteration, then a Jump back to the Split, whose exit is
    // patched to the instruction after the Jump.
    if (node.max == kInfinite) {
      std::size_t split = 0;
      push_split(split, node.greedy);
      const std::size_t body = code.size();
      if (!emit_optional_iteration(node, mark)) return false;
      code.push_back(Inst{Op::Jump, 0, split});
      patch_split(split, body, code.size(), node.greedy);
      return true;
    }
    std::vector<std::size_t> splits;
    for (int i = node.min; i < node.max; ++i) {
      std::size_t split = 0;
      push_split(split, node.greedy);
      splits.push_back(split);
      if (!emit_optional_iteration(node, mark)) return false;
    }
    // All Splits exit to the same end, so skipping one optional iteration skips the rest. "a{2,4}"
    // gives two plain copies, then two Split-guarded iterations.
    for (std::size_t s : splits) patch_split(s, s + 1, code.size(), node.greedy);
    return true;
  }

  RegexpProgram& program_;
};

}  // namespace

// Parse errors return the parser's message; any emission failure becomes "expression too large". A
// final Match ends the program, which the returned Regexp shares as const.
Result<Regexp, std::string> Regexp::compile(std::string_view pattern, bool ignore_case) {
  auto program = std::make_shared<RegexpProgram>();
  program->ignore_case = ignore_case;
  Parser parser(pattern, *program);
  auto root = parser.parse();
  if (!root.ok()) return Err{std::move(root).error()};
  program->capture_count = parser.group_count();
  Emitter emitter(*program);
  if (!emitter.emit(root.value())) return Err{std::string("expression too large")};
  program->code.push_back(Inst{Op::Match});
  return Regexp(std::move(program));
}

std::size_t Regexp::capture_count() const {
  return program_->capture_count;
}

}  // namespace tessora::urlpattern_detail
