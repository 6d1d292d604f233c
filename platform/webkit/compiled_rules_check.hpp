// A compiled rule list in the cache folder is untrusted input: the webview maps it without
// checking its contents, and a damaged one kills the web process that reads it. A digest of the
// file as it was compiled is kept beside it, and the file is used only when it still matches.
// Whatever stands in the cache folder (a named pipe, a link to a device, a file that grows without
// end, one swapped after it was checked) is read as a regular file of bounded size or not at all,
// and the webview is handed the very bytes that were checked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessora {

// Far above what any host list of this program compiles to (a few KiB); a cached file larger than
// this is not read.
inline constexpr std::size_t kLargestCompiledRules = std::size_t{16} << 20;

// The webview's file of the rule list `identifier` (letters, digits and hyphens) in its store
// folder `folder`.
std::string compiled_rules_path(const std::string& folder, const std::string& identifier);

enum class CompiledRulesState {
  absent,      // never compiled there
  checks_out,  // matches the digest kept beside it
  damaged,     // there, but not a regular file of bounded size, without a digest or not matching it
};

struct CheckedRules {
  CompiledRulesState state = CompiledRulesState::absent;
  // With `checks_out`, the file's bytes as they were checked.
  std::string bytes;
};

// Reads the compiled file and its digest, each only as a regular file (never through a link) of
// bounded size, and compares them. Never waits on a writer; may still be slow on a slow disk: run
// it off the main thread.
CheckedRules check_compiled_rules(const std::string& folder, const std::string& identifier);

// Writes checked bytes as the compiled file of `identifier` into `folder`, a private folder of this
// run, for the webview to read from there rather than from the cache.
Result<void> place_checked_rules(const std::string& folder, const std::string& identifier,
                                 std::string_view bytes);

// Removes the compiled file and its digest (an empty folder in the file's place too), so that the
// webview compiles the rules again; what cannot be removed is left for the compiler to fail on.
void forget_compiled_rules(const std::string& folder, const std::string& identifier);

// Keeps the digest of the compiled file as it is now. The digest file is replaced atomically: a
// start that ends midway leaves the old digest or the new one, never a part of one.
Result<void> record_compiled_rules(const std::string& folder, const std::string& identifier);

}  // namespace tessora
