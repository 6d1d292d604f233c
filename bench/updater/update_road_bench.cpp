// The update road side by side with the tools it stands beside, in one run on one machine:
//
//   download      the updater's package download with a progress event per chunk, against the
//                 curl program writing the same file to tmpfs, both from one loopback server;
//   verify        the signature check of the package in memory (prehashed and legacy), against
//                 the minisign program verifying the same file on tmpfs;
//   whole road    download and verification together, against the download alone;
//   peak memory   the largest resident size of a process that runs the road, per package size.
//
// Rounds are interleaved (every measure once per round, in a rotating order) and medians are
// reported, so that a change of machine load hits every measure alike. The load average is printed
// before and after. The packages are served by a process of their own (this program run with
// --serve), so the server's threads, allocations and page faults are not the measured road's.
// Needs the curl and minisign programs on PATH.
//
//   update_road_bench [--rounds N] [--size-mib N] [--transport https|http]
//                     [--memory-sizes-mib 64,256,1024] [--no-memory] [--only "<measure>"]
#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_app.hpp"
#include "files.hpp"
#include "installer/check_signature.hpp"
#include "loopback_server.hpp"
#include "minisign_keys.hpp"
#include "run_program.hpp"
#include "runtime/task_runtime.hpp"
#include "trust_test_ca.hpp"
#include "updater/download_progress.hpp"
#include "updater/update_client.hpp"

// Declared so that spawned children inherit this environment, including the PATH that posix_spawnp
// uses to find curl, minisign and the other programs it starts.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;
using Clock = std::chrono::steady_clock;

// Both signatures carry this trusted comment. Its version, 1.0.0, is the one that update_for and
// the in-memory checks pass.
constexpr std::string_view kTrustedComment = "file:package.exe\tversion:1.0.0";

struct Options {
  // With the default of 7 rounds, each median is the 4th of 7 sorted times.
  int rounds = 7;
  std::size_t size_mib = 256;
  LoopbackTransport transport = LoopbackTransport::Tls;
  std::vector<std::size_t> memory_sizes_mib = {64, 256, 1024};
  // When set, every other measure is skipped and gets a median of 0.
  std::string only;  // run only this measure (for profiling); its table row stays empty
};

// A folder on tmpfs for the package files and curl's output, removed at the end.
class TmpfsFolder {
 public:
  // mkdtemp replaces the X's in place and creates the folder. The constructor throws if /dev/shm
  // cannot take it.
  TmpfsFolder() {
    std::string pattern = "/dev/shm/tessora-road-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a tmpfs folder");
    path_ = pattern;
  }
  TmpfsFolder(const TmpfsFolder&) = delete;
  TmpfsFolder& operator=(const TmpfsFolder&) = delete;
  // Removes the folder with everything in it, including packages and curl output. Errors are
  // ignored so that cleanup never throws.
  ~TmpfsFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file mapped read-only for as long as this lives.
class MappedFile {
 public:
  // The size is read before opening, and the mapping stays valid after the descriptor is closed.
  // An empty file makes mmap fail with a zero length, so the constructor throws.
  explicit MappedFile(const fs::path& file) : size_(fs::file_size(file)) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + file.string());
    // A shared, read-only mapping of a tmpfs file reads straight from the page cache, so serving a
    // package copies none of it onto the heap.
    void* mapping = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) throw std::runtime_error("cannot map " + file.string());
    mapped_ = static_cast<const char*>(mapping);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { ::munmap(const_cast<char*>(mapped_), size_); }

  std::string_view bytes() const { return {mapped_, size_}; }

 private:
  std::size_t size_ = 0;
  const char* mapped_ = nullptr;
};

// A package file of random bytes on tmpfs, with its signatures.
struct Package {
  fs::path file;
  std::size_t size = 0;
  std::string prehashed_base64;
  std::string legacy_base64;

