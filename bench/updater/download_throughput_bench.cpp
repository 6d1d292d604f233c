// Package download throughput over loopback HTTPS: the updater's download with one progress
// event per chunk, against the curl program fetching the same bytes from the same server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_app.hpp"
#include "http/transfer_loop.hpp"
#include "loopback_server.hpp"
#include "shell/commands/route_command.hpp"
#include "silent_name_server.hpp"
#include "trust_test_ca.hpp"
#include "updater/download_progress.hpp"
#include "updater/update_client.hpp"

extern char** environ;

namespace {

using tessora::testing::LoopbackServer;

constexpr std::size_t kPackageSize = 32u << 20;

// One server for the whole run; every request gets the same package.
LoopbackServer& package_server() {
  static const std::string response = tessora::testing::http_response(
      200, "OK", {"Content-Length: " + std::to_string(kPackageSize)},
      std::string(kPackageSize, '\x5a'));
  static LoopbackServer server(tessora::testing::LoopbackTransport::Tls,
                               [](const tessora::testing::LoopbackRequest&,
                                  tessora::testing::LoopbackConnection& c) { c.send(response); });
  return server;
}

void BM_UpdaterDownloadWithProgressEvents(benchmark::State& state) {
  auto& server = package_server();
  tessora::TaskRuntime runtime(1);
  auto services = std::make_shared<tessora::testing::FakeAppServices>(runtime);
  tessora::AvailableUpdate update;
  update.download_url = server.origin() + "/package.exe";
  update.settings.user_agent = "tessora-updater/bench";
  update.settings.client_hook = tessora::testing::trust_test_ca();
  std::size_t events = 0;
  for (auto _ : state) {
    std::uint64_t downloaded = 0;
    std::promise<tessora::Result<tessora::DownloadedPackage, tessora::UpdateError>> arrived;
    update.fetch_package(
        runtime,
        [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
          downloaded += chunk;
          ++events;
          (void)services->publish_event_to_all(tessora::kDownloadProgressEvent,
                                               tessora::download_progress(downloaded, total));
        },
        [&arrived](tessora::Result<tessora::DownloadedPackage, tessora::UpdateError> done) {
          arrived.set_value(std::move(done));
        });
    auto package = arrived.get_future().get();
    if (!package || package->size() != kPackageSize) {
      state.SkipWithError("download failed");
      break;
    }
    benchmark::DoNotOptimize(package->bytes().data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(kPackageSize)));
  state.counters["events_per_download"] =
      static_cast<double>(events) /
      static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_UpdaterDownloadWithProgressEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlProgramDownload(benchmark::State& state) {
  auto& server = package_server();
  const std::string url = server.origin() + "/package.exe";
  const std::string ca = LoopbackServer::test_ca_file();
  std::vector<std::string> argv = {"curl", "--silent", "--fail",    "--cacert",
                                   ca,     "--output", "/dev/null", url};
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  for (auto _ : state) {
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, pointers.data(), environ) != 0) {
      state.SkipWithError("cannot start curl");
      break;
    }
    int status = 0;
    if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(kPackageSize)));
}
BENCHMARK(BM_CurlProgramDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The threads the process holds while 64 update checks hang, next to the task runtime's workers:
// on an address whose listening socket nobody accepts from (it holds no thread of its own), and
// on a host name that the name server never answers. The second needs the namespace of
// tests/unit/http/silent-resolver.sh, whose name server is this process's own socket.
enum class HangOn { address, name_lookup };

void threads_with_sixty_four_hung_checks(benchmark::State& state, HangOn hang_on) {
  std::optional<tessora::testing::SilentNameServer> names;
  if (hang_on == HangOn::name_lookup) {
    names.emplace();
    if (!names->bound()) {
      state.SkipWithError("run under tests/unit/http/silent-resolver.sh (as root)");
      return;
    }
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 256) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    state.SkipWithError("cannot listen");
    return;
  }
  const std::string host = hang_on == HangOn::address ? "127.0.0.1" : "updates.hang.test";
  const std::string endpoint = "http://" + host + ":" + std::to_string(ntohs(address.sin_port)) +
                               "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}";
  tessora::TaskRuntime runtime;
  auto services = std::make_shared<tessora::testing::FakeAppServices>(runtime);
  services->updater_settings = {{"endpoints", {endpoint}}, {"pubkey", "unused"}};
  constexpr int kChecks = 64;
  std::atomic<int> answered{0};
  std::size_t threads = 0;
  for (auto _ : state) {
    const std::size_t before = tessora::testing::process_threads();
    for (int i = 0; i < kChecks; ++i) {
      tessora::CommandReply reply([&answered](tessora::CommandResult) { ++answered; });
      (void)tessora::route_command(
          tessora::CommandCall("check_for_update", nullptr, tessora::ShellApp(services), reply));
    }
    // Every check has been handed to the loop once it holds 64 transfers; a name lookup has
    // begun once the name server has heard from it.
    while (tessora::http::TransferLoop::shared().active_transfers() < kChecks ||
           (names && names->queries() == 0)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    threads = tessora::testing::process_threads();
    state.counters["threads_before"] = static_cast<double>(before);
  }
  state.counters["threads_with_64_hung_checks"] = static_cast<double>(threads);
  state.counters["task_runtime_workers"] =
      static_cast<double>(tessora::TaskRuntime::default_worker_count());
  // Closing the endpoint resets the waiting connections, and a refused lookup fails at once:
  // every check answers with its error.
  if (names) names->refuse_all();
  ::close(listener);
  while (answered.load() < kChecks * static_cast<int>(state.iterations())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void BM_ThreadsWithSixtyFourChecksHungOnAnAddress(benchmark::State& state) {
  threads_with_sixty_four_hung_checks(state, HangOn::address);
}
BENCHMARK(BM_ThreadsWithSixtyFourChecksHungOnAnAddress)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ThreadsWithSixtyFourChecksHungOnANameLookup(benchmark::State& state) {
  threads_with_sixty_four_hung_checks(state, HangOn::name_lookup);
}
BENCHMARK(BM_ThreadsWithSixtyFourChecksHungOnANameLookup)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
