// One grant of one command, and the origin of a call that is matched against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "access/origin_pattern.hpp"
#include "glob/window_label_pattern.hpp"
#include "url/parsed_url.hpp"

namespace tessora {

// The pages the shell serves itself from its local asset origin.
struct LocalPages {
  bool operator==(const LocalPages&) const = default;
};

using EntryOrigin = std::variant<LocalPages, OriginPattern>;

struct CommandAccessEntry {
  EntryOrigin origin;
  std::vector<WindowLabelPattern> window_patterns;
  std::vector<WindowLabelPattern> webview_patterns;
  std::optional<std::uint64_t> scope_key;

  bool is_local() const { return std::holds_alternative<LocalPages>(origin); }
  const OriginPattern* remote_origin() const { return std::get_if<OriginPattern>(&origin); }
};

class CallerOrigin {
 public:
  static CallerOrigin local() { return CallerOrigin(std::nullopt); }
  static CallerOrigin remote(url::ParsedUrl page_url) {
    UrlComponentTexts components = UrlComponentTexts::of(page_url);
    return CallerOrigin(RemotePage{std::move(page_url), std::move(components)});
  }

  bool is_local() const { return !page_.has_value(); }
  // The calling page's full URL; only for a remote caller.
  const url::ParsedUrl* page_url() const { return page_ ? &page_->url : nullptr; }
  // Its component texts, made once so that matching the table's patterns copies nothing.
  const UrlComponentTexts* page_components() const { return page_ ? &page_->components : nullptr; }

 private:
  struct RemotePage {
    url::ParsedUrl url;
    UrlComponentTexts components;
  };
  explicit CallerOrigin(std::optional<RemotePage> page) : page_(std::move(page)) {}
  std::optional<RemotePage> page_;
};

// A local entry admits local callers only, a remote entry remote callers whose page it matches.
bool entry_origin_matches(const CommandAccessEntry& entry, const CallerOrigin& caller);

// One of the webview patterns matches the webview label, or one of the window patterns the
// window label.
bool entry_labels_match(const CommandAccessEntry& entry, std::string_view window_label,
                        std::string_view webview_label);

}  // namespace tessora
