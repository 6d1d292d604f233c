// Waits for the updater's answers where a test needs them in line.
#pragma once

#include <future>

#include "updater/update_client.hpp"

namespace tessora::testing {

inline FoundUpdate find_update_now(const UpdateClient& client, TaskRuntime& runtime) {
  auto answer = std::make_shared<std::promise<FoundUpdate>>();
  auto arrived = answer->get_future();
  client.find_update(runtime, [answer](FoundUpdate found) { answer->set_value(std::move(found)); });
  return arrived.get();
}

inline Result<DownloadedPackage, UpdateError> fetch_package_now(const AvailableUpdate& update,
                                                                TaskRuntime& runtime,
                                                                PackageChunkHandler on_chunk) {
  auto answer = std::make_shared<std::promise<Result<DownloadedPackage, UpdateError>>>();
  auto arrived = answer->get_future();
  update.fetch_package(runtime, std::move(on_chunk),
                       [answer](Result<DownloadedPackage, UpdateError> package) {
                         answer->set_value(std::move(package));
                       });
  return arrived.get();
}

}  // namespace tessora::testing
