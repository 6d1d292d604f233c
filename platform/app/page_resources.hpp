// What a plugin keeps for the page that called it: objects held under the page's resource ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tessora {

// Something that a plugin holds for a page; the plugin knows its real type.
class PageObject {
 public:
  virtual ~PageObject() = default;
};

// The calling page's resource ids, shared with the shell's own objects of that page (so that
// "resources/close" releases a plugin's object too). Everything it holds goes when the page goes
// away. Callable from any thread.
class PageResources {
 public:
  virtual ~PageResources() = default;

  // Holds `object` for the page and answers its new id; fails when the page that called has
  // already gone away, so nothing is kept for a page that can no longer ask for it.
  virtual Result<std::uint64_t> hold(std::shared_ptr<PageObject> object) = 0;
  // The object under `id`; "unknown resource id <id>" when the page holds nothing under it, and
  // "resource <id> is not <kind>" (kind: "an update") when it holds one of the shell's own.
  virtual Result<std::shared_ptr<PageObject>> held(std::uint64_t id,
                                                   std::string_view kind) const = 0;
};

}  // namespace tessora
