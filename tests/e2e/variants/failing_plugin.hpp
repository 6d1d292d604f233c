// Test builds only: a plugin whose initialisation fails, as an updater with unusable settings
// would.
#pragma once

#include <memory>

#include "app/shell_plugin.hpp"

namespace tessora::e2e {

inline std::unique_ptr<ShellPlugin> create_failing_plugin() {
  class FailingPlugin : public ShellPlugin {
   public:
    std::string_view name() const override { return "failing"; }
    Result<void> initialize(const ShellApp&, const nlohmann::json&) override {
      return Err{std::string("injected plugin initialisation failure")};
    }
    void handle_command(std::string_view, CommandCall) override {}
  };
  return std::make_unique<FailingPlugin>();
}

}  // namespace tessora::e2e
