// Package download throughput over loopback HTTPS: the updater's download with one progress
// event per chunk, against the curl program fetching the same bytes from the same server.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_app.hpp"
#include "loopback_server.hpp"
#include "shell/commands/download_progress.hpp"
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
  static LoopbackServer server(
      tessora::testing::LoopbackTransport::Tls,
      [](const tessora::testing::LoopbackRequest&, tessora::testing::LoopbackConnection& c) {
        c.send(response);
      });
  return server;
}

void BM_UpdaterDownloadWithProgressEvents(benchmark::State& state) {
  auto& server = package_server();
  tessora::TaskRuntime runtime(1);
  auto services = std::make_shared<tessora::testing::FakeAppServices>(runtime);
  tessora::AvailableUpdate update;
  update.download_url = server.origin() + "/package.exe";
  update.settings.user_agent = "tessora-updater/bench";
  update.settings.test_hooks.ca_file = LoopbackServer::test_ca_file();
  std::size_t events = 0;
  for (auto _ : state) {
    std::uint64_t downloaded = 0;
    auto package = update.fetch_package([&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
      downloaded += chunk;
      ++events;
      (void)services->publish_event_to_all(tessora::kDownloadProgressEvent,
                                           tessora::download_progress(downloaded, total));
    });
    if (!package || package->bytes().size() != kPackageSize) {
      state.SkipWithError("download failed");
      break;
    }
    benchmark::DoNotOptimize(package->bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(kPackageSize)));
  state.counters["events_per_download"] =
      static_cast<double>(events) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_UpdaterDownloadWithProgressEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlProgramDownload(benchmark::State& state) {
  auto& server = package_server();
  const std::string url = server.origin() + "/package.exe";
  const std::string ca = LoopbackServer::test_ca_file();
  std::vector<std::string> argv = {"curl", "--silent", "--fail", "--cacert", ca, "--output",
                                   "/dev/null", url};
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(kPackageSize)));
}
BENCHMARK(BM_CurlProgramDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
