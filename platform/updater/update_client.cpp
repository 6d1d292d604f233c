#include "updater/update_client.hpp"

#include <memory>
#include <new>
#include <system_error>

#include "http/url_text.hpp"
#include "installer/check_signature.hpp"
#include "installer/run_installer.hpp"
#include "updater/endpoint_url.hpp"
#include "updater/release_record.hpp"

namespace tessora {
namespace {

std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// For package downloads: large enough that a fast connection delivers a package in few chunks,
// each costing one progress event; libcurl's default of 16 KiB makes the per-chunk work dominate
// on loopback. Release checks keep the default: a hung check should cost little.
constexpr std::size_t kPackageReceiveBufferSize = std::size_t{1} << 20;

http::HttpClient client_for(const UpdaterSettings& settings, std::size_t receive_buffer_size = 0) {
  return http::HttpClient({.user_agent = settings.user_agent,
                           .max_redirects = 10,
                           .receive_buffer_size = receive_buffer_size,
                           .client_hook = settings.client_hook});
}

std::vector<http::HttpHeader> headers_with_accept(const std::vector<http::HttpHeader>& configured,
                                                  std::string_view accept) {
  auto headers = configured;
  if (!http::has_header(headers, "Accept")) headers.push_back({"Accept", std::string(accept)});
  return headers;
}

}  // namespace

Result<UpdateClient, UpdateError> update_client(const ShellApp& app) {
  UpdaterSettings settings;
  const nlohmann::json config = app->plugin_settings("updater");
  if (config.is_object()) {
    if (const auto endpoints = config.find("endpoints");
        endpoints != config.end() && endpoints->is_array()) {
      for (const auto& endpoint : *endpoints) {
        if (!endpoint.is_string()) {
          return Err{
              UpdateError::url_parse("an updater endpoint is not a text: " + endpoint.dump())};
        }
        auto parsed = http::parse_absolute_url(endpoint.get<std::string>());
        if (!parsed) return Err{UpdateError::url_parse(parsed.error())};
        settings.endpoints.push_back(std::move(parsed).value());
      }
    }
    if (const auto pubkey = config.find("pubkey"); pubkey != config.end() && pubkey->is_string()) {
      settings.pubkey = pubkey->get<std::string>();
    }
  }
  if (settings.endpoints.empty()) return Err{UpdateError::empty_endpoints()};

  auto version = SemanticVersion::parse(app->version());
  if (!version) return Err{UpdateError::invalid_release(version.error())};
  settings.current_version = std::move(version).value();
  settings.product_name = app->product_name();
  settings.process_arguments = app->process_arguments();
  settings.pre_exit = [app] { app->prepare_exit(); };

  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Err{UpdateError::io(os_error_text(error))};
  if (!program.has_parent_path()) return Err{UpdateError::extract_path()};
  settings.extract_path = program.parent_path();

  settings.user_agent = "tessora-updater/" + settings.current_version.to_string();
  app->configure_updater(settings);
  return UpdateClient(std::move(settings));
}

namespace {

// One release check: the endpoints asked one after another. The answers are read on the task
// runtime, never on the transfer loop, so a large or deeply nested answer holds up no transfer.
class ReleaseSearch : public std::enable_shared_from_this<ReleaseSearch> {
 public:
  ReleaseSearch(UpdaterSettings settings, TaskQueue tasks, FoundHandler done)
      : settings_(std::move(settings)), tasks_(std::move(tasks)), done_(std::move(done)) {}

  void ask_next() {
    if (next_ == settings_.endpoints.size()) return conclude(std::nullopt);
    const std::string& endpoint = settings_.endpoints[next_++];
    auto url =
        http::parse_absolute_url(fill_endpoint(endpoint, settings_.current_version.to_string()));
    if (!url) return finish(Err{UpdateError::url_parse(url.error())});

    auto answer = std::make_shared<Answer>();
    client_for(settings_).get(
        std::move(url).value(), headers_with_accept(settings_.headers, "application/json"),
        [answer](const http::HttpResponseHead& head) {
          answer->status = head.status;
          return head.status >= 200 && head.status <= 299 && head.status != 204;
        },
        [answer](std::span<const std::uint8_t> bytes) {
          answer->body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        },
        [self = shared_from_this(), answer](Result<void, http::HttpError> sent) {
          self->tasks_.start_task([self, answer, sent = std::move(sent)]() mutable {
            self->answered(std::move(sent), std::move(answer->body), answer->status);
          });
        });
  }

 private:
  struct Answer {
    long status = 0;
    std::string body;
  };

  void answered(Result<void, http::HttpError> sent, std::string body, long status) {
    if (!sent) {
      // Nothing (or only part of the body) came back.
      if (sent.error().kind == http::HttpErrorKind::Body) {
        return finish(Err{UpdateError::network(sent.error().describe())});
      }
      remembered_ = UpdateError::network(sent.error().describe());
      return ask_next();
    }
    if (status == 204) return finish(std::optional<AvailableUpdate>{});
    if (status < 200 || status > 299) return ask_next();

    auto read = read_release_record(body);
    if (!read) {
      if (read.error().kind() == UpdateError::Kind::DecodeBody)
        return finish(Err{std::move(read).error()});
      remembered_ = std::move(read).error();
      return ask_next();
    }
    remembered_.reset();
    conclude(std::move(read).value());
  }

