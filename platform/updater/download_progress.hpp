// The payload of "update-download-progress" and the publisher that every package download of the
// shell reports through.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/shell_app.hpp"
#include "updater/update_client.hpp"

namespace tessora {

inline constexpr const char* kDownloadProgressEvent = "update-download-progress";

// {"downloaded": <bytes so far>, "total": <announced length or null>}, keys in byte order.
inline nlohmann::json download_progress(std::uint64_t downloaded,
                                        std::optional<std::uint64_t> total) {
  nlohmann::json payload = nlohmann::json::object();
  payload["downloaded"] = downloaded;
  payload["total"] = total ? nlohmann::json(*total) : nlohmann::json(nullptr);
  return payload;
}

// One "update-download-progress" event to everyone per chunk, with the running total of this one
// download (every handler made here starts from 0).
inline PackageChunkHandler progress_publisher(const ShellApp& app) {
  return [app, downloaded = std::uint64_t{0}](std::uint64_t chunk,
                                              std::optional<std::uint64_t> total) mutable {
    downloaded += chunk;
    // A page that cannot be told does not stop the download.
    [[maybe_unused]] const auto published =
        app->publish_event_to_all(kDownloadProgressEvent, download_progress(downloaded, total));
  };
}

}  // namespace tessora
