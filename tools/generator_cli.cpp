#include "generator_cli.hpp"

#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

namespace tessora::tools {

namespace fs = std::filesystem;

Result<GeneratorArguments> parse_generator_arguments(int argc, char** argv,
                                                     std::initializer_list<const char*> required) {
  GeneratorArguments arguments;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return Err{"missing value after " + arg};
      arguments.options[arg] = argv[++i];
    } else {
      arguments.inputs.push_back(std::move(arg));
    }
  }
  for (const char* option : required) {
    if (!arguments.options.contains(option)) return Err{std::string("missing ") + option};
  }
  return arguments;
}

bool write_if_changed(const fs::path& path, const std::string& text) {
  {
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
      std::ostringstream current;
      current << existing.rdbuf();
      if (current.str() == text) return true;
    }
  }
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

int fail(const std::string& tool, const std::string& message) {
  std::cerr << tool << ": " << message << "\n";
  return 1;
}

}  // namespace tessora::tools
