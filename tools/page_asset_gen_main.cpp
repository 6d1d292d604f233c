// tessora_page_asset_gen --root <page folder> --source <out.cpp> --header <out.hpp>
//                        --header-include <include path of out.hpp> --namespace <ns>
//                        --function <name> <file>...
// Writes the embedded page-asset table. Outputs are rewritten only when their text changes, so
// an unchanged page does not rebuild the program.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "page_asset_generator.hpp"

namespace {

namespace fs = std::filesystem;

// Reads the whole existing file and skips the write when it already holds exactly this text, so
// its timestamp stays unchanged; a missing or unreadable file falls through to writing.
bool write_if_changed(const fs::path& path, const std::string& text) {
  {
    // The inner scope closes this read stream before the same path is reopened for writing.
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
      std::ostringstream current;
      current << existing.rdbuf();
      if (current.str() == text) return true;
    }
  }
  // Creates missing parent folders so a fresh build directory works.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Any open or write failure leaves the stream failed, which becomes false here.
  return static_cast<bool>(out);
}

// Returns 1 so main can hand it straight back as the exit status.
int fail(const std::string& message) {
  std::cerr << "tessora_page_asset_gen: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  std::vector<std::string> inputs;
  // Each argument starting with "--" takes the next argument as its value, and a repeated option
  // keeps its last value; anything else is an input file.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return fail("missing value after " + arg);
      options[arg] = argv[++i];
    } else {
      inputs.push_back(std::move(arg));
    }
  }
  for (const char* required :
       {"--root", "--source", "--header", "--header-include", "--namespace", "--function"}) {
    if (!options.contains(required)) return fail(std::string("missing ") + required);
  }

  std::error_code error;
  // Root and inputs both go through weakly_canonical, so they are compared in the same resolved
  // form.
  const fs::path root = fs::weakly_canonical(options["--root"], error);
  if (error) return fail("page folder " + options["--root"] + ": " + error.message());
  std::vector<tessora::tools::AssetSourceFile> files;
  for (const std::string& input : inputs) {
    const fs::path path = fs::weakly_canonical(input, error);
    if (error) return fail(input + ": " + error.message());
    const fs::path relative = path.lexically_relative(root);
    // Example: root /p with input /p/css/a.css gives "css/a.css" and the key "/css/a.css", while
    // /q/x gives "../q/x" and is rejected.
    if (relative.empty() || *relative.begin() == "..") {
      return fail(input + " is not inside the page folder " + root.string());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + input);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // generic_string uses '/' separators on every platform, so keys do not depend on the host.
    files.push_back({"/" + relative.generic_string(), std::move(bytes)});
  }

  auto table = tessora::tools::generate_asset_table(std::move(files));
  if (!table) return fail(table.error());
  const std::string source = tessora::tools::asset_table_source(
      *table, options["--namespace"], options["--function"], options["--header-include"]);
  const std::string header =
      tessora::tools::asset_table_header(options["--namespace"], options["--function"]);
  // The header is written before the source, and each file is rewritten only if its text differs.
  if (!write_if_changed(options["--header"], header)) return fail("cannot write the header");
  if (!write_if_changed(options["--source"], source)) return fail("cannot write the source");
  return 0;
}
