// The program with its own page scripts, its main window opening on the page-memory benchmark's
// page of the local origin, which loads itself again for as long as the benchmark asks.
#include <string>
#include <utility>

#include "config/app_context.hpp"
#include "shell/program_context.hpp"
#include "shell/run_desktop_shell.hpp"
#include "shell/scripts/page_scripts_in_order.hpp"
#include "shell/setup_app.hpp"
#include "tessora/bench_reload_page.hpp"

namespace {

constexpr const char* kPage = "reload.html";

tessora::Result<void> setup(const tessora::ShellApp& app) {
  return tessora::setup_app_with(app, {tessora::PageUrl::app_path(kPage), "main",
                                       tessora::page_scripts::kMainWindowPageScripts});
}

}  // namespace

int main() {
  tessora::ShellContext context =
      tessora::create_shell_context_or_exit(tessora::default_app_context_inputs());
  // The page is served beside the program's own assets.
  context.serve_local = [assets = std::move(context.serve_local)](
                            const tessora::LocalRequest& request) -> tessora::LocalResponse {
    const std::string path = request.url.substr(0, request.url.find_first_of("?#"));
    if (!path.ends_with(std::string("/") + kPage)) return assets(request);
    tessora::LocalResponse response;
    response.content_type = "text/html; charset=utf-8";
    response.body = std::string(tessora::bench::kBenchReloadPage);
    return response;
  };
  tessora::run_shell(tessora::program_shell(&setup), std::move(context));
}
