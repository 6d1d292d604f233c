/*
 * Runs a compiled expression against a UTF-8 string with a backtracking interpreter. exec decodes
 * the input into code points and records each one's byte offset. It then fills a register vector
 * with the unset value and hands it to Machine::run. The vector holds two slots per capture group,
 * group 0 included, then one slot per mark. run pushes a choice point at every Split and logs each
 * register write. On failure it pops the newest choice and rolls the registers back to the log
 * height saved with it. Registers hold code point indices, which exec maps back to byte offsets
 * only after a match.
 */
#include "urlpattern/code_points.hpp"
#include "urlpattern/regexp.hpp"
#include "urlpattern/regexp_program.hpp"

namespace tessora::urlpattern_detail {
namespace {

constexpr std::size_t kUnset = kUnsetPosition;
// Steps allowed for one match: a fixed allowance plus a linear share of the input, so that every
// expression that does a bounded amount of work per code point finishes, while a pathological
// one (exponential backtracking) fails quickly instead of stalling a command call.
constexpr std::size_t kBaseStepBudget = 1'000'000;
// For example, a 1,000 code point input gets 1,000,000 + 100 * 1,000 = 1,100,000 steps.
constexpr std::size_t kStepsPerCodePoint = 100;

struct Input {
  std::u32string cps;
  // offsets has one entry more than cps, so a capture ending at cps.size() still maps to a byte
  // offset.
  std::vector<std::size_t> offsets;  // byte offset of each code point, plus the end
};

class Machine {
 public:
  // The budget is fixed here, and steps_ belongs to the Machine, so nested lookahead runs draw on
  // the same allowance.
  Machine(const RegexpProgram& program, const Input& input)
      : p_(program), in_(input), budget_(kBaseStepBudget + kStepsPerCodePoint * input.cps.size()) {}

  // Runs from `pc` at `pos` with `regs`; on success `regs` holds the winning state.
  Result<bool, std::string> run(std::size_t pc, std::size_t pos, std::vector<std::size_t>& regs) {
    // A saved alternative: where to resume, at which position, and how long the undo log was when
    // it was saved.
    struct Choice {
      std::size_t pc;
      std::size_t pos;
      std::size_t undo_height;
    };
    std::vector<Choice> choices;
    std::vector<std::pair<std::size_t, std::size_t>> undo;
    // Every register write goes through this lambda so that the old value is logged; a direct
    // write would survive backtracking.
    auto set = [&](std::size_t slot, std::size_t value) {
      undo.emplace_back(slot, regs[slot]);
      regs[slot] = value;
    };
    const std::size_t n = in_.cps.size();
    for (;;) {
      if (++steps_ > budget_)
        return Err{std::string("the expression needs too many steps for this input")};
      const Inst& inst = p_.code[pc];
      bool ok = true;
      switch (inst.op) {
        case Op::Char:
          ok = pos < n && same(in_.cps[pos], inst.ch);
          if (ok) ++pos, ++pc;
          break;
        case Op::Any:
          ok = pos < n && !is_line_terminator(in_.cps[pos]);
          if (ok) ++pos, ++pc;
          break;
        case Op::Class:
          ok = pos < n && p_.classes[inst.a].contains(in_.cps[pos], p_.ignore_case);
          if (ok) ++pos, ++pc;
          break;
        case Op::Split:
          // Tries target a first and keeps b for backtracking, so the order of the two targets
          // sets which alternative is preferred.
          choices.push_back(Choice{inst.b, pos, undo.size()});
          pc = inst.a;
          break;
        case Op::Jump:
          pc = inst.a;
          break;
        case Op::Save:
          set(inst.a, pos);
          ++pc;
          break;
        case Op::Assert:
          ok = assertion_holds(inst.assertion, pos);
          if (ok) ++pc;
          break;
        case Op::SetMark:
          set(mark_slot(inst.a), pos);
          ++pc;
          break;
        case Op::CheckProgress:
          // Fails when the position still equals the mark, so an iteration that consumed nothing
          // cannot repeat forever.
          ok = regs[mark_slot(inst.a)] != pos;
          if (ok) ++pc;
          break;
        case Op::ResetCaptures:
          // Clears groups a up to but not including b through set, so that backtracking brings
          // back their earlier captures.
          for (std::size_t g = inst.a; g < inst.b; ++g) {
            set(2 * g, kUnset);
            set(2 * g + 1, kUnset);
          }
          ++pc;
          break;
        case Op::Lookahead: {
          // The lookahead runs on a copy of the registers with its own choice stack. Once it
          // returns, its alternatives are gone, so the outer match cannot backtrack into it.
          std::vector<std::size_t> inner = regs;
          auto r = run(inst.a, pos, inner);
          // A step-budget error inside the lookahead aborts the whole match.
          if (!r.ok()) return r;
          const bool negate = inst.b != 0;
          // A positive lookahead needs a match, and a negative one needs none.
          ok = r.value() != negate;
          // Only a positive lookahead keeps its captures. They are written through set so that
          // outer backtracking undoes them, and pos stays put because a lookahead consumes
          // nothing.
          if (ok && !negate) {
            for (std::size_t slot = 0; slot < regs.size(); ++slot) {
              if (inner[slot] != regs[slot]) set(slot, inner[slot]);
            }
          }
          if (ok) pc = inst.c;
          break;
        }
        case Op::BackRef: {
          const std::size_t start = regs[2 * inst.a];
          const std::size_t end = regs[2 * inst.a + 1];
          // A reference to an unset group leaves ok true and pos unchanged, so it matches the
          // empty string.
          if (start != kUnset && end != kUnset) {
            const std::size_t len = end - start;
            // For example, a capture of 3..5 has length 2, so at pos 7 with n = 8 it needs 9 <= 8
            // and fails.
            ok = pos + len <= n;
            for (std::size_t i = 0; ok && i < len; ++i)
              ok = same(in_.cps[pos + i], in_.cps[start + i]);
            if (ok) pos += len;
          }
          if (ok) ++pc;
          break;
        }
        case Op::Match:
          return true;
      }
      if (ok) continue;
      // A failure with no saved alternative left means there is no match at all.
      if (choices.empty()) return false;
      const Choice choice = choices.back();
      choices.pop_back();
      while (undo.size() > choice.undo_height) {
        regs[undo.back().first] = undo.back().second;
        undo.pop_back();
      }
      pc = choice.pc;
      pos = choice.pos;
    }
  }

