// The program as it ships, with the page-memory probe added after its five page scripts: its
// main window loads the wrapper page again each time the benchmark asks.
#include <array>
#include <string_view>

#include "shell/run_desktop_shell.hpp"
#include "shell/scripts/page_scripts_in_order.hpp"
#include "shell/setup_app.hpp"
#include "tessora/bench_reload_probe.hpp"

namespace {

constexpr auto kPageScripts = [] {
  std::array<std::string_view, tessora::page_scripts::kMainWindowPageScripts.size() + 1> scripts{};
  for (std::size_t i = 0; i < tessora::page_scripts::kMainWindowPageScripts.size(); ++i)
    scripts[i] = tessora::page_scripts::kMainWindowPageScripts[i];
  scripts.back() = tessora::bench::kBenchReloadProbeScript;
  return scripts;
}();

tessora::Result<void> setup(const tessora::ShellApp& app) {
  tessora::MainWindowContent content = tessora::program_main_window();
  content.page_scripts = kPageScripts;
  return tessora::setup_app_with(app, content);
}

}  // namespace

int main() {
  tessora::run_shell(tessora::program_shell(&setup),
                     tessora::create_shell_context_or_exit(tessora::default_app_context_inputs()));
}
