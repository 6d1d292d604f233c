// The updater plugin: pages find, download and install updates through the shell's own updater,
// with the same error texts and progress events as the program's update commands.
#include <functional>
#include <memory>
#include <mutex>

#include "plugins/plugin_factories.hpp"
#include "plugins/plugin_reply.hpp"
#include "updater/install_road.hpp"
#include "updater/update_client.hpp"

namespace tessora {
namespace {

// A release found by updater/check, held for the page that asked, and what became of it.
class HeldUpdate final : public PageObject {
 public:
  explicit HeldUpdate(AvailableUpdate update) : update_(std::move(update)) {}

  const AvailableUpdate& update() const { return update_; }

  // Marks a download as running; the error text when another one runs or the hand-over began.
  Result<void> start_download(std::uint64_t rid) {
    std::lock_guard lock(mutex_);
    if (downloading_) return Err{"update " + std::to_string(rid) + " is already downloading"};
    if (installing_) return Err{"update " + std::to_string(rid) + " is being installed"};
    downloading_ = true;
    return {};
  }
  // Ends a download; `verified` holds the package only when its signature was proven.
  void end_download(std::shared_ptr<const DownloadedPackage> verified) {
    std::lock_guard lock(mutex_);
    downloading_ = false;
    if (verified) package_ = std::move(verified);
  }

  // The verified package for the hand-over, or the reason there is none to hand over.
  Result<std::shared_ptr<const DownloadedPackage>> start_install(std::uint64_t rid) {
    std::lock_guard lock(mutex_);
    const std::string name = "update " + std::to_string(rid);
    if (installing_) return Err{name + " is being installed"};
    if (downloading_) return Err{name + " is still downloading"};
    if (!package_) return Err{name + " has not been downloaded"};
    installing_ = true;
    return package_;
  }
  void end_install() {
    std::lock_guard lock(mutex_);
    installing_ = false;
  }

 private:
  const AvailableUpdate update_;
  std::mutex mutex_;
  bool downloading_ = false;
  bool installing_ = false;
  std::shared_ptr<const DownloadedPackage> package_;
};

// {"rid", "available", "version", "current_version", "body", "date"}: the program's own update
// answer plus the id and the publication date.
nlohmann::json describe_found(std::uint64_t rid, const AvailableUpdate& update) {
  auto optional_text = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  return {{"rid", rid},
          {"available", true},
          {"version", update.version},
          {"current_version", update.current_version},
          {"body", optional_text(update.body)},
          {"date", optional_text(update.date)}};
}

// Hands the verified package to the installer; on success the process ends there.
void hand_over(const ShellApp& app, const CommandReply& reply, std::uint64_t rid,
               const std::shared_ptr<HeldUpdate>& held) {
  auto package = held->start_install(rid);
  if (!package) return reply.send_result(Err{package.error()});
  auto handed = hand_over_to_installer(app, held->update(), *package.value());
  held->end_install();
  if (!handed) return reply.send_result(Err{handed.error().describe()});
}

// Downloads the package, reporting progress, and keeps it only once its signature holds.
// `then` runs after a kept package; without it the call answers null.
void download(const ShellApp& app, const CommandReply& reply, std::uint64_t rid,
              std::shared_ptr<HeldUpdate> held,
              std::function<void(std::shared_ptr<HeldUpdate>)> then) {
  if (auto started = held->start_download(rid); !started) {
    return reply.send_result(Err{started.error()});
  }
  std::shared_ptr<const AvailableUpdate> update(held, &held->update());
  fetch_verified_package(
      app, std::move(update),
      [reply, held, then = std::move(then)](Result<DownloadedPackage, UpdateError> verified) {
        if (!verified) {
          held->end_download(nullptr);
          return reply.send_result(Err{verified.error().describe()});
        }
        held->end_download(std::make_shared<const DownloadedPackage>(std::move(verified).value()));
        if (then) return then(held);
        reply.send_result(std::string("null"));
      });
}

class UpdaterPlugin final : public ShellPlugin {
 public:
  std::string_view name() const override { return "updater"; }

  Result<void> initialize(const ShellApp&, const nlohmann::json& settings) override {
    if (settings.is_null()) return {};
    if (!settings.is_object()) return Err{std::string("updater settings must be a JSON object")};
    if (auto endpoints = settings.find("endpoints"); endpoints != settings.end()) {
      if (!endpoints->is_array()) {
        return Err{std::string("updater setting \"endpoints\" must be an array of URLs")};
      }
      for (const auto& endpoint : *endpoints) {
        if (!endpoint.is_string()) {
          return Err{std::string("updater setting \"endpoints\" must be an array of URLs")};
        }
      }
    }
    if (auto pubkey = settings.find("pubkey"); pubkey != settings.end() && !pubkey->is_string()) {
      return Err{std::string("updater setting \"pubkey\" must be a text")};
    }
    return {};
  }

  void handle_command(std::string_view command, CommandCall call) override {
    const ShellApp app = call.take_app_argument();
    const std::string key = "updater/" + std::string(command);
    const std::shared_ptr<PageResources>& page = call.page_resources();
    if (command != "check" && command != "download" && command != "install" &&
        command != "download_and_install") {
      return reply_error(call, unsupported_command_text("updater", command));
    }
    // Found updates are held for the page that asked; a caller without a page has nowhere.
    if (!page) return reply_error(call, key + " can only be called from a page");
    if (command == "check") return check(app, call.reply(), page);

    auto rid = rid_argument(call, key);
    if (!rid) return reply_error(call, rid.error());
    auto object = page->held(*rid, "an update");
    if (!object) return reply_error(call, object.error());
    auto held = std::dynamic_pointer_cast<HeldUpdate>(object.value());
    if (!held) return reply_error(call, "resource " + std::to_string(*rid) + " is not an update");

    const CommandReply& reply = call.reply();
    if (command == "download") return download(app, reply, *rid, held, nullptr);
    if (command == "install") return hand_over(app, reply, *rid, held);
    download(app, reply, *rid, held,
             [app, reply, rid = *rid](std::shared_ptr<HeldUpdate> downloaded) {
               hand_over(app, reply, rid, downloaded);
             });
  }

 private:
  void check(const ShellApp& app, const CommandReply& reply,
             std::shared_ptr<PageResources> page) const {
    auto client = update_client(app);
    if (!client) return reply.send_result(Err{client.error().describe()});
    client->find_update(app->task_runtime(), [reply, page = std::move(page)](FoundUpdate found) {
      if (!found) return reply.send_result(Err{found.error().describe()});
      if (!found.value()) return reply.send_result(std::string("null"));
      auto held = std::make_shared<HeldUpdate>(std::move(*found.value()));
      auto rid = page->hold(held);
      if (!rid) return reply.send_result(Err{rid.error()});
      reply.send_result(describe_found(*rid, held->update()).dump());
    });
  }

  // The whole-number "rid" of the call's arguments.
  static Result<std::uint64_t> rid_argument(const CommandCall& call, const std::string& key) {
    const auto& args = call.arguments();
    const std::string needs = key + " needs the update's resource id \"rid\", a whole number";
    if (!args.is_object()) return Err{needs};
    auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_integer()) return Err{needs};
    if (rid->is_number_unsigned()) return rid->get<std::uint64_t>();
    const auto value = rid->get<std::int64_t>();
    if (value < 0) return Err{needs};
    return static_cast<std::uint64_t>(value);
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> create_updater_plugin() {
  return std::make_unique<UpdaterPlugin>();
}

}  // namespace tessora