  // Marks follow the capture slots. With capture_count 2, slots 0..5 belong to groups 0..2, and
  // mark 0 is slot 6.
  std::size_t mark_slot(std::size_t mark) const { return 2 * (p_.capture_count + 1) + mark; }

 private:
  bool same(char32_t a, char32_t b) const {
    // Case folding is used only when the program ignores case.
    return a == b || (p_.ignore_case && fold_case(a) == fold_case(b));
  }

  bool assertion_holds(AssertKind kind, std::size_t pos) const {
    const std::size_t n = in_.cps.size();
    switch (kind) {
      case AssertKind::Begin:
        return pos == 0;
      case AssertKind::End:
        return pos == n;
      case AssertKind::WordBoundary:
      case AssertKind::NotWordBoundary: {
        const bool before = pos > 0 && is_word_char(in_.cps[pos - 1]);
        const bool after = pos < n && is_word_char(in_.cps[pos]);
        // A boundary has a word character on exactly one side. For example, at position 0 of "ab"
        // before is false and after is true, so WordBoundary holds.
        return (before != after) == (kind == AssertKind::WordBoundary);
      }
    }
    return false;
  }

  const RegexpProgram& p_;
  const Input& in_;
  std::size_t budget_;
  std::size_t steps_ = 0;
};

}  // namespace

Result<std::optional<RegexpCaptures>, std::string> Regexp::exec(std::string_view input) const {
  Input in;
  std::size_t i = 0;
  while (i < input.size()) {
    in.offsets.push_back(i);
    in.cps.push_back(next_code_point(input, i));
  }
  in.offsets.push_back(input.size());
  // Matches the register layout that mark_slot assumes.
  const std::size_t slots = 2 * (program_->capture_count + 1) + program_->mark_count;
  std::vector<std::size_t> regs(slots, kUnset);
  Machine machine(*program_, in);
  // Tries a match only from code point 0 and does not retry at later start positions.
  auto matched = machine.run(0, 0, regs);
  // A budget overrun becomes an error, which is distinct from the empty optional that reports no
  // match.
  if (!matched.ok()) return Err{std::move(matched).error()};
  if (!matched.value()) return std::optional<RegexpCaptures>();
  RegexpCaptures captures;
  // Group 0 is skipped, so captures[0] is group 1.
  for (std::size_t g = 1; g <= program_->capture_count; ++g) {
    const std::size_t start = regs[2 * g];
    const std::size_t end = regs[2 * g + 1];
    // A group that took no part in the match is reported as nullopt.
    if (start == kUnset || end == kUnset) {
      captures.emplace_back(std::nullopt);
    } else {
      // Converts code point indices to byte offsets in the original string.
      captures.emplace_back(std::make_pair(in.offsets[start], in.offsets[end]));
    }
  }
  return std::optional<RegexpCaptures>(std::move(captures));
}

}  // namespace tessora::urlpattern_detail
