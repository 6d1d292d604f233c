// The objects (images, menus and menu items) that the shell holds for one page, by resource id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "core/result.hpp"
#include "webkit/core/page_image.hpp"

namespace tessora {

// Ids stay below 2^53 so that pages read them exactly as numbers.
using ResourceId = std::uint64_t;

struct MenuNode;
using Resource = std::variant<std::shared_ptr<PageImage>, std::shared_ptr<MenuNode>>;

class ResourceTable {
 public:
  ResourceId add(Resource resource);
  // The resource under `id`, or "unknown resource id <id>".
  Result<Resource> find(ResourceId id) const;
  Result<std::shared_ptr<PageImage>> image(ResourceId id) const;
  Result<std::shared_ptr<MenuNode>> menu_node(ResourceId id) const;
  // Releases the table's hold; menus that contain the object keep theirs.
  Result<void> close(ResourceId id);
  // The page went away: everything it held is released. Ids are never handed out twice, so an
  // id kept by a later page finds nothing.
  void clear() { resources_.clear(); }
  std::size_t size() const { return resources_.size(); }

 private:
  std::map<ResourceId, Resource> resources_;
  ResourceId next_id_ = 1;
};

}  // namespace tessora
