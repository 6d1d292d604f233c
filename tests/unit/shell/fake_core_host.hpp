// A window for the core command groups without a display: records what the commands ask of it.
#pragma once

#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "core/answer_text.hpp"
#include "core/no_unwind.hpp"
#include "webkit/core_commands.hpp"

namespace tessora::testing {

// FakeWindow answers every CoreCommandHost question from fixed text or from its public fields, and
// records each request in those fields. A test sets the fields, drives a command through call,
// call_later or value, and then reads back what the command did.
class FakeWindow : public CoreCommandHost {
 public:
  std::string product_name() const override { return "Tessora"; }
  std::string version() const override { return "0.4.28"; }
  std::string identifier() const override { return "com.example.app"; }
  std::string window_label() const override { return "main"; }
  std::string window_title() const override { return "Tessora"; }
  // Only "is_maximized" has an answer, read from the maximized field; any other query gives
  // nullopt.
  std::optional<nlohmann::json> window_state(std::string_view query) const override {
    if (query == "is_maximized") return maximized;
    return std::nullopt;
  }
  void toggle_maximize() override { maximized = !maximized; }
  std::vector<MonitorInfo> monitors() const override { return monitor_list; }
  std::optional<std::size_t> primary_monitor() const override { return primary; }
  std::optional<std::size_t> current_monitor() const override { return current; }
  std::optional<PixelPoint> cursor_position() const override { return cursor; }
  PixelRect webview_bounds() const override { return {0, 24, 1280, 900}; }
  void toggle_devtools() override { devtools = !devtools; }
  // The callback is kept and not called, so a print command stays unanswered until the test calls
  // pending_print itself.
  void print(std::function<void(bool)> done) override { pending_print = std::move(done); }
  // Ids come from next, so the first listener gets 7, the next 8, and so on. The event and frame
  // are kept under the id so that remove_listener can erase them; an unknown id erases nothing and
  // gives false.
  std::uint64_t add_listener(std::string event, std::uint64_t frame) override {
    listeners[next] = {std::move(event), frame};
    return next++;
  }
  bool remove_listener(std::uint64_t id) override { return listeners.erase(id) > 0; }
  Result<void> emit(const std::optional<std::string>& target, std::string event,
                    nlohmann::json payload) override {
    // An empty target is recorded as "*". Every emit succeeds.
    emitted.emplace_back(target.value_or("*"), event, payload);
    return {};
  }
  KnownFolders known_folders() const override { return folders; }
  // Stands in for an image decoder: "IMG" then width and height, one byte each.
  static Result<PageImage> decode_stand_in(const std::vector<std::uint8_t>& bytes) {
    // Only exactly five bytes starting "IMG" are read: {'I','M','G',2,3} gives a 2 × 3 image whose
    // 24 RGBA bytes are all 0xff.
    if (bytes.size() != 5 || bytes[0] != 'I' || bytes[1] != 'M' || bytes[2] != 'G') {
      return Err{std::string("the bytes are not an image this shell can read")};
    }
    PageImage image{bytes[3], bytes[4], {}};
    // The product starts as a size_t, so width × height × 4 is not worked out in the narrower
    // field types.
    image.rgba.assign(std::size_t{image.width} * image.height * 4, 0xff);
    return image;
  }
  ImageDecoder image_decoder() const override { return decoder; }
  // Runs at once, unless a test holds background work back to run it later itself. Like the
  // shell's workers and main loop, it lets nothing that the work throws go further.
  void run_in_background(BackgroundWork work) override {
    // While held, work only queues up; nothing runs until the test calls run_background_work.
    if (hold_background_work) {
      background.push_back(std::move(work));
      return;
    }
    run_now(work);
  }
  void run_background_work() {
    // std::exchange empties the queue before any work runs, so work queued while this runs waits
    // for the next call.
    for (auto& work : std::exchange(background, {})) run_now(work);
  }
  static void run_now(const BackgroundWork& work) {
    std::function<void()> then;
    // The work returns what should follow it on the main loop. If the work throws, then stays
    // empty and nothing follows.
    run_without_unwinding("test worker", [&] { then = work(); });
    if (then) run_without_unwinding("test main", then);
  }
  ResourceTable& resources() override { return table; }
  void show_page_menu(std::shared_ptr<MenuNode> menu) override { shown = std::move(menu); }
  std::shared_ptr<MenuNode> shown_page_menu() const override { return shown; }
  void popup_page_menu(std::shared_ptr<MenuNode> menu, std::optional<PixelPoint> at) override {
    popups.emplace_back(std::move(menu), at);
  }
  void page_menus_changed() override { ++redraws; }

  // Runs one call and hands back its answer: the JSON text, or "!" and the error text.
  std::string call(std::string_view key, const nlohmann::json& args = nlohmann::json::object(),
                   std::uint64_t frame = 1) {
    // The text stays "(no answer)" if no answer has arrived by the time run_core_command returns.
    std::string out = "(no answer)";
    run_core_command(*this, key, args, frame, [&out](CoreAnswer answer) {
      out = answer.ok() ? answer_text(answer.value()) : "!" + answer.error();
    });
    return out;
  }
  // Runs one call whose answer may come later: the text stays "(no answer)" until it does.
  std::shared_ptr<std::string> call_later(std::string_view key, const nlohmann::json& args) {
    // The text lives on the heap and is shared with the callback, so an answer that comes after
    // this returns (held background work, a pending print) still lands where the test can read it.
    auto out = std::make_shared<std::string>("(no answer)");
    run_core_command(*this, key, args, 1, [out](CoreAnswer answer) {
      *out = answer.ok() ? answer_text(answer.value()) : "!" + answer.error();
    });
    return out;
  }
  nlohmann::json value(std::string_view key,
                       const nlohmann::json& args = nlohmann::json::object()) {
    std::string text = call(key, args);
    // An error answer becomes an exception naming the key; a success is parsed back into JSON.
    if (text.starts_with("!")) throw std::runtime_error(std::string(key) + ": " + text);
    return nlohmann::json::parse(text);
  }

  // Tests that need real PNG files replace this with the shell's own decoder.
  ImageDecoder decoder = &decode_stand_in;
  bool hold_background_work = false;
  std::vector<BackgroundWork> background;
  bool maximized = true;
  bool devtools = false;
  std::vector<MonitorInfo> monitor_list;
  std::optional<std::size_t> primary;
  std::optional<std::size_t> current;
  std::optional<PixelPoint> cursor;
  std::function<void(bool)> pending_print;
  KnownFolders folders;
  // The resources behind every rid. Clearing it acts as a fresh page.
  ResourceTable table;
  std::shared_ptr<MenuNode> shown;
  std::vector<std::pair<std::shared_ptr<MenuNode>, std::optional<PixelPoint>>> popups;
  int redraws = 0;
  std::map<std::uint64_t, std::pair<std::string, std::uint64_t>> listeners;
  std::uint64_t next = 7;
  // Each entry is (target, event, payload) in the order emit received them.
  std::vector<std::tuple<std::string, std::string, nlohmann::json>> emitted;
};

}  // namespace tessora::testing
