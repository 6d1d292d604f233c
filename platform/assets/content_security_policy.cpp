/*
 * Rewrites a policy text by parsing it into directives, extending script-src and style-src, and
 * writing it back out. parse_policy splits on ';' and blanks, and extend_directive edits the first
 * directive of a name in place or appends a new one. serialize_policy then rejoins everything with
 * "; " and single spaces, so a changed policy loses its original spacing and empty segments.
 */
#include "assets/content_security_policy.hpp"

#include <algorithm>

namespace tessora {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Empty segments are dropped and each directive's first word is its name, so "a x;; b" gives a
// with source x and b with none; running while start is at most the size also reads the segment
// after the last ';'.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::vector<std::string> words = split_blanks(policy.substr(start, end - start));
    if (!words.empty()) {
      Directive directive{std::move(words.front()), {}};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1),
                               std::make_move_iterator(words.end()));
      directives.push_back(std::move(directive));
    }
    start = end + 1;
  }
  return directives;
}

std::string serialize_policy(const std::vector<Directive>& directives) {
  std::string text;
  for (const Directive& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const std::string& source : directive.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

// Adds the sources of one kind; answers whether anything was added.
bool extend_directive(std::vector<Directive>& directives, std::string_view name,
                      const std::vector<std::string>& nonces, const std::vector<PolicyHash>& hashes,
                      PolicyHashKind kind) {
  const bool has_hash = std::any_of(hashes.begin(), hashes.end(),
                                    [kind](const PolicyHash& hash) { return hash.kind == kind; });
  // With nothing of this kind to add, the directive is left untouched, even when it lacks 'self'.
  if (nonces.empty() && !has_hash) return false;

  // Directive names are case-insensitive in a policy; match them that way.
  auto same_name = [name](const Directive& directive) {
    return std::equal(directive.name.begin(), directive.name.end(), name.begin(), name.end(),
                      [](char a, char b) {
                        auto lower = [](char c) {
                          return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
                        };
                        return lower(a) == lower(b);
                      });
  };
  // Only the first directive with a matching name is extended; a later duplicate keeps its
  // sources.
  auto found = std::find_if(directives.begin(), directives.end(), same_name);
  if (found == directives.end()) {
    directives.push_back(Directive{std::string(name), {}});
    found = directives.end() - 1;
  }
  std::vector<std::string>& sources = found->sources;
  // The 'self' check compares exact text, so a source spelled in another case does not count as
  // present.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.emplace_back("'self'");
  }
  for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (const PolicyHash& hash : hashes) {
    if (hash.kind == kind) sources.emplace_back(hash.source);
  }
  return true;
}

}  // namespace

bool may_modify_directive(const CspDirectiveFilter& may_modify, std::string_view directive) {
  return !may_modify || may_modify(directive);
}

// With the policy "default-src 'none'" and one script nonce 42, the result is "default-src 'none';
// script-src 'self' 'nonce-42'".
std::string compose_asset_csp(std::string_view policy, const CspDirectiveFilter& may_modify,
                              const std::vector<PolicyHash>& hashes, const PageNonces& nonces) {
  std::vector<Directive> directives = parse_policy(policy);
  bool changed = false;
  if (may_modify_directive(may_modify, "script-src")) {
    // The |= lets style-src be extended even after script-src has already changed the list.
    changed |=
        extend_directive(directives, "script-src", nonces.script, hashes, PolicyHashKind::script);
  }
  if (may_modify_directive(may_modify, "style-src")) {
    changed |=
        extend_directive(directives, "style-src", nonces.style, hashes, PolicyHashKind::style);
  }
  // An unchanged policy is returned exactly as given, spacing included.
  return changed ? serialize_policy(directives) : std::string(policy);
}

}  // namespace tessora
