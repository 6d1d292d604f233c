#include "webkit/gtk_shell.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <filesystem>
#include <mutex>
#include <utility>

#include "base/answer_text.hpp"
#include "base/leave_process.hpp"
#include "base/no_unwind.hpp"
#include "webkit/bridge_protocol.hpp"
#include "webkit/display_identity.hpp"
#include "webkit/local_scheme.hpp"
#include "webkit/main_thread.hpp"
#include "webkit/process_info.hpp"
#include "webkit/stderr_writer.hpp"
#include "webkit/website_data.hpp"
#include "webkit/webview_runtime.hpp"

namespace tessora {

namespace {

// GTK_THEME overrides the theme settings of every window, so GTK must start without it; each
// window then applies its own theme choice, the system's included.
std::optional<std::string> take_system_theme_variable() {
  const char* value = g_getenv("GTK_THEME");
  if (value == nullptr) return std::nullopt;
  std::string text = value;
  g_unsetenv("GTK_THEME");
  return text;
}

}  // namespace

GtkShell::GtkShell(ShellContext context, std::vector<std::unique_ptr<ShellPlugin>> plugins,
                   CommandRouter router, StartupHook hook)
    : context_(std::move(context)), plugins_(std::move(plugins)), router_(router), hook_(hook) {}

GtkShell::~GtkShell() {
  if (launch_watch_ != 0) g_source_remove(launch_watch_);
  windows_.clear();
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

Result<GtkShell::Built> GtkShell::build() {
  if (auto value = fixed_runtime_variable_value(context_.fixed_runtime_folder, executable_path())) {
    g_setenv(std::string(kFixedRuntimeVariable).c_str(), value->c_str(), TRUE);
  }
  system_theme_ = take_system_theme_variable();
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    return Err{std::string("failed to initialise the windowing system (no display)")};
  }
  // Before anything of the account is read or written: a second copy would share its data.
  auto claimed =
      claim_single_instance(instance_folders(context_.identifier, g_getenv("XDG_RUNTIME_DIR"),
                                             g_get_user_cache_dir(), g_get_tmp_dir()),
                            lock_display_name(gdk_display_get_default()));
  if (!claimed) return Err{"cannot start: " + claimed.error()};
  if (std::holds_alternative<ShownByRunningCopy>(claimed.value())) {
    return Built::shown_by_running_copy;
  }
  if (const auto* nowhere = std::get_if<NoLockFolder>(&claimed.value())) {
    // A lock that cannot be kept must not cost the desk its only window.
    write_stderr("[instance] starting without the single-instance lock: " + nowhere->reason + "\n");
  } else {
    claim_.emplace(std::get<InstanceClaim>(std::move(claimed).value()));
  }
  if (claim_ && claim_->listening_socket() >= 0) {
    launch_watch_ = g_unix_fd_add(
        claim_->listening_socket(), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
          auto* shell = static_cast<GtkShell*>(data);
          run_without_unwinding("instance", [shell] {
            if (shell->claim_->answer_one()) shell->present_windows();
          });
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  loop_ = g_main_loop_new(nullptr, FALSE);

  web_context_ =
      make_web_context(context_.program_name.empty() ? context_.identifier : context_.program_name);
  std::string extensions = executable_directory() + "/web-extensions";
  webkit_web_context_set_web_extensions_directory(web_context_.get(), extensions.c_str());
  GVariantBuilder scripts;
  g_variant_builder_init(&scripts, G_VARIANT_TYPE("as"));
  for (const std::string& text : context_.page_api_scripts) {
    g_variant_builder_add(&scripts, "s", text.c_str());
  }
  webkit_web_context_set_web_extensions_initialization_user_data(
      web_context_.get(), g_variant_new(bridge::kInitFormat, &scripts));
  register_local_scheme(web_context_.get(), &context_.serve_local);

  arguments_ = read_process_arguments();

  ShellApp handle = app();
  for (auto& plugin : plugins_) {
    auto initialised = plugin->initialize(handle, plugin_settings(plugin->name()));
    if (!initialised) return Err{initialised.error()};
  }
  return Built::to_run;
}

int GtkShell::run() {
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* shell = static_cast<GtkShell*>(data);
        run_without_unwinding("start-up", [shell] { shell->run_startup_hook(); });
        return G_SOURCE_REMOVE;
      },
      this);
  g_main_loop_run(loop_);
  // Taken out of the list before they close: work that the main thread may still run while
  // they do finds no window to deliver to.
  std::exchange(windows_, {}).clear();
  closed_windows_.clear();
  if (restart_requested_ && !arguments_.empty()) {
    // The running executable, even when its file has been replaced meanwhile, started under the
    // name this run was started under: the new copy is the same program as the old one, not one
    // called "exe".
    std::vector<char*> argv;
    std::string program = "/proc/self/exe";
    argv.push_back(program.data());
    for (std::string& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    GError* raw = nullptr;
    if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_FILE_AND_ARGV_ZERO, nullptr, nullptr,
                      nullptr, &raw) == FALSE) {
      // The run ends either way; without the new copy it ends as a failure, not as a restart.
      glib::ErrorPtr error(raw);
      write_stderr("failed to restart the program: " + glib::error_text(error) + "\n");
      return kStartupFailureStatus;
    }
  }
  return exit_status_;
}

