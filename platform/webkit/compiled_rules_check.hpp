// A compiled rule list in the cache folder is untrusted input: the webview maps it without
// checking its contents, and a damaged one kills the web process that reads it. A digest of the
// file as it was compiled is kept beside it, and the file is read only when it still matches.
#pragma once

#include <string>

#include "core/result.hpp"

namespace tessora {

// The webview's file of the rule list `identifier` (letters, digits and hyphens) in its store
// folder `folder`.
std::string compiled_rules_path(const std::string& folder, const std::string& identifier);

enum class CompiledRulesState {
  absent,      // never compiled there
  checks_out,  // matches the digest kept beside it
  damaged,     // there, but without a digest or not matching it
};

// Reads the compiled file whole and compares it with its digest. Blocks: run it off the main
// thread (the file may be anything, a named pipe included).
CompiledRulesState check_compiled_rules(const std::string& folder, const std::string& identifier);

// Removes the compiled file and its digest (an empty folder in the file's place too), so that the
// webview compiles the rules again; what cannot be removed is left for the compiler to fail on.
void forget_compiled_rules(const std::string& folder, const std::string& identifier);

// Keeps the digest of the compiled file as it is now. The digest file is replaced atomically: a
// start that ends midway leaves the old digest or the new one, never a part of one.
Result<void> record_compiled_rules(const std::string& folder, const std::string& identifier);

}  // namespace tessora
