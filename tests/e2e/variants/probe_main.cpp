// The window probe: the main window opens on the local probe page, each page script records its
// place instead of running (so a test can read their order in any document), and what the
// windows show is printed once they are made.
#include <array>
#include <string_view>

#include "local_pages.hpp"
#include "shell/run_desktop_shell.hpp"
#include "shell/setup_app.hpp"
#include "window_report.hpp"

namespace {

constexpr std::array<std::string_view, 5> kMarkerScripts{
    "(window.__pageScriptOrder = window.__pageScriptOrder || []).push(1);",
    "window.__pageScriptOrder.push(2);",
    "window.__pageScriptOrder.push(3);",
    "window.__pageScriptOrder.push(4);",
    "window.__pageScriptOrder.push(5);",
};

tessora::Result<void> setup_and_report(const tessora::ShellApp& app) {
  auto done = tessora::setup_app_with(
      app, {tessora::PageUrl::app_path("local-probe.html"), "main", kMarkerScripts});
  if (done) tessora::e2e::report_windows_once_shown();
  return done;
}

}  // namespace

int main() {
  tessora::run_shell(tessora::program_shell(&setup_and_report),
                     tessora::e2e::context_serving_test_pages());
}