void GtkShell::run_startup_hook() {
  StartupHook hook = std::exchange(hook_, nullptr);
  if (hook == nullptr) return;
  // A hook that raises its failure instead of returning it ends the start the same way, with
  // its own message (anything it throws: "unknown error" when that carries no text).
  std::string report;
  try {
    const Result<void> done = hook(app());
    if (done) return;
    report = "Failed to setup app: error encountered during setup hook: " + done.error();
  } catch (...) {
    report = failure_text(std::current_exception());
  }
  write_stderr(report + "\n");
  exit_program(kStartupFailureStatus);
}

nlohmann::json GtkShell::plugin_settings(std::string_view plugin) const {
  if (context_.plugin_settings.is_object()) {
    auto found = context_.plugin_settings.find(std::string(plugin));
    if (found != context_.plugin_settings.end()) return *found;
  }
  return nullptr;
}

Result<void> GtkShell::publish_event_to_all(std::string_view event, const nlohmann::json& payload) {
  if (!is_valid_event_name(event)) return Err{"invalid event name: " + std::string(event)};
  std::weak_ptr<GtkShell> weak = weak_from_this();
  post_to_main([weak, event = std::string(event), payload] {
    if (auto shell = weak.lock()) shell->deliver_event_on_main(std::nullopt, event, payload);
  });
  return {};
}

Result<void> GtkShell::publish_event_to_label(std::string_view label, std::string_view event,
                                              const nlohmann::json& payload) {
  if (!is_valid_event_name(event)) return Err{"invalid event name: " + std::string(event)};
  std::weak_ptr<GtkShell> weak = weak_from_this();
  post_to_main([weak, label = std::string(label), event = std::string(event), payload] {
    if (auto shell = weak.lock()) shell->deliver_event_on_main(label, event, payload);
  });
  return {};
}

void GtkShell::deliver_event_on_main(const std::optional<std::string>& label,
                                     const std::string& event, const nlohmann::json& payload) {
  for (auto& window : windows_) {
    if (label && window->label() != *label) continue;
    window->deliver_event(event, payload);
  }
}

void GtkShell::prepare_exit() {
  // Nothing is buffered by the shell itself; pending standard output is flushed.
  fflush(stdout);
  fflush(stderr);
}

void GtkShell::exit_program(int status) {
  std::weak_ptr<GtkShell> weak = weak_from_this();
  post_to_main([weak, status] {
    auto shell = weak.lock();
    if (!shell || shell->loop_ == nullptr) return;
    shell->exit_status_ = status;
    g_main_loop_quit(shell->loop_);
  });
}

void GtkShell::restart_program() {
  std::weak_ptr<GtkShell> weak = weak_from_this();
  post_to_main([weak] {
    auto shell = weak.lock();
    if (!shell || shell->loop_ == nullptr) return;
    shell->restart_requested_ = true;
    shell->exit_status_ = 0;
    g_main_loop_quit(shell->loop_);
  });
}