  void conclude(std::optional<ReleaseRecord> record) {
    if (remembered_) return finish(Err{*remembered_});
    if (!record) return finish(Err{UpdateError::release_not_found()});

    const bool newer = record->version > settings_.current_version;
    auto entry = platform_entry_for_this_build(*record);
    if (!entry) return finish(Err{std::move(entry).error()});
    if (!newer) return finish(std::optional<AvailableUpdate>{});

    AvailableUpdate update;
    update.version = record->version.to_string();
    update.current_version = settings_.current_version.to_string();
    update.body = std::move(record->notes);
    update.date = std::move(record->pub_date);
    update.download_url = std::move(entry->url);
    update.signature = std::move(entry->signature);
    update.raw_json = std::move(record->raw_text);
    update.settings = std::move(settings_);
    finish(std::optional<AvailableUpdate>{std::move(update)});
  }

  void finish(FoundUpdate outcome) {
    FoundHandler done = std::move(done_);
    if (done) done(std::move(outcome));
  }

  UpdaterSettings settings_;
  // Not the runtime itself: the transfer loop's thread, which outlives any runtime, starts the
  // task that reads an answer.
  TaskQueue tasks_;
  FoundHandler done_;
  std::size_t next_ = 0;
  std::optional<UpdateError> remembered_;
};

// The state of one package download, shared by the transfer's handlers.
struct PackageDownload {
  PackageDownload(PackageChunkHandler report_chunk, bool compute_digest,
                  installer::TaskStarter start_task)
      : on_chunk(std::move(report_chunk)), package(compute_digest, std::move(start_task)) {}

  PackageChunkHandler on_chunk;
  PackageReceiver package;
  std::optional<std::uint64_t> total;
  std::optional<long> failed_status;
};

void append_chunk(PackageReceiver& package, std::span<const std::uint8_t> bytes) {
  // A buffer that cannot grow fails the chunk the way a failed allocation would: the transfer
  // stops at once and the download ends with the body error of its address.
  if (!package.receive(bytes)) throw std::bad_alloc();
}

}  // namespace

void UpdateClient::find_update(TaskRuntime& runtime, FoundHandler done) const {
  auto search = std::make_shared<ReleaseSearch>(settings_, runtime.queue(), std::move(done));
  // Even a failure found before any request answers from a task of the runtime.
  runtime.start_task([search] { search->ask_next(); });
}

void AvailableUpdate::fetch_package(TaskRuntime& runtime, PackageChunkHandler on_chunk,
                                    PackageHandler done) const {
  // The handlers below run on the transfer loop's thread, which outlives any runtime: they hold
  // its queue, never the runtime itself.
  TaskQueue tasks = runtime.queue();
  auto download = std::make_shared<PackageDownload>(
      std::move(on_chunk), installer::is_prehashed_signature(signature),
      [tasks](std::function<void()> task) { tasks.start_task(std::move(task)); });
  client_for(settings, kPackageReceiveBufferSize)
      .get(
          download_url, headers_with_accept(settings.headers, "application/octet-stream"),
          [download](const http::HttpResponseHead& head) {
            if (head.status < 200 || head.status > 299) {
              download->failed_status = head.status;
              return false;
            }
            if (auto length = head.header_value("Content-Length")) {
              download->total = http::parse_content_length(*length);
            }
            return true;
          },
          [download](std::span<const std::uint8_t> bytes) {
            download->on_chunk(bytes.size(), download->total);
            append_chunk(download->package, bytes);
          },
          [download, tasks, done = std::move(done)](Result<void, http::HttpError> sent) {
            tasks.start_task([download, done, sent = std::move(sent)] {
              if (!sent) return done(Err{UpdateError::network(sent.error().describe())});
              if (download->failed_status) {
                const long status = *download->failed_status;
                return done(Err{UpdateError::download_status(
                    std::to_string(status) + " " + std::string(http::reason_phrase(status)))});
              }
              std::move(download->package).finish([done](DownloadedPackage package) {
                done(std::move(package));
              });
            });
          });
}

Result<void, UpdateError> AvailableUpdate::check_signature(const DownloadedPackage& package) const {
  // This configuration has no require-signed-version switch: a signature without a version
  // field is accepted, one with a version must name this release.
  auto checked = installer::check_signature(package.bytes(), package.digest(), signature,
                                            settings.pubkey, version, false);
  if (!checked) return Err{UpdateError::verification(std::move(checked).error())};
  return {};
}

Result<void, UpdateError> AvailableUpdate::run_installer(
    std::span<const std::uint8_t> package) const {
  installer::HandOverSettings hand_over;
  hand_over.product_name = settings.product_name;
  hand_over.version = version;
  hand_over.install_mode = installer::InstallMode::kPassive;
  if (!settings.process_arguments.empty()) {
    hand_over.program_arguments.assign(settings.process_arguments.begin() + 1,
                                       settings.process_arguments.end());
  }
  hand_over.pre_exit = settings.pre_exit;
  hand_over.installer_runner = settings.installer_runner;
  hand_over.exit_process = settings.exit_process;
  auto handed = installer::run_installer(hand_over, package);
  if (!handed) return Err{UpdateError::installer(std::move(handed).error())};
  return {};
}

}  // namespace tessora