  Package(const fs::path& folder, std::string_view name, const tessora::testing::KeyPair& keys,
          std::size_t bytes)
      : file(folder / (std::string(name) + ".exe")), size(bytes) {
    {
      // The inner scope closes the stream, which flushes the file before sign_file reads it. The
      // file is written in 8 MiB blocks of fresh random bytes, and the last block is cut short: 20
      // MiB is written as 8, 8 and 4 MiB. A size of 0 writes nothing.
      std::ofstream out(file, std::ios::binary);
      std::vector<unsigned char> block(std::size_t{8} << 20);
      for (std::size_t written = 0; written < size; written += block.size()) {
        randombytes_buf(block.data(), block.size());
        // Only the first block gets 'M' and 'Z' as its first two bytes.
        if (written == 0) {
          block[0] = 'M';
          block[1] = 'Z';
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(block.size(), size - written)));
      }
    }
    // The last argument selects the signature kind: false for the prehashed signature, true for
    // the legacy one.
    prehashed_base64 = tessora::testing::base64_of(
        tessora::testing::sign_file(keys, file, kTrustedComment, false));
    legacy_base64 =
        tessora::testing::base64_of(tessora::testing::sign_file(keys, file, kTrustedComment, true));
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // For example, "/package.exe". This is the path under which serve_child serves the file.
  std::string target() const { return "/" + file.filename().string(); }
  // The package path with ".sig" appended, such as package.exe.sig. minisign -V and the
  // peak-memory runs read this file.
  fs::path prehashed_signature_file() const { return file.string() + ".sig"; }
};

