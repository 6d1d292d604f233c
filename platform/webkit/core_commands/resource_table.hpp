// The objects (images, menus and menu items, and what plugins keep) that the shell holds for one
// page, by resource id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "app/page_resources.hpp"
#include "base/result.hpp"
#include "webkit/core_commands/page_image.hpp"

namespace tessora {

// Ids stay below 2^53 so that pages read them exactly as numbers.
using ResourceId = std::uint64_t;

struct MenuNode;
using Resource = std::variant<std::shared_ptr<PageImage>, std::shared_ptr<MenuNode>,
                              std::shared_ptr<PageObject>>;

// Guarded by its own lock: the shell's commands use it on the main thread, plugins from their
// tasks. The objects themselves keep to their own threads.
class ResourceTable {
 public:
  // The pixels of the images that one page holds together, at most: sixteen images of the
  // largest size.
  static constexpr std::size_t kLargestHeldImages = 256 * 1024 * 1024;

  ResourceTable() = default;
  // Moved only while nothing else uses it (a window or a test fixture being built).
  ResourceTable(ResourceTable&& other) noexcept;
  ResourceTable& operator=(ResourceTable&&) = delete;

  ResourceId add(Resource resource);
  // The resource under `id`, or "unknown resource id <id>".
  Result<Resource> find(ResourceId id) const;
  Result<std::shared_ptr<PageImage>> image(ResourceId id) const;
  Result<std::shared_ptr<MenuNode>> menu_node(ResourceId id) const;
  // Releases the table's hold; menus that contain the object keep theirs.
  Result<void> close(ResourceId id);
  // The page went away: everything it held is released. Ids are never handed out twice, so an
  // id kept by a later page finds nothing.
  void clear();
  std::size_t size() const;

  // Counts the pages that the table has served: each clear() starts a new one.
  std::uint64_t page_generation() const;
  // Adds `resource` only while the page of `generation` is still the current one, and an image
  // only while the page's images stay within kLargestHeldImages.
  Result<ResourceId> add_for_page(std::uint64_t generation, Resource resource);

 private:
  mutable std::mutex mutex_;
  std::map<ResourceId, Resource> resources_;
  ResourceId next_id_ = 1;
  std::uint64_t generation_ = 0;
  std::size_t held_image_bytes_ = 0;
};

// The resource ids of the page that `table` serves now, for a plugin's call from that page.
std::shared_ptr<PageResources> current_page_resources(std::shared_ptr<ResourceTable> table);

}  // namespace tessora
