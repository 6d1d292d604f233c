// tessora_embed_bytes --source <out.cpp> --header <out.hpp> --header-include <path>
//                     --namespace <ns> --function <name> [<file>]
// Writes a function returning the file's bytes as constant data in the program image; without
// a file it returns an empty span, so a program built before the file exists still links.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

int fail(const std::string& message) {
  std::cerr << "tessora_embed_bytes: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return fail("missing value after " + arg);
      options[arg] = argv[++i];
    } else {
      inputs.push_back(std::move(arg));
    }
  }
  for (const char* required : {"--source", "--header", "--header-include", "--namespace", "--function"}) {
    if (!options.contains(required)) return fail(std::string("missing ") + required);
  }
  if (inputs.size() > 1) return fail("at most one file");

  std::vector<std::uint8_t> bytes;
  if (!inputs.empty()) {
    std::ifstream in(inputs.front(), std::ios::binary);
    if (!in) return fail("cannot read " + inputs.front());
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const std::string& ns = options["--namespace"];
  const std::string& function = options["--function"];
  std::ostringstream header;
  header << "// Generated at build time; do not edit.\n#pragma once\n\n#include <cstdint>\n"
         << "#include <span>\n\nnamespace " << ns << " {\n\n"
         << "std::span<const std::uint8_t> " << function << "();\n\n}  // namespace " << ns << "\n";
  std::ostringstream source;
  source << "// Generated at build time; do not edit.\n#include \"" << options["--header-include"]
         << "\"\n\nnamespace " << ns << " {\n";
  if (bytes.empty()) {
    source << "\nstd::span<const std::uint8_t> " << function << "() { return {}; }\n";
  } else {
    source << "namespace {\n\nconstexpr std::uint8_t kBytes[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      source << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ",";
    }
    source << "\n};\n\n}  // namespace\n\nstd::span<const std::uint8_t> " << function
           << "() { return kBytes; }\n";
  }
  source << "\n}  // namespace " << ns << "\n";

  if (!write_if_changed(options["--header"], header.str())) return fail("cannot write the header");
  if (!write_if_changed(options["--source"], source.str())) return fail("cannot write the source");
  return 0;
}
