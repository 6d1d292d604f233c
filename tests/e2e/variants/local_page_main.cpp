// A program whose main window opens on one of the window tests' local pages
// (TESSORA_E2E_FIRST_PAGE) with the program's own page scripts.
#include "local_pages.hpp"
#include "shell/run_desktop_shell.hpp"
#include "shell/scripts/page_scripts_in_order.hpp"
#include "shell/setup_app.hpp"

namespace {

tessora::Result<void> setup(const tessora::ShellApp& app) {
  return tessora::setup_app_with(app, {tessora::PageUrl::app_path(TESSORA_E2E_FIRST_PAGE), "main",
                                       tessora::page_scripts::kMainWindowPageScripts});
}

}  // namespace

int main() {
  tessora::run_shell(tessora::program_shell(&setup), tessora::e2e::context_serving_test_pages());
}
