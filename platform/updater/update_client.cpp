#include "updater/update_client.hpp"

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

// Large enough that a fast connection delivers a package in few chunks, each costing one
// progress event; libcurl's default of 16 KiB makes the per-chunk work dominate on loopback.
constexpr std::size_t kReceiveBufferSize = std::size_t{1} << 20;

http::HttpClient client_for(const UpdaterSettings& settings) {
  return http::HttpClient({.user_agent = settings.user_agent,
                           .max_redirects = 10,
                           .receive_buffer_size = kReceiveBufferSize,
                           .test_ca_file = settings.test_hooks.ca_file});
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
          return Err{UpdateError::url_parse("an updater endpoint is not a text: " + endpoint.dump())};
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
  return UpdateClient(std::move(settings));
}

Result<std::optional<AvailableUpdate>, UpdateError> UpdateClient::find_update() const {
  const std::string current_version = settings_.current_version.to_string();
  std::optional<UpdateError> remembered;
  std::optional<ReleaseRecord> record;

  for (const auto& endpoint : settings_.endpoints) {
    auto url = http::parse_absolute_url(fill_endpoint(endpoint, current_version));
    if (!url) return Err{UpdateError::url_parse(url.error())};

    long status = 0;
    std::string body;
    const auto sent = client_for(settings_).get(
        url.value(), headers_with_accept(settings_.headers, "application/json"),
        [&](const http::HttpResponseHead& head) {
          status = head.status;
          return status >= 200 && status <= 299 && status != 204;
        },
        [&](std::span<const std::uint8_t> bytes) {
          body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        });
    if (!sent) {
      // Nothing (or only part of the body) came back.
      if (sent.error().kind == http::HttpErrorKind::Body) {
        return Err{UpdateError::network(sent.error().describe())};
      }
      remembered = UpdateError::network(sent.error().describe());
      continue;
    }
    if (status == 204) return std::optional<AvailableUpdate>{};
    if (status < 200 || status > 299) continue;

    auto read = read_release_record(body);
    if (!read) {
      if (read.error().kind() == UpdateError::Kind::DecodeBody) return Err{std::move(read).error()};
      remembered = std::move(read).error();
      continue;
    }
    remembered.reset();
    record = std::move(read).value();
    break;
  }

  if (remembered) return Err{*remembered};
  if (!record) return Err{UpdateError::release_not_found()};

  const bool newer = record->version > settings_.current_version;
  auto entry = platform_entry_for_this_build(*record);
  if (!entry) return Err{std::move(entry).error()};
  if (!newer) return std::optional<AvailableUpdate>{};

  AvailableUpdate update;
  update.version = record->version.to_string();
  update.current_version = current_version;
  update.body = record->notes;
  update.date = record->pub_date;
  update.download_url = std::move(entry->url);
  update.signature = std::move(entry->signature);
  update.raw_json = record->raw;
  update.settings = settings_;
  return std::optional<AvailableUpdate>{std::move(update)};
}

Result<DownloadedPackage, UpdateError> AvailableUpdate::fetch_package(
    const PackageChunkHandler& on_chunk) const {
  PackageReceiver package(installer::is_prehashed_signature(signature));
  bool out_of_memory = false;
  std::string body_url;
  std::optional<std::uint64_t> total;
  std::optional<long> failed_status;
  const auto sent = client_for(settings).get(
      download_url, headers_with_accept(settings.headers, "application/octet-stream"),
      [&](const http::HttpResponseHead& head) {
        if (head.status < 200 || head.status > 299) {
          failed_status = head.status;
          return false;
        }
        body_url = head.url;
        if (auto length = head.header_value("Content-Length")) {
          total = http::parse_content_length(*length);
        }
        return true;
      },
      [&](std::span<const std::uint8_t> bytes) {
        on_chunk(bytes.size(), total);
        if (!package.receive(bytes)) out_of_memory = true;
      });
  if (!sent) return Err{UpdateError::network(sent.error().describe())};
  if (failed_status) {
    return Err{UpdateError::download_status(std::to_string(*failed_status) + " " +
                                            std::string(http::reason_phrase(*failed_status)))};
  }
  if (out_of_memory) {
    return Err{UpdateError::network(
        http::HttpError{http::HttpErrorKind::Body, body_url, "out of memory"}.describe())};
  }
  return std::move(package).finish();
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
  if (settings.test_hooks.installer_runner) {
    hand_over.installer_runner = *settings.test_hooks.installer_runner;
  }
  if (settings.test_hooks.exit_process) hand_over.exit_process = settings.test_hooks.exit_process;
  auto handed = installer::run_installer(hand_over, package);
  if (!handed) return Err{UpdateError::installer(std::move(handed).error())};
  return {};
}

}  // namespace tessora
