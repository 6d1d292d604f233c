// Command-line and output handling shared by the build-time generators: `--name value` options
// plus plain file arguments, and outputs rewritten only when their text changes so that an
// unchanged input does not rebuild what depends on it.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tessora::tools {

struct GeneratorArguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> inputs;
};

// Fails with "missing value after <option>" or "missing <option>" for an absent required option.
Result<GeneratorArguments> parse_generator_arguments(int argc, char** argv,
                                                     std::initializer_list<const char*> required);

bool write_if_changed(const std::filesystem::path& path, const std::string& text);

// Prints "<tool>: <message>" on standard error; returns the exit status of a failed run.
int fail(const std::string& tool, const std::string& message);

}  // namespace tessora::tools