// The server process: serves each file under "/<file name>" with its Content-Length, prints its
// origin as one line on standard output, and ends when its standard input closes.
int serve_child(LoopbackTransport transport, const std::vector<std::string>& files) {
  // Each file is mapped once before serving starts, so every request sends the same pages of the
  // page cache.
  std::vector<std::pair<std::string, std::unique_ptr<MappedFile>>> served;
  for (const auto& file : files) {
    served.emplace_back("/" + fs::path(file).filename().string(),
                        std::make_unique<MappedFile>(file));
  }
  // Requests are matched to files by exact target. A match gets a head with Content-Length and
  // Connection: close, then the body in 4 MiB slices, so 256 MiB takes 64 sends. The handler stops
  // at the first failed send.
  const LoopbackServer server(transport, [&served](
                                             const tessora::testing::LoopbackRequest& request,
                                             tessora::testing::LoopbackConnection& connection) {
    for (const auto& [target, mapped] : served) {
      if (request.target != target) continue;
      const std::string_view body = mapped->bytes();
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n";
      if (!connection.send(head)) return;
      constexpr std::size_t kSlice = std::size_t{4} << 20;
      for (std::size_t sent = 0; sent < body.size(); sent += kSlice) {
        if (!connection.send(body.substr(sent, kSlice))) return;
      }
      return;
    }
    // A target that matches no file gets an empty 404.
    connection.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  });
  // Flushed at once, because standard output here is a pipe and is fully buffered. The parent
  // blocks until this line arrives.
  std::printf("%s\n", server.origin().c_str());
  std::fflush(stdout);
  char ignored = 0;
  // Blocks until the parent closes its end, when read returns 0, or the read fails. Returning then
  // destroys the server.
  while (::read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  return 0;
}

// This program run with --serve: the packages' server in a process of its own, ended with this.
class ServerProcess {
 public:
  // Spawns this program with --serve, the transport and the package files. Its standard input and
  // output are pipes, then the constructor reads the origin line. The pipes are O_CLOEXEC, so only
  // the copies duplicated onto descriptors 0 and 1 survive into the child.
  ServerProcess(const std::string& self, LoopbackTransport transport,
                const std::vector<const Package*>& packages) {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      throw std::runtime_error("cannot make the server's pipes");
    }
    std::vector<std::string> argv = {self, "--serve",
                                     transport == LoopbackTransport::Tls ? "https" : "http"};
    for (const Package* package : packages) argv.push_back(package->file.string());
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    const int spawned =
        posix_spawn(&pid_, self.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    if (spawned != 0) {
      ::close(from_child[0]);
      throw std::runtime_error("cannot start the server process");
    }
    // Reads one byte at a time until a newline or end of file. An empty origin means the child
    // ended before printing, and the constructor throws.
    for (char c = 0; ::read(from_child[0], &c, 1) == 1 && c != '\n';) origin_ += c;
    ::close(from_child[0]);
    if (origin_.empty()) throw std::runtime_error("the server process did not start");
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  // Closing the pipe first ends the child's read loop, and only then does waitpid reap it. In the
  // reverse order the wait would never return.
  ~ServerProcess() {
    ::close(stdin_);
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
  }

  std::string url(const Package& package) const { return origin_ + package.target(); }

 private:
  pid_t pid_ = 0;
  int stdin_ = -1;
  std::string origin_;
};

struct ChildRun {
  bool ok = false;
  double seconds = 0;
};

// Runs a program and waits for it: whether it succeeded, and its wall time.
ChildRun run_child(const std::vector<std::string>& argv) {
  // The argument array posix_spawnp takes, ending in a null pointer.
  std::vector<char*> pointers;
  for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is silenced. Standard error stays visible, so a failing child's message
  // is still printed.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  // The clock starts before the spawn, so the child's process start-up counts in its wall time.
  const auto start = Clock::now();
  pid_t child = 0;
  const int spawned =
      posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // When the spawn or the wait fails, ok stays false and seconds stays 0.
  if (spawned != 0) return run;
  int status = 0;
  if (::waitpid(child, &status, 0) < 0) return run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// A step that reports failure throws with its name, which ends the whole run instead of recording
// a time.
double seconds_of(const char* name, const std::function<bool()>& work) {
  const auto start = Clock::now();
  if (!work()) throw std::runtime_error(std::string("this step failed: ") + name);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts a copy. An odd count gives the middle value; an even count gives the mean of the two
// middle values: {3, 1, 2, 4} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5. The vector must not
// be empty; run calls this only for measures with times.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The 1-, 5- and 15-minute load averages, or "unknown" if the system returns fewer than three.
std::string load_average() {
  double load[3] = {};
  if (::getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// Version 1.0.0 matches the trusted comment. An empty signature is passed for updates that are
// only downloaded and never checked.
tessora::AvailableUpdate update_for(const std::string& url, const std::string& signature,
                                    const std::string& pubkey) {
  tessora::AvailableUpdate update;
  update.version = "1.0.0";
  update.download_url = url;
  update.signature = signature;
  update.settings.pubkey = pubkey;
  update.settings.user_agent = "tessora-updater/bench";
  update.settings.client_hook = tessora::testing::trust_test_ca();
  return update;
}

// The command's download step: a progress event per chunk, published as the command does.
std::optional<tessora::DownloadedPackage> download(const tessora::AvailableUpdate& update,
                                                   tessora::AppServices& app, std::size_t& events) {
  // A running byte count: each progress event carries the total so far, not the size of the chunk
  // alone.
  std::uint64_t downloaded = 0;
  std::promise<tessora::Result<tessora::DownloadedPackage, tessora::UpdateError>> arrived;
  update.fetch_package(
      app.task_runtime(),
      [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
        downloaded += chunk;
        ++events;
        [[maybe_unused]] const auto published = app.publish_event_to_all(
            tessora::kDownloadProgressEvent, tessora::download_progress(downloaded, total));
      },
      [&arrived](tessora::Result<tessora::DownloadedPackage, tessora::UpdateError> done) {
        arrived.set_value(std::move(done));
      });
  // Blocks the calling thread until the completion callback sets the promise, so each call
  // measures one full download.
  auto package = arrived.get_future().get();
  if (!package) {
    std::fprintf(stderr, "download failed: %s\n", package.error().describe().c_str());
    return std::nullopt;
  }
  return std::move(package).value();
}

// An application stand-in whose event publication costs what the shell's costs on the publishing
// thread: the event and its payload are copied into a task for the main loop. The task is dropped
// here instead of being run there.
class BenchApp final : public tessora::AppServices {
 public:
  // The runtime is held by reference and must outlive this object.
  explicit BenchApp(tessora::TaskRuntime& runtime) : runtime_(runtime) {}
  std::string product_name() const override { return "Tessora"; }
  std::string version() const override { return "0.4.28"; }
  nlohmann::json plugin_settings(std::string_view) const override { return nullptr; }
  std::vector<std::string> process_arguments() const override { return {}; }
  tessora::Result<void> publish_event_to_all(std::string_view event,
                                             const nlohmann::json& payload) override {
    // Copies the event name and JSON payload into a task, as a hand-off to the main loop would.
    // Assigning the task destroys the previous one, so each event's copy is freed when the next
    // event arrives. The (void) uses keep the captures in the task.
    handed_on_ = [event = std::string(event), payload] {
      (void)event.size();
      (void)payload.size();
    };
    return {};
  }
  tessora::Result<void> publish_event_to_label(std::string_view, std::string_view event,
                                               const nlohmann::json& payload) override {
    // Events for a label cost the same as events published to all.
    return publish_event_to_all(event, payload);
  }
  void prepare_exit() override {}
  void exit_program(int) override {}
  void restart_program() override {}
  tessora::TaskRuntime& task_runtime() override { return runtime_; }

 private:
  tessora::TaskRuntime& runtime_;
  std::function<void()> handed_on_;
};

// This process's own peak resident size. The wait4 figure of a spawned child is no use here: it
// counts the parent's memory that the child shared until it ran exec.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The whole road once, in a process of its own. Writes to `report_file` the process's peak
// resident size and the package bytes held in memory outside its mappings (both in KiB), whose
// sum bounds the road's peak memory from above.
int road_child(const std::string& url, const std::string& signature_file,
               const std::string& pubkey_file, const std::string& report_file) {
  tessora::TaskRuntime runtime;
  BenchApp app(runtime);
  const auto update =
      update_for(url, tessora::testing::base64_of(tessora::testing::read_file(signature_file)),
                 tessora::testing::base64_of(tessora::testing::read_file(pubkey_file)));
  std::size_t events = 0;
  // The whole package is downloaded first and then checked. The peak therefore includes the full
  // download together with the verification.
  auto package = download(update, app, events);
  if (!package) return 1;
  if (auto verified = update.check_signature(*package); !verified) {
    std::fprintf(stderr, "verification failed: %s\n", verified.error().describe().c_str());
    return 1;
  }
  // The held size is the package rounded up to 4 KiB pages. For 64 MiB, (67,108,864 + 4095) / 4096
  // = 16,384 pages × 4 = 65,536 KiB; a 1-byte package counts as 4 KiB.
  std::ofstream(report_file) << peak_resident_kib() << ' ' << (package->size() + 4095) / 4096 * 4;
  return 0;
}

struct PeakMemory {
  double resident_mib = 0;
  double held_mib = 0;  // in a memory file or on tmpfs, outside the process's mappings
};

// Reads two KiB figures separated by whitespace and converts them to MiB. A figure missing from
// the file stays 0.
PeakMemory read_peak(const fs::path& report_file) {
  long resident_kib = 0;
  long held_kib = 0;
  std::ifstream(report_file) >> resident_kib >> held_kib;
  return {static_cast<double>(resident_kib) / 1024.0, static_cast<double>(held_kib) / 1024.0};
}

// The same process up to the download, for the resident size that is not the road's.
int idle_child(const std::string& pubkey_file, const std::string& report_file) {
  tessora::TaskRuntime runtime;
  BenchApp app(runtime);
  // An update is built with the key loaded but is never fetched. The process therefore holds the
  // runtime, the app and the key but makes no download.
  const auto update =
      update_for("https://127.0.0.1:1/", "",
                 tessora::testing::base64_of(tessora::testing::read_file(pubkey_file)));
  std::ofstream(report_file) << peak_resident_kib() << " 0";
  // The URL set above is never empty, so this child exits with 0.
  return update.download_url.empty() ? 1 : 0;
}

// Every option except --no-memory consumes the next argument, and a missing one throws. --rounds
// and --size-mib are at least 1, so a non-number, which atoi reads as 0, becomes 1. Any transport
// other than "http" gives HTTPS. Options apply in order, so --no-memory after --memory-sizes-mib
// clears the list.
Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "--no-memory") {
      options.memory_sizes_mib.clear();
      continue;
    }
    if (value == nullptr) throw std::runtime_error("missing value after " + std::string(option));
    ++i;
    if (option == "--rounds") {
      options.rounds = std::max(1, std::atoi(value));
    } else if (option == "--size-mib") {
      options.size_mib = static_cast<std::size_t>(std::max(1, std::atoi(value)));
    } else if (option == "--transport") {
      options.transport =
          std::string_view(value) == "http" ? LoopbackTransport::Plain : LoopbackTransport::Tls;
    } else if (option == "--only") {
      options.only = value;
    } else if (option == "--memory-sizes-mib") {
      options.memory_sizes_mib.clear();
      // Splits on commas with strtoul: "64,256" gives 64 and 256, "64,,1" gives 64, 0 and 1, and a
      // trailing comma as in "64," ends the loop.
      for (const char* p = value; *p != '\0';) {
        options.memory_sizes_mib.push_back(static_cast<std::size_t>(std::strtoul(p, nullptr, 10)));
        p = std::strchr(p, ',');
        if (p == nullptr) break;
        ++p;
      }
    } else {
      throw std::runtime_error("unknown option " + std::string(option));
    }
  }
  return options;
}

// Times are printed in milliseconds. The ratio is the first figure divided by the second.
void print_row(const char* measure, double ours, double baseline, const char* goal) {
  std::printf("%-44s %10.1f ms %10.1f ms %8.3f   %s\n", measure, ours * 1e3, baseline * 1e3,
              ours / baseline, goal);
}

int run(const Options& options) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  // This program's own path, used to start itself as the server process and as the peak-memory
  // children.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::printf("load average at start: %s\n", load_average().c_str());

  TmpfsFolder folder;
  const auto keys = tessora::testing::make_key_pair(folder.path(), "release");
  const std::string pubkey = keys.public_key_base64();
  // MiB to bytes: 256 << 20 = 268,435,456.
  const Package package(folder.path(), "package", keys, options.size_mib << 20);
  std::vector<std::unique_ptr<Package>> memory_packages;
  // The main package comes first, followed by package-0, package-1 and so on for the memory sizes.
  // One server process serves all of them.
  std::vector<const Package*> served = {&package};
  for (const std::size_t mib : options.memory_sizes_mib) {
    memory_packages.push_back(std::make_unique<Package>(
        folder.path(), "package-" + std::to_string(memory_packages.size()), keys, mib << 20));
    served.push_back(memory_packages.back().get());
  }
  // Started after the package files exist, because the child maps them at start-up. It is declared
  // after the folder and packages, so it is destroyed first, and the server ends before their
  // files are removed.
  const ServerProcess server(self, options.transport, served);
  const std::string url = server.url(package);
  const fs::path curl_output = folder.path() / "curl-output";

  tessora::TaskRuntime runtime;
  BenchApp app(runtime);
  const auto plain_update = update_for(url, "", pubkey);
  const auto signed_update = update_for(url, package.prehashed_base64, pubkey);
  // Collects events from downloads outside the "download" measure, so they do not skew the
  // events-per-download figure.
  std::size_t uncounted_events = 0;
  // One untimed download gives the bytes that both in-memory verification measures check.
  const auto in_memory = [&] {
    auto fetched = download(plain_update, app, uncounted_events);
    if (!fetched) throw std::runtime_error("cannot fetch the package");
    return std::move(*fetched);
  }();

  struct Measure {
    const char* name;
    std::function<bool()> work;
    std::vector<double> seconds;
  };
  // Only the "download" measure adds to these two counts, which feed the events-per-download line.
  std::size_t events = 0;
  std::size_t downloads = 0;
  std::vector<Measure> measures = {
      {"curl to tmpfs",
       [&] {
         // Removing curl's output after each run means every round starts without an existing
         // file.
         const bool ok =
             run_child({"curl", "--silent", "--fail", "--cacert", LoopbackServer::test_ca_file(),
                        "--output", curl_output.string(), url})
                 .ok;
         fs::remove(curl_output);
         return ok;
       },
       {}},
      {"download",
       [&] {
         ++downloads;
         return download(plain_update, app, events).has_value();
       },
       {}},
      {"transfer only",
       [&] {
         std::size_t got = 0;
         // The HTTP transfer alone, with a 1 MiB receive buffer and no progress events or package
         // object. It succeeds only if the request succeeds and exactly the package's byte count
         // arrived.
         tessora::http::HttpClient client({.user_agent = "x",
                                           .max_redirects = 10,
                                           .receive_buffer_size = std::size_t{1} << 20,
                                           .client_hook = tessora::testing::trust_test_ca()});
         std::promise<bool> sent;
         client.get(
             url, {}, [](const auto&) { return true; },
             [&](std::span<const std::uint8_t> b) { got += b.size(); },
             [&](tessora::Result<void, tessora::http::HttpError> outcome) {
               sent.set_value(outcome.ok());
             });
         return sent.get_future().get() && got == package.size;
       },
       {}},
      {"download and verify",
       [&] {
         auto fetched = download(signed_update, app, uncounted_events);
         if (!fetched) return false;
         auto verified = signed_update.check_signature(*fetched);
         if (!verified) std::fprintf(stderr, "%s\n", verified.error().describe().c_str());
         return verified.ok();
       },
       {}},
      {"minisign -V",
       [&] {
         return run_child({"minisign", "-V", "-q", "-p", keys.public_key_file.string(), "-m",
                           package.file.string(), "-x",
                           package.prehashed_signature_file().string()})
             .ok;
       },
       {}},
      {"verify prehashed from memory",
       [&] {
         return tessora::installer::check_signature(in_memory.bytes(), package.prehashed_base64,
                                                    pubkey, "1.0.0", false)
             .ok();
       },
       {}},
      {"verify legacy from memory",
       [&] {
         return tessora::installer::check_signature(in_memory.bytes(), package.legacy_base64,
                                                    pubkey, "1.0.0", false)
             .ok();
       },
       {}},
  };
  // The rotation makes round r start at measure r modulo 7. Round 2, for example, runs measures 2
  // to 6 and then 0 and 1, so no measure always runs first or last.
  for (int round = 0; round < options.rounds; ++round) {
    for (std::size_t i = 0; i < measures.size(); ++i) {
      auto& measure = measures[(i + static_cast<std::size_t>(round)) % measures.size()];
      if (!options.only.empty() && options.only != measure.name) continue;
      measure.seconds.push_back(seconds_of(measure.name, measure.work));
    }
  }
  std::map<std::string, double> medians;
  for (const auto& measure : measures) {
    medians[measure.name] = measure.seconds.empty() ? 0.0 : median(measure.seconds);
  }

  // The max with 1 keeps the division defined when no download measure ran.
  std::printf(
      "\npackage %zu MiB over loopback %s, %d interleaved rounds, medians; "
      "%.0f progress events per download\n",
      options.size_mib, options.transport == LoopbackTransport::Tls ? "HTTPS" : "HTTP",
      options.rounds,
      static_cast<double>(events) / static_cast<double>(std::max<std::size_t>(1, downloads)));
  std::printf("%-44s %13s %13s %8s   %s\n", "measure (ours / baseline)", "ours", "baseline",
              "ratio", "goal");
  for (const auto& measure : measures) {
    if (measure.seconds.empty()) continue;
    // Each measure's median is followed by its time in every round, in the order the rounds ran.
    std::printf("  %-42s median %9.1f ms  (rounds:", measure.name, medians[measure.name] * 1e3);
    for (const double seconds : measure.seconds) std::printf(" %.0f", seconds * 1e3);
    std::printf(")\n");
  }
  print_row("download / curl writing to tmpfs", medians["download"], medians["curl to tmpfs"],
            "<= 1.10");
  // Here the minisign program's time is divided by ours, so a ratio above 1 means the in-memory
  // check was faster.
  print_row("minisign -V / verify prehashed (throughput)", medians["minisign -V"],
            medians["verify prehashed from memory"], ">= 1.00");
  print_row("minisign -V / verify legacy (throughput)", medians["minisign -V"],
            medians["verify legacy from memory"], "");
  print_row("download and verify / download alone", medians["download and verify"],
            medians["download"], "<= 1.05");

  if (!options.memory_sizes_mib.empty()) {
    const fs::path report_file = folder.path() / "road-report";
    // The start-only child runs first. Its peak is subtracted from each road's total below.
    if (!run_child({self, "--idle-child", keys.public_key_file.string(), report_file.string()})
             .ok) {
      throw std::runtime_error("the start-only run failed");
    }
    const double idle_mib = read_peak(report_file).resident_mib;
    std::printf(
        "\npeak memory of a process that starts, downloads with progress events and "
        "verifies (prehashed):\nresident peak plus the package bytes held in memory "
        "outside the mappings; a process that only starts peaks at %.1f MiB\n",
        idle_mib);
    std::printf("%-10s %12s %12s %12s %14s %16s\n", "package", "resident", "held", "total",
                "total-start", "(total-start)/size");
    // Each package gets a child process of its own, because VmHWM only grows within a process.
    // Running them in one process would make each peak include the earlier ones.
    for (const auto& measured : memory_packages) {
      const auto road = run_child({self, "--road-child", server.url(*measured),
                                   measured->prehashed_signature_file().string(),
                                   keys.public_key_file.string(), report_file.string()});
      if (!road.ok) throw std::runtime_error("a peak-memory run failed");
      const PeakMemory peak = read_peak(report_file);
      // For example, a 256 MiB package with 600 MiB in total and a 40 MiB idle peak gives 560 /
      // 256 ≈ 2.19 MiB held per MiB of package.
      const double total = peak.resident_mib + peak.held_mib;
      const double size_mib = static_cast<double>(measured->size >> 20);
      std::printf("%6zu MiB %8.1f MiB %8.1f MiB %8.1f MiB %10.1f MiB %16.3f\n",
                  measured->size >> 20, peak.resident_mib, peak.held_mib, total, total - idle_mib,
                  (total - idle_mib) / size_mib);
    }
  }
  std::printf("\nload average at end: %s\n", load_average().c_str());
  return 0;
}

}  // namespace

// The mode is chosen by the first argument: the road child needs exactly four more arguments and
// the idle child two. The server needs a transport followed by its files. Anything else is parsed
// as options for a full run, and any exception prints its message and exits with 1.
int main(int argc, char** argv) {
  try {
    if (argc == 6 && std::string_view(argv[1]) == "--road-child") {
      return road_child(argv[2], argv[3], argv[4], argv[5]);
    }
    if (argc == 4 && std::string_view(argv[1]) == "--idle-child") {
      return idle_child(argv[2], argv[3]);
    }
    if (argc >= 3 && std::string_view(argv[1]) == "--serve") {
      return serve_child(
          std::string_view(argv[2]) == "https" ? LoopbackTransport::Tls : LoopbackTransport::Plain,
          std::vector<std::string>(argv + 3, argv + argc));
    }
    return run(parse_options(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "update_road_bench: %s\n", error.what());
    return 1;
  }
}
