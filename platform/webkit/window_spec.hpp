// The description of a window and its page, consumed by create_window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_app.hpp"
#include "base/result.hpp"
#include "url/parsed_url.hpp"
#include "webkit/navigation_hosts.hpp"

namespace tessora {

// Asked before each navigation of a window's top-level document: true lets it proceed.
using NavigationFilter = bool (*)(const url::ParsedUrl& target);

// Where a window's first page comes from.
class PageUrl {
 public:
  // A path inside the embedded page assets, served from the local origin ("index.html").
  static PageUrl app_path(std::string path) { return PageUrl(std::move(path)); }
  const std::string& path() const { return path_; }
  // The address to load: an absolute URL as it is; anything else ("index.html", or a path whose
  // query itself holds a URL) as a path of `local_origin`.
  std::string resolve(std::string_view local_origin) const {
    if (url::parse_url(path_).ok()) return path_;
    const std::string_view relative =
        std::string_view(path_).substr(path_.starts_with("/") ? 1 : 0);
    return std::string(local_origin) + "/" + std::string(relative);
  }

 private:
  explicit PageUrl(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

enum class WindowTheme { FollowSystem, Light, Dark };

struct PageScript {
  std::string source;
  bool main_frame_only = true;
};

// An opaque colour, one byte per channel.
struct RgbColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const RgbColor&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
};

class WindowSpec {
 public:
  WindowSpec(ShellApp app, std::string label, PageUrl page);

  WindowSpec& set_caption(std::string title);
  WindowSpec& set_content_size(double width, double height);
  WindowSpec& set_min_content_size(double width, double height);
  WindowSpec& allow_resizing(bool resizable);
  WindowSpec& show_frame(bool decorated);
  WindowSpec& pick_theme(WindowTheme theme);
  WindowSpec& center_on_screen();
  WindowSpec& set_background_throttling(bool enabled);
  // Shown by the webview behind its first page until that page has loaded or another one starts,
  // so that the first frame a person sees already has the first page's colour; every later page
  // has the webview's default background.
  WindowSpec& set_first_page_backdrop(RgbColor color);
  WindowSpec& add_page_script(std::string source, bool main_frame_only);
  WindowSpec& set_navigation_filter(NavigationFilter filter);
  // Also has the webview's network layer refuse, before any request is sent, every top-level
  // http and https document whose host `allowed_hosts` does not list; `filter` still decides
  // and writes its line. `allowed_hosts` must be the hosts that `filter` lets through.
  WindowSpec& set_navigation_filter(NavigationFilter filter, NavigationHosts allowed_hosts);
  WindowSpec& start_maximized(bool maximized);

  // Hands the description to the running shell.
  static Result<void> create_window(WindowSpec description);

  const std::string& label() const { return label_; }
  const PageUrl& page() const { return page_; }
  const std::string& title() const { return title_; }
  const std::optional<Size>& content_size() const { return content_size_; }
  const std::optional<Size>& min_content_size() const { return min_content_size_; }
  bool resizable() const { return resizable_; }
  bool decorated() const { return decorated_; }
  WindowTheme theme() const { return theme_; }
  bool centered() const { return centered_; }
  bool background_throttling() const { return background_throttling_; }
  const std::optional<RgbColor>& first_page_backdrop() const { return first_page_backdrop_; }
  const std::vector<PageScript>& page_scripts() const { return page_scripts_; }
  NavigationFilter navigation_filter() const { return navigation_filter_; }
  const std::optional<NavigationHosts>& navigation_hosts() const { return navigation_hosts_; }
  bool maximized() const { return maximized_; }

 private:
  ShellApp app_;
  std::string label_;
  PageUrl page_;
  std::string title_ = "Desktop application";
  std::optional<Size> content_size_;
  std::optional<Size> min_content_size_;
  bool resizable_ = true;
  bool decorated_ = true;
  WindowTheme theme_ = WindowTheme::FollowSystem;
  bool centered_ = false;
  bool background_throttling_ = true;
  std::optional<RgbColor> first_page_backdrop_;
  std::vector<PageScript> page_scripts_;
  NavigationFilter navigation_filter_ = nullptr;
  std::optional<NavigationHosts> navigation_hosts_;
  bool maximized_ = false;
};

}  // namespace tessora
