#include <glib.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "plugins/plugin_factories.hpp"
#include "plugins/plugin_reply.hpp"
#include "plugins/store_file.hpp"

namespace tessora {
namespace {

// Pages open store files by name; the plugin keeps each loaded store in memory, and with
// automatic saving (the default) writes it back after every change. A change whose write fails
// is not kept, so the store never answers a value that its file does not hold. Without automatic
// saving, changes wait in memory for "save" by design, and stay there when it fails.
class StorePlugin final : public ShellPlugin {
 public:
  explicit StorePlugin(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::string_view name() const override { return "store"; }

  Result<void> initialize(const ShellApp& app, const nlohmann::json&) override {
    if (!folder_.empty()) {
      remove_stale_temporary_files(folder_);
      return {};
    }
    const std::string identifier = app->identifier();
    if (identifier.empty()) return Err{std::string("the store needs the application identifier")};
    folder_ = std::filesystem::path(g_get_user_data_dir()) / identifier;
    remove_stale_temporary_files(folder_);
    return {};
  }

  void handle_command(std::string_view command, CommandCall call) override {
    const std::string* path = text_argument(call, "path");
    if (path == nullptr) return reply_error(call, "store commands need a \"path\"");
    std::lock_guard lock(mutex_);
    auto store = open(*path, call.arguments());
    if (!store) return fail(call, *path, store.error());
    run(command, *store.value(), call);
  }

 private:
  struct Store {
    std::string name;
    std::filesystem::path file;
    nlohmann::json entries;
    bool auto_save = true;
  };

  Result<Store*, std::string> open(const std::string& name, const nlohmann::json& args) {
    if (auto it = stores_.find(name); it != stores_.end()) return &it->second;
    auto file = store_file_path(folder_, name);
    if (!file) return Err{file.error()};
    auto entries = read_store_file(file.value(), name);
    if (!entries) return Err{entries.error()};
    Store store{name, file.value(), std::move(entries).value(), true};
    if (auto options = args.find("options"); options != args.end() && options->is_object()) {
      if (auto auto_save = options->find("autoSave");
          auto_save != options->end() && auto_save->is_boolean()) {
        store.auto_save = auto_save->get<bool>();
      }
    }
    return &stores_.emplace(name, std::move(store)).first->second;
  }

  // The page learns which store failed and why; the file's path goes to standard error only.
  void fail(const CommandCall& call, const std::string& name, const std::string& error) {
    std::filesystem::path file;
    if (auto path = store_file_path(folder_, name)) file = path.value();
    std::string line = "[store] " + error + (file.empty() ? "" : " (" + file.string() + ")") + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    reply_error(call, error);
  }

  // Takes `entries` as the store's content once it is written (or at once without automatic
  // saving); a failed write leaves the store as its file holds it.
  void change(Store& store, const CommandCall& call, nlohmann::json entries,
              const nlohmann::json& answer) {
    if (store.auto_save) {
      auto saved = write_store_file(store.file, store.name, entries);
      if (!saved) return fail(call, store.name, saved.error());
    } else if (entries.dump(2).size() > kLargestStoreText) {
      // Kept for a later save, which could never write it: measured as save writes the file.
      return fail(call, store.name, store_too_large(store.name));
    }
    store.entries = std::move(entries);
    reply_json(call, answer);
  }

  void run(std::string_view command, Store& store, const CommandCall& call) {
    const nlohmann::json& args = call.arguments();
    const std::string* key = text_argument(call, "key");
    auto need_key = [&] {
      reply_error(call, "store/" + std::string(command) + " needs a \"key\"");
    };

    if (command == "load" || command == "get_store")
      return reply_json(call, *text_argument(call, "path"));
    if (command == "get") {
      if (!key) return need_key();
      auto it = store.entries.find(*key);
      return reply_json(call, it == store.entries.end() ? nlohmann::json(nullptr) : *it);
    }
    if (command == "has") {
      if (!key) return need_key();
      return reply_json(call, store.entries.contains(*key));
    }
    if (command == "set") {
      if (!key) return need_key();
      nlohmann::json entries = store.entries;
      entries[*key] = args.contains("value") ? args.at("value") : nlohmann::json(nullptr);
      return change(store, call, std::move(entries), nullptr);
    }
    if (command == "delete") {
      if (!key) return need_key();
      nlohmann::json entries = store.entries;
      const bool existed = entries.erase(*key) > 0;
      return change(store, call, std::move(entries), existed);
    }
    if (command == "clear" || command == "reset") {
      return change(store, call, nlohmann::json::object(), nullptr);
    }
    if (command == "keys" || command == "values" || command == "entries") {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& [k, v] : store.entries.items()) {
        if (command == "keys")
          out.push_back(k);
        else if (command == "values")
          out.push_back(v);
        else
          out.push_back(nlohmann::json::array({k, v}));
      }
      return reply_json(call, out);
    }
    if (command == "length") return reply_json(call, store.entries.size());
    if (command == "reload") {
      auto entries = read_store_file(store.file, store.name);
      if (!entries) return fail(call, store.name, entries.error());
      store.entries = std::move(entries).value();
      return reply_json(call, nullptr);
    }
    if (command == "save") {
      auto saved = write_store_file(store.file, store.name, store.entries);
      if (!saved) return fail(call, store.name, saved.error());
      return reply_json(call, nullptr);
    }
    reply_error(call, unsupported_command_text("store", command));
  }

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, Store> stores_;
};

}  // namespace

std::unique_ptr<ShellPlugin> create_store_plugin() {
  return std::make_unique<StorePlugin>(std::filesystem::path());
}

std::unique_ptr<ShellPlugin> create_store_plugin_in(std::filesystem::path folder) {
  return std::make_unique<StorePlugin>(std::move(folder));
}

std::string unsupported_command_text(std::string_view group, std::string_view command) {
  return std::string(group) + "/" + std::string(command) + " is not supported on this platform";
}

}  // namespace tessora
