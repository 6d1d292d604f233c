#include "setup_app.hpp"

#include <string>

#include "shell/app_menu.hpp"
#include "shell/loading_screen_color.hpp"
#include "shell/main_window_page_scripts.hpp"
#include "shell/navigation_filter.hpp"
#include "tessora/deployment.hpp"
#include "webkit/stderr_writer.hpp"
#include "webkit/window_spec.hpp"

#if defined(TESSORA_BENCH_PROBE)
#include "tessora/bench_probe.hpp"
#endif

namespace tessora {

namespace {

PageUrl first_page() {
#if defined(TESSORA_TEST_FIRST_PAGE)
  return PageUrl::app_path(TESSORA_TEST_FIRST_PAGE);
#else
  if (!deployment::kFirstPage.empty()) return PageUrl::app_path(std::string(deployment::kFirstPage));
  return PageUrl::app_path("index.html");
#endif
}

std::string window_label() {
#if defined(TESSORA_TEST_UNBUILDABLE_WINDOW)
  return "";  // the shell refuses a window without a label
#else
  return "main";
#endif
}

}  // namespace

Result<void> setup_app(const ShellApp& app) {
#if defined(TESSORA_TEST_FAILING_HOOK)
  return Err{std::string("injected start-up failure")};
#endif
  auto menu = install_application_menu(app);
  if (!menu) return menu;

  WindowSpec description(app, window_label(), first_page());
  description.set_caption("Tessora")
      .set_content_size(1280.0, 900.0)
      .set_min_content_size(1024.0, 700.0)
      .allow_resizing(true)
      .show_frame(true)
      .pick_theme(WindowTheme::Light)
      .center_on_screen()
      .disable_native_drag_drop()
      .set_background_throttling(false)
      .set_first_page_backdrop(kLoadingScreenColor);
  for (std::string_view script : kMainWindowPageScripts) {
    description.add_page_script(std::string(script), true);
  }
#if defined(TESSORA_BENCH_PROBE)
  description.add_page_script(std::string(bench::kBenchProbeScript), true);
#endif
  description.set_navigation_filter(&filter_navigation, navigation_allow_list()).start_maximized(true);

  auto created = WindowSpec::create_window(std::move(description));
  if (!created) {
    // Not a hook error: without its window the program cannot go on at all.
    write_stderr("failed to build main window: " + created.error() + "\n");
    app->exit_program(101);
  }
  return {};
}

}  // namespace tessora
