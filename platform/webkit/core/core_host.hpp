// What the shell's core command groups need from the window that a call came from. The GTK shell
// implements it for each window; unit tests implement it without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "webkit/core/page_image.hpp"
#include "webkit/core/resource_table.hpp"

namespace tessora {

struct PixelPoint {
  double x = 0;
  double y = 0;
};

struct PixelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A monitor in the toolkit's logical (unscaled) pixels; answers turn them into physical pixels.
struct MonitorInfo {
  std::optional<std::string> name;
  PixelRect geometry;
  PixelRect work_area;
  double scale_factor = 1;
};

// The folders of the user and of the program that path/resolve_directory names. An empty text
// means the system does not set that folder up.
struct KnownFolders {
  std::string home;
  std::string config;   // XDG config home
  std::string data;     // XDG data home
  std::string cache;    // XDG cache home
  std::string runtime;  // XDG runtime folder
  std::string temp;
  std::string executable;  // the folder of the running program
  std::string identifier;  // the application identifier, names the application's own folders
  std::string working;     // the process's working folder, for path/resolve
  // The user's special folders by name: "desktop", "document", "download", "audio", "picture",
  // "public", "template", "video".
  std::map<std::string, std::string> user;
};

// The finished answer of an asynchronous command: the JSON answer or the error text.
using CoreAnswer = Result<nlohmann::json, std::string>;
using CoreAnswerSink = std::function<void(CoreAnswer)>;

// Decodes an encoded image (PNG or ICO) into RGBA pixels; safe on any thread.
using ImageDecoder = Result<PageImage> (*)(const std::vector<std::uint8_t>& bytes);
// Work for another thread: it hands back what is left to do on the main thread (or nothing).
using BackgroundWork = std::function<std::function<void()>()>;

class CoreCommandHost {
 public:
  virtual ~CoreCommandHost() = default;

  // Application
  virtual std::string product_name() const = 0;
  virtual std::string version() const = 0;
  virtual std::string identifier() const = 0;

  // The calling window
  virtual std::string window_label() const = 0;
  virtual std::string window_title() const = 0;
  // Window state queries: "is_maximized", "inner_size", … ; nothing when unknown.
  virtual std::optional<nlohmann::json> window_state(std::string_view query) const = 0;
  virtual void toggle_maximize() = 0;

  // Monitors and the pointer
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual std::optional<std::size_t> primary_monitor() const = 0;
  // The monitor that holds most of the calling window, as an index into monitors().
  virtual std::optional<std::size_t> current_monitor() const = 0;
  // In physical pixels of the screen.
  virtual std::optional<PixelPoint> cursor_position() const = 0;

  // The calling window's webview
  // Its place inside its window and its size, in physical pixels.
  virtual PixelRect webview_bounds() const = 0;
  virtual void toggle_devtools() = 0;
  // Opens the print dialog for the page; `done` gets true when the page went to a printer, false
  // when the dialog was cancelled.
  virtual void print(std::function<void(bool printed)> done) = 0;

  // Events
  virtual std::uint64_t add_listener(std::string event, std::uint64_t frame_id) = 0;
  // False when no listener had that id.
  virtual bool remove_listener(std::uint64_t id) = 0;
  virtual Result<void> emit(const std::optional<std::string>& target_label, std::string event,
                            nlohmann::json payload) = 0;

  // Folders and files
  virtual KnownFolders known_folders() const = 0;
  virtual ImageDecoder image_decoder() const = 0;

  // Work that grows with a page's input runs here, off the main thread, so that the window keeps
  // drawing and answering. What the work hands back runs on the main thread afterwards, only while
  // the window lives. The work itself must not touch the window.
  virtual void run_in_background(BackgroundWork work) = 0;

  // Objects held for the calling window's current page, released when the page goes away.
  virtual ResourceTable& resources() = 0;

  // Menus built by the page: shown as the window's menu bar (null: the shell's own menu again),
  // or popped up as a context menu at a point of the window in logical pixels (nothing: at the
  // pointer). The window keeps its own hold on a menu it shows.
  virtual void show_page_menu(std::shared_ptr<MenuNode> menu) = 0;
  virtual std::shared_ptr<MenuNode> shown_page_menu() const = 0;
  virtual void popup_page_menu(std::shared_ptr<MenuNode> menu, std::optional<PixelPoint> at) = 0;
  // Items of page menus changed: a menu bar that shows one is drawn again.
  virtual void page_menus_changed() = 0;
};

}  // namespace tessora
