/*
 * Keeps a page's images and menu nodes in an ordered map, under ids from a counter that starts at
 * 1 and only grows. `find` answers with the stored variant or an "unknown resource id" text, and
 * the typed lookups narrow that variant to an image or a menu node.
 */
#include "webkit/core/resource_table.hpp"

#include "webkit/core/page_menu.hpp"

namespace tessora {

namespace {

std::string unknown(ResourceId id) { return "unknown resource id " + std::to_string(id); }

}  // namespace

ResourceId ResourceTable::add(Resource resource) {
  ResourceId id = next_id_++;
  // A menu node learns its own id here, so menu answers and error texts can name it without a
  // lookup.
  if (auto* node = std::get_if<std::shared_ptr<MenuNode>>(&resource)) (*node)->rid = id;
  resources_.emplace(id, std::move(resource));
  return id;
}

Result<Resource> ResourceTable::find(ResourceId id) const {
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
  if (resources_.erase(id) == 0) return Err{unknown(id)};
  return {};
}

}  // namespace tessora
