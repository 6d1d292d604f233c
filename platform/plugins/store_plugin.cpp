#include <glib.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "plugins/plugin_factories.hpp"
#include "plugins/plugin_reply.hpp"
#include "plugins/store_file.hpp"
#include "plugins/store_holdings.hpp"

namespace tessora {
namespace {

// Stores of this much text or more give their freed memory back to the system after each call.
constexpr std::size_t kReturnedAfterUse = 1024 * 1024;

// The commands that change nothing, neither in memory nor on disk.
bool reads_only(std::string_view command) {
  static constexpr std::string_view kReaders[] = {"load", "get_store", "get",     "has",
                                                  "keys", "values",    "entries", "length"};
  return std::ranges::find(kReaders, command) != std::end(kReaders);
}

// Pages open store files by name; the plugin keeps each opened store as its text and parses
// only the store that a call works on, since a parsed store takes many times the memory of its
// text. With automatic saving (the default) a store is written back after every change. A change
// whose write fails is not kept, so the store never answers a value that its file does not hold.
// Without automatic saving, changes wait in memory for "save" by design, and stay there when it
// fails. The stores together stay within one bound on disk and in memory (store_holdings.hpp).
class StorePlugin final : public ShellPlugin {
 public:
  explicit StorePlugin(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::string_view name() const override { return "store"; }

  Result<void> initialize(const ShellApp& app, const nlohmann::json&) override {
    if (folder_.empty()) {
      const std::string identifier = app->identifier();
      if (identifier.empty()) return Err{std::string("the store needs the application identifier")};
      folder_ = std::filesystem::path(g_get_user_data_dir()) / identifier;
    }
    remove_stale_temporary_files(folder_);
    for (const auto& [file, size] : measure_store_files(folder_)) {
      holdings_.record(file, StoreSize{size, 0});
    }
    return {};
  }

  void handle_command(std::string_view command, CommandCall call) override {
    const std::string* path = text_argument(call, "path");
    if (path == nullptr) return reply_error(call, "store commands need a \"path\"");
    std::lock_guard lock(mutex_);
    auto store = open(*path, call.arguments());
    if (!store) return fail(call, *path, store.error());
    store.value()->last_use = ++uses_;
    run(command, *store.value(), call);
    forget_unused();
    // A change (whose text may be as large as a store) and a large store's entries are blocks
    // that each call frees on whichever thread ran it; returned to the system at once, they do
    // not pile up in the allocator of every thread.
    if (!reads_only(command) || store.value()->text.size() >= kReturnedAfterUse) ::malloc_trim(0);
  }

 private:
  struct Store {
    std::string name;
    std::filesystem::path file;
    // The store's JSON text: what its file holds (empty: no file), or changes waiting for save.
    std::string text;
    bool auto_save = true;
    std::uint64_t last_use = 0;
  };

  Result<Store*, std::string> open(const std::string& name, const nlohmann::json& args) {
    if (auto it = stores_.find(name); it != stores_.end()) return &it->second;
    auto file = store_file_path(folder_, name);
    if (!file) return Err{file.error()};
    auto content = read_store_file(file.value(), name);
    if (!content) return Err{content.error()};
    holdings_.record(file.value(), StoreSize{content->text.size(), 0});
    Store store{name, file.value(), std::move(content->text), true, 0};
    if (auto options = args.find("options"); options != args.end() && options->is_object()) {
      if (auto auto_save = options->find("autoSave");
          auto_save != options->end() && auto_save->is_boolean()) {
        store.auto_save = auto_save->get<bool>();
      }
    }
    held_ += held_by(store);
    parsed_name_ = name;
    parsed_ = std::move(content->entries);
    return &stores_.emplace(name, std::move(store)).first->second;
  }

  // The memory that an opened store takes, in whole blocks like its file.
  static std::uint64_t held_by(const Store& store) {
    return store_charge(StoreSize{0, store.text.size() + store.name.size()});
  }

  // The entries of `store`, parsed from its text unless it is the store parsed last.
  nlohmann::json& entries_of(const Store& store) {
    if (parsed_name_ != store.name) {
      parsed_name_.clear();
      parsed_ = store.text.empty() ? nlohmann::json::object() : nlohmann::json::parse(store.text);
      parsed_name_ = store.name;
    }
    return parsed_;
  }

  // Stores opened with automatic saving hold nothing that their files do not: past the bound,
  // the least recently used of them are let go and read again when a page next names them.
  void forget_unused() {
    if (held_ <= kLargestStoresTogether) return;
    std::vector<std::map<std::string, Store>::iterator> unused;
    for (auto it = stores_.begin(); it != stores_.end(); ++it) {
      if (it->second.auto_save && it->second.last_use != uses_) unused.push_back(it);
    }
    std::sort(unused.begin(), unused.end(),
              [](auto a, auto b) { return a->second.last_use < b->second.last_use; });
    for (auto it : unused) {
      if (held_ <= kLargestStoresTogether) break;
      held_ -= held_by(it->second);
      if (parsed_name_ == it->first) parsed_name_.clear();
      stores_.erase(it);
    }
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

  // Makes `text` the store's content: written first with automatic saving, or else kept to wait
  // for save. A change that cannot be kept leaves the store as it was.
  Result<void, std::string> keep(Store& store, std::string text) {
    if (text.size() > kLargestStoreText) return Err{store_too_large(store.name)};
    const StoreSize now = holdings_.of(store.file);
    const StoreSize after =
        store.auto_save ? StoreSize{text.size(), 0} : StoreSize{now.on_disk, text.size()};
    if (!holdings_.fits(store.file, after)) return Err{stores_together_too_large(store.name)};
    if (store.auto_save) {
      auto saved = write_store_file(store.file, store.name, text);
      if (!saved) return saved;
    }
    holdings_.record(store.file, after);
    held_ -= held_by(store);
    store.text = std::move(text);
    held_ += held_by(store);
    return {};
  }

  // `edit` changes the entries in place and yields the call's answer; the parsed entries are let
  // go when the change is not kept, so the next call reads the store's text again.
  template <class Edit>
  void change(Store& store, const CommandCall& call, Edit edit) {
    nlohmann::json& entries = entries_of(store);
    nlohmann::json answer = edit(entries);
    auto kept = keep(store, store_text(entries));
    if (!kept) {
      parsed_name_.clear();
      parsed_ = nullptr;
      return fail(call, store.name, kept.error());
    }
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
      const nlohmann::json& entries = entries_of(store);
      auto it = entries.find(*key);
      return reply_json(call, it == entries.end() ? nlohmann::json(nullptr) : *it);
    }
    if (command == "has") {
      if (!key) return need_key();
      return reply_json(call, entries_of(store).contains(*key));
    }
    if (command == "set") {
      if (!key) return need_key();
      return change(store, call, [&](nlohmann::json& entries) {
        entries[*key] = args.contains("value") ? args.at("value") : nlohmann::json(nullptr);
        return nlohmann::json(nullptr);
      });
    }
    if (command == "delete") {
      if (!key) return need_key();
      return change(store, call, [&](nlohmann::json& entries) {
        return nlohmann::json(entries.erase(*key) > 0);
      });
    }
    if (command == "clear" || command == "reset") {
      return change(store, call, [](nlohmann::json& entries) {
        entries = nlohmann::json::object();
        return nlohmann::json(nullptr);
      });
    }
    if (command == "keys" || command == "values" || command == "entries") {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& [k, v] : entries_of(store).items()) {
        if (command == "keys")
          out.push_back(k);
        else if (command == "values")
          out.push_back(v);
        else
          out.push_back(nlohmann::json::array({k, v}));
      }
      return reply_json(call, out);
    }
    if (command == "length") return reply_json(call, entries_of(store).size());
    if (command == "reload") {
      auto content = read_store_file(store.file, store.name);
      if (!content) return fail(call, store.name, content.error());
      holdings_.record(store.file, StoreSize{content->text.size(), 0});
      held_ -= held_by(store);
      store.text = std::move(content->text);
      held_ += held_by(store);
      parsed_name_ = store.name;
      parsed_ = std::move(content->entries);
      return reply_json(call, nullptr);
    }
    if (command == "save") {
      // A store without a file is written as the empty object it answers.
      const std::string empty = store_text(nlohmann::json::object());
      const std::string& text = store.text.empty() ? empty : store.text;
      auto saved = write_store_file(store.file, store.name, text);
      if (!saved) return fail(call, store.name, saved.error());
      holdings_.record(store.file, StoreSize{text.size(), 0});
      return reply_json(call, nullptr);
    }
    reply_error(call, unsupported_command_text("store", command));
  }

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, Store> stores_;
  StoreHoldings holdings_;
  // The memory that the opened stores' texts take together.
  std::uint64_t held_ = 0;
  std::uint64_t uses_ = 0;
  // The one store kept parsed: the one used last.
  std::string parsed_name_;
  nlohmann::json parsed_;
};

}  // namespace

std::unique_ptr<ShellPlugin> create_store_plugin() {
  return std::make_unique<StorePlugin>(std::filesystem::path());
}

std::unique_ptr<ShellPlugin> create_store_plugin_in(std::filesystem::path folder) {
  return std::make_unique<StorePlugin>(std::move(folder));
}

}  // namespace tessora
