/*
 * Keeps one page's images, menu nodes and plugin objects in a map under a single mutex and hands
 * out ids that only grow. The page generation ties callers to a page: current_page_resources
 * records it, and add_for_page refuses to add once clear() has moved it on. Image pixel bytes are
 * added on each add and subtracted on close, so add_for_page can bound them. clear and close
 * release the objects only after the lock is dropped.
 */
#include "webkit/core_commands/resource_table.hpp"

#include <algorithm>

#include "webkit/core_commands/page_menu.hpp"

namespace tessora {

namespace {

std::string unknown(ResourceId id) {
  return "unknown resource id " + std::to_string(id);
}

// A plugin's view of one page's ids: it keeps the table alive, so a task that outlives the
// window still finds (and adds) nothing harmful.
class PageResourcesOfTable final : public PageResources {
 public:
  // Holds the table by shared_ptr and fixes the generation when it is made, so after a page change
  // its adds are refused instead of landing in the next page.
  PageResourcesOfTable(std::shared_ptr<ResourceTable> table, std::uint64_t generation)
      : table_(std::move(table)), generation_(generation) {}

  Result<std::uint64_t> hold(std::shared_ptr<PageObject> object) override {
    return table_->add_for_page(generation_, std::move(object));
  }

  Result<std::shared_ptr<PageObject>> held(std::uint64_t id, std::string_view kind) const override {
    auto found = table_->find(id);
    if (!found) return Err{found.error()};
    // Only plugin objects are answered; an image or menu node under the id is refused, with `kind`
    // in the message.
    if (auto* object = std::get_if<std::shared_ptr<PageObject>>(&found.value())) return *object;
    return Err{"resource " + std::to_string(id) + " is not " + std::string(kind)};
  }

 private:
  std::shared_ptr<ResourceTable> table_;
  std::uint64_t generation_;
};

}  // namespace

std::size_t image_bytes(const Resource& resource) {
  const auto* image = std::get_if<std::shared_ptr<PageImage>>(&resource);
  // Resources that are not images, and an empty image pointer, count as 0 bytes.
  return image != nullptr && *image ? (*image)->rgba.size() : 0;
}

std::shared_ptr<PageResources> current_page_resources(std::shared_ptr<ResourceTable> table) {
  const std::uint64_t generation = table->page_generation();
  return std::make_shared<PageResourcesOfTable>(std::move(table), generation);
}

ResourceTable::ResourceTable(ResourceTable&& other) noexcept {
  // Only the source is locked; the new table's mutex is fresh.
  std::lock_guard lock(other.mutex_);
  resources_ = std::move(other.resources_);
  next_id_ = other.next_id_;
  generation_ = other.generation_;
  held_image_bytes_ = other.held_image_bytes_;
}

void ResourceTable::clear() {
  std::map<ResourceId, Resource> released;
  {
    std::lock_guard lock(mutex_);
    released.swap(resources_);
    held_image_bytes_ = 0;
    // The new generation turns away adds from views made for the old page.
    ++generation_;
  }
  // The objects go outside the lock: a menu's release may reach back into the shell.
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

std::uint64_t ResourceTable::page_generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

Result<ResourceId> ResourceTable::add_for_page(std::uint64_t generation, Resource resource) {
  std::lock_guard lock(mutex_);
  if (generation != generation_) {
    return Err{std::string("the page that asked has gone away")};
  }
  const std::size_t bytes = image_bytes(resource);
  // Compared against the room left, so held plus bytes is never computed: with 250 MiB held, an 8
  // MiB image is refused, since only 6 MiB remain.
  if (bytes > kLargestHeldImages - held_image_bytes_) {
    return Err{"the page holds " + std::to_string(kLargestHeldImages / (1024 * 1024)) +
               " MiB of image pixels already; close some images first"};
  }
  held_image_bytes_ += bytes;
  ResourceId id = next_id_++;
  // A menu node learns its own id before it is stored.
  if (auto* node = std::get_if<std::shared_ptr<MenuNode>>(&resource)) (*node)->rid = id;
  resources_.emplace(id, std::move(resource));
  return id;
}

ResourceId ResourceTable::add(Resource resource) {
  std::lock_guard lock(mutex_);
  // Counts the pixels the same way add_for_page does, so close can subtract them again; it checks
  // neither the generation nor the bound.
  held_image_bytes_ += image_bytes(resource);
  ResourceId id = next_id_++;
  if (auto* node = std::get_if<std::shared_ptr<MenuNode>>(&resource)) (*node)->rid = id;
  resources_.emplace(id, std::move(resource));
  return id;
}

Result<Resource> ResourceTable::find(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto found = resources_.find(id);
  if (found == resources_.end()) return Err{unknown(id)};
  return found->second;
}

Result<std::shared_ptr<PageImage>> ResourceTable::image(ResourceId id) const {
  auto found = find(id);
  if (!found) return Err{found.error()};
  if (auto* image = std::get_if<std::shared_ptr<PageImage>>(&found.value())) return *image;
  return Err{"resource " + std::to_string(id) + " is not an image"};
}

Result<std::shared_ptr<MenuNode>> ResourceTable::menu_node(ResourceId id) const {
  auto found = find(id);
  if (!found) return Err{found.error()};
  if (auto* node = std::get_if<std::shared_ptr<MenuNode>>(&found.value())) return *node;
  return Err{"resource " + std::to_string(id) + " is not a menu or a menu item"};
}

Result<void> ResourceTable::close(ResourceId id) {
  // The resource is moved out under the lock and destroyed when the function returns, after the
  // lock is released.
  Resource released;
  {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(id);
    if (found == resources_.end()) return Err{unknown(id)};
    released = std::move(found->second);
    // min keeps the count from wrapping below zero.
    held_image_bytes_ -= std::min(held_image_bytes_, image_bytes(released));
    resources_.erase(found);
  }
  return {};
}

}  // namespace tessora
