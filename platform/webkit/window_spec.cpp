/*
 * Builder setters for a window description. Each stores its value and returns the same spec, so
 * calls chain. create_window hands the finished spec to the shell app the spec carries.
 */
#include "window_spec.hpp"

namespace tessora {

WindowSpec::WindowSpec(ShellApp app, std::string label, PageUrl page)
    : app_(std::move(app)), label_(std::move(label)), page_(std::move(page)) {}

WindowSpec& WindowSpec::set_caption(std::string title) {
  title_ = std::move(title);
  return *this;
}
WindowSpec& WindowSpec::set_content_size(double width, double height) {
  content_size_ = Size{width, height};
  return *this;
}
WindowSpec& WindowSpec::set_min_content_size(double width, double height) {
  min_content_size_ = Size{width, height};
  return *this;
}
WindowSpec& WindowSpec::allow_resizing(bool resizable) {
  resizable_ = resizable;
  return *this;
}
WindowSpec& WindowSpec::show_frame(bool decorated) {
  decorated_ = decorated;
  return *this;
}
WindowSpec& WindowSpec::pick_theme(WindowTheme theme) {
  theme_ = theme;
  return *this;
}
// One-way: no setter turns centring back off.
WindowSpec& WindowSpec::center_on_screen() {
  centered_ = true;
  return *this;
}
WindowSpec& WindowSpec::set_background_throttling(bool enabled) {
  background_throttling_ = enabled;
  return *this;
}
WindowSpec& WindowSpec::set_first_page_backdrop(RgbColor color) {
  first_page_backdrop_ = color;
  return *this;
}
WindowSpec& WindowSpec::add_page_script(std::string source, bool main_frame_only) {
  page_scripts_.push_back(PageScript{std::move(source), main_frame_only});
  return *this;
}
// Clearing the host list keeps a filter-only spec from carrying hosts left by an earlier call with
// hosts. A later call with hosts replaces both the filter and the list.
WindowSpec& WindowSpec::set_navigation_filter(NavigationFilter filter) {
  navigation_filter_ = filter;
  navigation_hosts_.reset();
  return *this;
}
WindowSpec& WindowSpec::set_navigation_filter(NavigationFilter filter,
                                              NavigationHosts allowed_hosts) {
  navigation_filter_ = filter;
  navigation_hosts_ = std::move(allowed_hosts);
  return *this;
}
WindowSpec& WindowSpec::start_maximized(bool maximized) {
  maximized_ = maximized;
  return *this;
}

// The spec is taken by value, so a builder chain can be passed straight in. The app is copied out
// before the spec goes to it.
Result<void> WindowSpec::create_window(WindowSpec description) {
  ShellApp app = description.app_;
  return app->create_window(description);
}

}  // namespace tessora
