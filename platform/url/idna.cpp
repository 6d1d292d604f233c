// Domain to ASCII.
//
// Which UTS 46 engine: libidn2 (2.3) was tried first and does not fit the URL Standard. Its TR46
// mapping is only reachable fused with IDNA2008 label checks that the URL rules do not make: it
// rejects code points that UTS 46 admits (symbols and emoji such as U+2020 or U+2615), rejects
// hyphens in the third and fourth place and at label ends (the URL rules use CheckHyphens=false),
// and it stops at the first failed check without a result, so a check that the URL rules switch
// off cannot be overruled afterwards. ICU's UTS 46 processor does the same mapping with CheckBidi
// and CheckJoiners, non-transitional, without STD3 rules, and reports every failed check as its
// own bit; the checks the URL rules switch off (hyphen placement, and DNS lengths unless strict)
// are ignored here and every other bit is a failure.
//
// ICU 72 carries the UTS 46 mapping table of Unicode 15.0. The entries that later tables changed
// are applied before ICU sees the text: capital letters whose lowercase forms are valid now map to
// them (Georgian U+10A0..U+10CD, U+04C0, U+1E9E, U+2132, U+2183), some default-ignorable format
// and filler characters are now ignored instead of disallowed, and five compatibility ideographs
// map to their unified forms. Code points assigned after Unicode 15.0 stay unknown to ICU and fail.
//
// An all-ASCII domain is only lowercased: labels that start with "xn--" are kept as written, even
// when their Punycode is invalid, which is what the URL test data expects ("xn--a" stays "xn--a").
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "url/host.hpp"
#include "url/utf8.hpp"

namespace tessora::url {
namespace {

constexpr std::uint32_t kIgnoredAlways =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr std::uint32_t kDnsLengthChecks =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaHandle = std::unique_ptr<UIDNA, IdnaCloser>;

// One immutable processor for the whole run; ICU allows concurrent use of it.
const UIDNA* processor() {
  static const IdnaHandle handle = [] {
    UErrorCode status = U_ZERO_ERROR;
    IdnaHandle idna(uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                        UIDNA_NONTRANSITIONAL_TO_ASCII |
                                        UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                    &status));
    return U_SUCCESS(status) ? std::move(idna) : IdnaHandle{};
  }();
  return handle.get();
}

// Code points whose mapping changed after Unicode 15.0, as ranges; `to` is the target of the
// first code point of the range (the rest follow in order). An ignored range has no target: a
// sentinel value would be a real code point (U+0000) that the host must still fail on.
struct NewerMapping {
  char32_t first;
  char32_t last;
  std::optional<char32_t> to;
};
constexpr std::optional<char32_t> kIgnored;
constexpr NewerMapping kNewerMappings[] = {
    {0x04C0, 0x04C0, 0x04CF},   {0x10A0, 0x10C5, 0x2D00},     {0x10C7, 0x10C7, 0x2D27},
    {0x10CD, 0x10CD, 0x2D2D},   {0x115F, 0x1160, kIgnored},   {0x17B4, 0x17B5, kIgnored},
    {0x180E, 0x180E, kIgnored}, {0x1E9E, 0x1E9E, 0x00DF},     {0x206A, 0x206F, kIgnored},
    {0x2132, 0x2132, 0x214E},   {0x2183, 0x2183, 0x2184},     {0x3164, 0x3164, kIgnored},
    {0xFFA0, 0xFFA0, kIgnored}, {0x1D173, 0x1D17A, kIgnored}, {0x2F868, 0x2F868, 0x36FC},
    {0x2F874, 0x2F874, 0x5F53}, {0x2F91F, 0x2F91F, 0x243AB},  {0x2F95F, 0x2F95F, 0x7AEE},
    {0x2F9BF, 0x2F9BF, 0x45D7},
};

std::string apply_newer_mappings(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (const char32_t c : utf8_decode(domain)) {
    std::optional<char32_t> mapped = c;
    for (const NewerMapping& entry : kNewerMappings) {
      if (c >= entry.first && c <= entry.last)
        mapped = entry.to ? std::optional<char32_t>(*entry.to + (c - entry.first)) : kIgnored;
    }
    if (mapped) append_utf8(out, *mapped);
  }
  return out;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool violates_dns_length(std::string_view domain) {
  std::string_view rest = domain;
  if (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  if (rest.empty() || rest.size() > 253) return true;
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63) return true;
    if (dot == std::string_view::npos) return false;
    rest.remove_prefix(dot + 1);
  }
}

using IdnaFunction = std::int32_t (*)(const UIDNA*, const char*, std::int32_t, char*, std::int32_t,
                                      UIDNAInfo*, UErrorCode*);

// Runs one ICU conversion; the text, or nothing when a check that the URL rules keep failed.
std::optional<std::string> run_idna(IdnaFunction convert, const UIDNA* idna,
                                    const std::string& input) {
  const auto length = static_cast<std::int32_t>(input.size());
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t needed = convert(idna, input.data(), length, nullptr, 0, &info, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string output(static_cast<std::size_t>(needed), '\0');
  info = UIDNA_INFO_INITIALIZER;
  status = U_ZERO_ERROR;
  needed = convert(idna, input.data(), length, output.data(), needed, &info, &status);
  if (U_FAILURE(status)) return std::nullopt;
  output.resize(static_cast<std::size_t>(needed));
  if ((info.errors & ~(kIgnoredAlways | kDnsLengthChecks)) != 0) return std::nullopt;
  return output;
}

bool has_label_starting_with_ace_prefix(std::string_view domain) {
  std::size_t start = 0;
  while (start <= domain.size()) {
    const std::size_t dot = std::min(domain.find('.', start), domain.size());
    const std::string_view label = domain.substr(start, dot - start);
    if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
    start = dot + 1;
  }
  return false;
}

}  // namespace

tessora::Result<std::string, std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  if (is_ascii(domain)) {
    result.reserve(domain.size());
    for (const char c : domain)
      result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  } else {
    const UIDNA* idna = processor();
    if (idna == nullptr) return tessora::Err{"Invalid domain: IDNA processor unavailable"};
    auto ascii = run_idna(uidna_nameToASCII_UTF8, idna, apply_newer_mappings(domain));
    if (!ascii) return tessora::Err{"Invalid domain"};
    // With hyphen checks off, UTS 46 still refuses a label that decodes to "xn--..." (ICU files
    // that under the hyphen bit ignored above).
    const auto unicode = run_idna(uidna_nameToUnicodeUTF8, idna, *ascii);
    if (!unicode || has_label_starting_with_ace_prefix(*unicode)) {
      return tessora::Err{"Invalid domain"};
    }
    result = std::move(ascii).value();
  }
  if (be_strict && violates_dns_length(result)) return tessora::Err{"Invalid domain"};
  if (result.empty()) return tessora::Err{"Invalid domain"};
  return result;
}

}  // namespace tessora::url
