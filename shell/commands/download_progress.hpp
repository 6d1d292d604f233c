// The payload of "update-download-progress".
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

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

}  // namespace tessora
