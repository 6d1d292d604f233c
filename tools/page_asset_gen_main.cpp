// tessora_page_asset_gen --root <page folder> --source <out.cpp> --header <out.hpp>
//                        --header-include <include path of out.hpp> --namespace <ns>
//                        --function <name> <file>...
// Writes the embedded page-asset table. Outputs are rewritten only when their text changes, so
// an unchanged page does not rebuild the program.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generator_cli.hpp"
#include "page_asset_generator.hpp"

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
  return tessora::tools::fail("tessora_page_asset_gen", message);
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = tessora::tools::parse_generator_arguments(
      argc, argv,
      {"--root", "--source", "--header", "--header-include", "--namespace", "--function"});
  if (!parsed) return fail(parsed.error());
  auto& [options, inputs] = *parsed;

  std::error_code error;
  const fs::path root = fs::weakly_canonical(options["--root"], error);
  if (error) return fail("page folder " + options["--root"] + ": " + error.message());
  std::vector<tessora::tools::AssetSourceFile> files;
  for (const std::string& input : inputs) {
    const fs::path path = fs::weakly_canonical(input, error);
    if (error) return fail(input + ": " + error.message());
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") {
      return fail(input + " is not inside the page folder " + root.string());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + input);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    files.push_back({"/" + relative.generic_string(), std::move(bytes)});
  }

  auto table = tessora::tools::generate_asset_table(std::move(files));
  if (!table) return fail(table.error());
  const std::string source = tessora::tools::asset_table_source(
      *table, options["--namespace"], options["--function"], options["--header-include"]);
  const std::string header =
      tessora::tools::asset_table_header(options["--namespace"], options["--function"]);
  using tessora::tools::write_if_changed;
  if (!write_if_changed(options["--header"], header)) return fail("cannot write the header");
  if (!write_if_changed(options["--source"], source)) return fail("cannot write the source");
  return 0;
}
