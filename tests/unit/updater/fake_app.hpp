// A stand-in for the running shell: configuration values in, events and exit requests recorded.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/shell_app.hpp"
#include "runtime/task_runtime.hpp"

namespace tessora::testing {

struct PublishedEvent {
  std::string label;  // empty for events to everyone
  std::string event;
  nlohmann::json payload;
};

class FakeAppServices final : public AppServices {
 public:
  // The runtime must outlive every task that holds this application.
  explicit FakeAppServices(TaskRuntime& runtime) : runtime_(runtime) {}

  nlohmann::json updater_settings = nlohmann::json::object();
  std::string running_version = "0.4.28";
  std::vector<std::string> arguments = {"/opt/tessora/tessora"};
  // Runs on the publishing thread after an event is recorded.
  std::function<void(const PublishedEvent&)> on_event;
  // Runs on the asking thread after a restart request is recorded.
  std::function<void()> on_restart;
  // Sets the updater's client hook, installer runner and exit where a test needs its own.
  std::function<void(UpdaterSettings&)> updater_setup;

  std::string product_name() const override { return "Tessora"; }
  std::string version() const override { return running_version; }
  nlohmann::json plugin_settings(std::string_view plugin) const override {
    return plugin == "updater" ? updater_settings : nlohmann::json();
  }
  std::vector<std::string> process_arguments() const override { return arguments; }

  Result<void> publish_event_to_all(std::string_view event,
                                    const nlohmann::json& payload) override {
    return record({"", std::string(event), payload});
  }
  Result<void> publish_event_to_label(std::string_view label, std::string_view event,
                                      const nlohmann::json& payload) override {
    return record({std::string(label), std::string(event), payload});
  }

  void prepare_exit() override {
    std::lock_guard lock(mutex_);
    ++prepare_exit_calls_;
  }
  void exit_program(int status) override {
    std::lock_guard lock(mutex_);
    exit_statuses_.push_back(status);
  }
  void restart_program() override {
    {
      std::lock_guard lock(mutex_);
      ++restarts_;
    }
    if (on_restart) on_restart();
  }
  TaskRuntime& task_runtime() override { return runtime_; }
  void configure_updater(UpdaterSettings& settings) const override {
    if (updater_setup) updater_setup(settings);
  }

  std::vector<PublishedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int prepare_exit_calls() const {
    std::lock_guard lock(mutex_);
    return prepare_exit_calls_;
  }
  std::vector<int> exit_statuses() const {
    std::lock_guard lock(mutex_);
    return exit_statuses_;
  }
  int restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
  }
  // When set, every publish reports this error (after recording the event).
  void fail_publishing(bool fail) {
    std::lock_guard lock(mutex_);
    fail_publish_ = fail;
  }

 private:
  Result<void> record(PublishedEvent event) {
    bool fail = false;
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      fail = fail_publish_;
    }
    if (on_event) on_event(event);
    if (fail) return Err{std::string("no page listens")};
    return {};
  }

  TaskRuntime& runtime_;
  mutable std::mutex mutex_;
  std::vector<PublishedEvent> events_;
  int prepare_exit_calls_ = 0;
  std::vector<int> exit_statuses_;
  int restarts_ = 0;
  bool fail_publish_ = false;
};

}  // namespace tessora::testing
