// The early-navigation window test's program: the main window opens on one of the window tests'
// local pages (TESSORA_E2E_FIRST_PAGE), and the navigations that wait for its navigation filter's
// content rules go on only once the test sends SIGUSR2 (the script engine takes SIGUSR1 for its
// collector), however early the rules are in.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "local_pages.hpp"
#include "shell/run_desktop_shell.hpp"
#include "shell/scripts/page_scripts_in_order.hpp"
#include "shell/setup_app.hpp"

namespace {

struct RulesHold {
  bool released = false;
  std::vector<std::function<void()>> waiting;
};

tessora::Result<void> setup(const tessora::ShellApp& app) {
  return tessora::setup_app_with(app, {tessora::PageUrl::app_path(TESSORA_E2E_FIRST_PAGE), "main",
                                       tessora::page_scripts::kMainWindowPageScripts});
}

gboolean release(gpointer data) {
  auto& hold = **static_cast<std::shared_ptr<RulesHold>*>(data);
  if (!hold.released) {
    hold.released = true;
    std::fputs("[rules-hold] released\n", stderr);
  }
  for (auto& go_on : std::exchange(hold.waiting, {})) go_on();
  // Kept, so that a later signal is taken here too rather than ending the program.
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  auto hold = std::make_shared<RulesHold>();
  g_unix_signal_add_full(
      G_PRIORITY_DEFAULT, SIGUSR2, release, new std::shared_ptr<RulesHold>(hold),
      +[](gpointer data) { delete static_cast<std::shared_ptr<RulesHold>*>(data); });
  tessora::ShellContext context = tessora::e2e::context_serving_test_pages();
  context.when_rules_in = [hold](std::function<void()> go_on) {
    if (hold->released) {
      go_on();
      return;
    }
    std::fputs("[rules-hold] content rules in; navigations held until SIGUSR2\n", stderr);
    hold->waiting.push_back(std::move(go_on));
  };
  tessora::run_shell(tessora::program_shell(&setup), std::move(context));
}