TaskRuntime& GtkShell::task_runtime() {
  // Started on first use: no command has run before the window exists.
  std::call_once(runtime_started_, [this] { runtime_ = std::make_unique<TaskRuntime>(); });
  return *runtime_;
}

Result<std::shared_ptr<MenuModel>> GtkShell::install_app_menu(std::shared_ptr<MenuModel> menu) {
  auto previous = std::exchange(app_menu_, std::move(menu));
  for (auto& window : windows_) window->show_menu(app_menu_);
  return previous;
}

void GtkShell::add_menu_selection_handler(MenuSelectionHandler handler) {
  if (handler != nullptr) menu_handlers_.push_back(handler);
}

void GtkShell::menu_selected(const std::string& id) {
  ShellApp handle = app();
  MenuSelection selection{id};
  for (MenuSelectionHandler handler : menu_handlers_) handler(handle, selection);
}

Result<void> GtkShell::create_window(const WindowSpec& description) {
  if (description.label().empty()) return Err{std::string("a window needs a label")};
  for (auto& window : windows_) {
    if (window->label() == description.label()) {
      return Err{"a window labelled " + description.label() + " already exists"};
    }
  }
  windows_.push_back(std::make_unique<ShellWindow>(*this, description));
  return {};
}

void GtkShell::window_destroyed(ShellWindow* window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->get() != window) continue;
    // Released from the loop, not from inside the window's own signal handler; when the loop
    // ends first, the end of the run releases it.
    closed_windows_.push_back(std::move(*it));
    windows_.erase(it);
    std::weak_ptr<GtkShell> weak = weak_from_this();
    post_to_main([weak] {
      if (auto shell = weak.lock()) shell->closed_windows_.clear();
    });
    break;
  }
  if (windows_.empty() && loop_ != nullptr) g_main_loop_quit(loop_);
}

void GtkShell::present_windows() {
  for (auto& window : windows_) {
    GtkWindow* gtk_window = window->gtk_window();
    // A request from another process carries no user time; the X server's current time lets the
    // window manager raise and focus the window all the same.
    guint32 time = GDK_CURRENT_TIME;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(gtk_window));
    if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) time = gdk_x11_get_server_time(surface);
    gtk_window_present_with_time(gtk_window, time);
  }
}

void GtkShell::route_call(ShellWindow& window, std::string key, nlohmann::json arguments,
                          std::uint64_t frame_id, CommandReply reply) {
  std::size_t slash = key.find('/');
  if (slash == std::string::npos) {
    // Kept so that a call the router declines can still be answered.
    CommandReply keep = reply;
    run_answering_failures(
        key, [&keep](std::string failure) { keep.send_result(Err{std::move(failure)}); },
        [&] {
          const bool taken = router_ != nullptr && router_(CommandCall(key, std::move(arguments),
                                                                       app(), std::move(reply)));
          if (!taken) keep.send_result(Err{"Command " + key + " not found"});
        });
    return;
  }
  std::string group = key.substr(0, slash);
  std::string command = key.substr(slash + 1);
  for (auto& plugin : plugins_) {
    if (plugin->name() != group) continue;
    ShellPlugin* target = plugin.get();
    CommandCall call(key, std::move(arguments), app(), std::move(reply), window.page_resources());
    if (target->serves_at_once(command)) {
      serve_plugin_call(*target, command, std::move(call));
      return;
    }
    task_runtime().start_task([target, command, call = std::move(call)]() mutable {
      serve_plugin_call(*target, command, std::move(call));
    });
    return;
  }
  if (is_core_command_group(group)) {
    run_core_command(window, key, arguments, frame_id, [reply](CoreAnswer answer) {
      if (answer.ok()) {
        reply.send_result(answer_text(answer.value()));
      } else {
        reply.send_result(Err{std::move(answer).error()});
      }
    });
    return;
  }
  reply.send_result(Err{"Command " + key + " not found"});
}

}  // namespace tessora
