/*
 * Start-up hook: installs the application menu, then describes and creates the main window with
 * its size, theme, backdrop, page scripts and navigation filter. A menu failure goes back to the
 * shell as a hook error, while a window failure ends the program.
 */
#include "setup_app.hpp"

#include "core/leave_process.hpp"
#include "shell/app_menu.hpp"
#include "shell/loading_screen_color.hpp"
#include "shell/navigation_filter.hpp"
#include "shell/scripts/page_scripts_in_order.hpp"
#include "tessora/deployment.hpp"
#include "webkit/stderr_writer.hpp"

#if defined(TESSORA_BENCH_PROBE)
#include "tessora/bench_probe.hpp"
#endif

namespace tessora {

MainWindowContent program_main_window() {
  // An empty first-page setting in the build falls back to index.html.
  PageUrl first_page = deployment::kFirstPage.empty()
                           ? PageUrl::app_path("index.html")
                           : PageUrl::app_path(std::string(deployment::kFirstPage));
  return {std::move(first_page), "main", page_scripts::kMainWindowPageScripts};
}

Result<void> setup_app(const ShellApp& app) {
  return setup_app_with(app, program_main_window());
}

Result<void> setup_app_with(const ShellApp& app, const MainWindowContent& content) {
  auto menu = install_application_menu(app);
  if (!menu) return menu;

  WindowSpec description(app, content.label, content.first_page);
  description.set_caption("Tessora")
      .set_content_size(1280.0, 900.0)
      .set_min_content_size(1024.0, 700.0)
      .allow_resizing(true)
      .show_frame(true)
      .pick_theme(WindowTheme::Light)
      .center_on_screen()
      .set_background_throttling(false)
      .set_first_page_backdrop(kLoadingScreenColor);
  // The scripts are added in the content's order, which is the order the webview runs them; the
  // bench probe, when built in, goes last.
  for (std::string_view script : content.page_scripts) {
    description.add_page_script(std::string(script), true);
  }
#if defined(TESSORA_BENCH_PROBE)
  description.add_page_script(std::string(bench::kBenchProbeScript), true);
#endif
  // The filter and the network layer get the same host list, built in navigation_filter.cpp.
  description.set_navigation_filter(&filter_navigation, navigation_allow_list())
      .start_maximized(true);

  auto created = WindowSpec::create_window(std::move(description));
  if (!created) {
    // Not a hook error: without its window the program cannot go on at all.
    write_stderr("failed to build main window: " + created.error() + "\n");
    app->exit_program(kStartupFailureStatus);
  }
  return {};
}

}  // namespace tessora
