// Verification throughput of a 256 MiB update package: our check from memory against the minisign
// program verifying the same file with the same signature, both in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/check_signature.hpp"

// Declared so that every spawned child gets this process's environment, including the PATH that
// posix_spawnp searches for the minisign program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
// The package size in bytes: 256 × 1024 × 1024 = 268,435,456. It also multiplies the iteration
// count in SetBytesProcessed, so the report is a throughput.
constexpr std::size_t kPackageSize = 256u * 1024u * 1024u;

// Starts argv[0], looked up on PATH, with standard input and output on /dev/null while standard
// error stays visible, and waits for it. Returns the exit status, or -1 if the child could not
// start, the wait failed or it did not exit normally, for example when a signal ended it. argv is
// taken by value because the spawn call needs mutable char pointers into the strings.
int run_quietly(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  // The spawn call needs the argument array to end with a null pointer.
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error =
      posix_spawnp(&child, pointers.front(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// sodium_base64_encoded_len counts the terminating NUL, so the string is sized with room for it
// and then cut by one. For example, 3 bytes give 4 characters plus the NUL, so the size is 5 and
// the string is resized to 4.
std::string base64_of(const std::string& bytes) {
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(size - 1);
  return out;
}

// One package, key pair and pair of signatures (prehashed and legacy) for the whole run.
struct Material {
  fs::path folder;
  fs::path package_file;
  fs::path public_key_file;
  // The same bytes as package_file, so the in-memory check and the minisign program verify
  // identical content.
  std::vector<std::uint8_t> package;
  std::string public_key_base64;
  // Base64 of the whole signature files as minisign wrote them, not of the bare signature.
  std::string prehashed_base64;
  std::string legacy_base64;

  // The order is: temporary folder, random package written to disk, key pair, then two signatures.
  // Any failure throws, so no benchmark runs without complete material.
  Material() {
    std::string pattern = (fs::temp_directory_path() / "tessora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    package_file = folder / "package.exe";
    public_key_file = folder / "release.pub";
    const fs::path secret_key_file = folder / "release.key";

    // sodium_init must succeed before randombytes_buf is used below.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    package.resize(kPackageSize);
    randombytes_buf(package.data(), package.size());
    package[0] = 'M';
    package[1] = 'Z';
    std::ofstream(package_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()),
               static_cast<std::streamsize>(package.size()));

    // -W makes a key without a password, so the signing steps run without prompting. The second
    // signature differs only by -l, which the members call legacy. Because the || chain stops at
    // the first failure, later steps do not run after one fails.
    if (run_quietly({"minisign", "-G", "-W", "-f", "-p", public_key_file.string(), "-s",
                     secret_key_file.string()}) != 0 ||
        run_quietly({"minisign", "-S", "-s", secret_key_file.string(), "-m", package_file.string(),
                     "-x", (folder / "prehashed.sig").string(), "-t",
                     "file:package.exe\tversion:1.0.0"}) != 0 ||
        run_quietly({"minisign", "-S", "-l", "-s", secret_key_file.string(), "-m",
                     package_file.string(), "-x", (folder / "legacy.sig").string(), "-t",
                     "file:package.exe\tversion:1.0.0"}) != 0) {
      throw std::runtime_error("minisign failed; is it installed?");
    }
    public_key_base64 = base64_of(read_all(public_key_file));
    prehashed_base64 = base64_of(read_all(folder / "prehashed.sig"));
    legacy_base64 = base64_of(read_all(folder / "legacy.sig"));
  }

  // Runs at program exit, because the only instance is a function-local static. The error_code
  // overload keeps a failed removal from throwing during exit.
  ~Material() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// Built on first use, before the timing loop of whichever benchmark runs first, so generating and
// signing 256 MiB is never timed. An exception from the constructor leaves this function.
Material& material() {
  static Material instance;
  return instance;
}

// The version "1.0.0" passed here is the one written into the trusted comment at signing. The
// first failed check ends the benchmark with its error message.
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
  // For example, 10 iterations report 2,684,354,560 bytes for the timed span.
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
  // Verifies only the signature made without -l, the same one as the prehashed in-memory
  // benchmark.
  auto& m = material();
  for (auto _ : state) {
    if (run_quietly({"minisign", "-V", "-q", "-p", m.public_key_file.string(), "-m",
                     m.package_file.string(), "-x", (m.folder / "prehashed.sig").string()}) != 0) {
      state.SkipWithError("minisign -V refused the signature");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kPackageSize));
}

// UseRealTime is needed because the minisign benchmark's work happens in a child process, which
// this process's CPU time would not count. Wall time keeps all three figures comparable.
BENCHMARK(BM_CheckSignaturePrehashed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckSignatureLegacy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinisignProgramVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
