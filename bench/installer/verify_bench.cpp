// Verification throughput of a 256 MiB update package: our check from memory against the minisign
// program verifying the same file with the same signature, both in one run.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files.hpp"
#include "installer/check_signature.hpp"
#include "minisign_keys.hpp"
#include "run_program.hpp"
#include "scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;
using tessora::testing::base64_of;
using tessora::testing::ErrorOutput;
using tessora::testing::run_program;
constexpr std::size_t kPackageSize = 256u * 1024u * 1024u;

// One package, key pair and pair of signatures (prehashed and legacy) for the whole run.
struct Material {
  tessora::testing::ScratchFolder scratch{"tessora-bench"};
  fs::path package_file;
  fs::path prehashed_file;
  tessora::testing::KeyPair keys;
  std::vector<std::uint8_t> package;
  std::string public_key_base64;
  std::string prehashed_base64;
  std::string legacy_base64;

  Material() {
    package_file = scratch.path() / "package.exe";
    prehashed_file = scratch.path() / "package.exe.sig";

    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    package.resize(kPackageSize);
    randombytes_buf(package.data(), package.size());
    package[0] = 'M';
    package[1] = 'Z';
    std::ofstream(package_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()),
               static_cast<std::streamsize>(package.size()));

    try {
      keys = tessora::testing::make_key_pair(scratch.path(), "release", ErrorOutput::keep);
      constexpr std::string_view kComment = "file:package.exe\tversion:1.0.0";
      prehashed_base64 = base64_of(
          tessora::testing::sign_file(keys, package_file, kComment, false, ErrorOutput::keep));
      legacy_base64 = base64_of(
          tessora::testing::sign_file(keys, package_file, kComment, true, ErrorOutput::keep));
    } catch (const std::runtime_error&) {
      throw std::runtime_error("minisign failed; is it installed?");
    }
    public_key_base64 = keys.public_key_base64();
  }
};

Material& material() {
  static Material instance;
  return instance;
}

void check_signature_from_memory(benchmark::State& state, bool legacy) {
  auto& m = material();
  const std::string& signature = legacy ? m.legacy_base64 : m.prehashed_base64;
  for (auto _ : state) {
    auto result = tessora::installer::check_signature(m.package, signature, m.public_key_base64,
                                                      "1.0.0", false);
    if (!result.ok()) {
      state.SkipWithError(result.error().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kPackageSize));
}

void BM_CheckSignaturePrehashed(benchmark::State& state) {
  check_signature_from_memory(state, false);
}
void BM_CheckSignatureLegacy(benchmark::State& state) {
  check_signature_from_memory(state, true);
}

// The minisign program reads the package from the file (from the page cache after the first
// round) and runs as a process of its own: start-up is part of what it costs.
void BM_MinisignProgramVerify(benchmark::State& state) {
  auto& m = material();
  for (auto _ : state) {
    if (run_program({"minisign", "-V", "-q", "-p", m.keys.public_key_file.string(), "-m",
                     m.package_file.string(), "-x", m.prehashed_file.string()},
                    ErrorOutput::keep) != 0) {
      state.SkipWithError("minisign -V refused the signature");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kPackageSize));
}

BENCHMARK(BM_CheckSignaturePrehashed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckSignatureLegacy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinisignProgramVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
