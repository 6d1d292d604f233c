/*
 * Checks fixed_runtime_variable_value. A runtime folder together with an absolute executable path
 * gives that folder under the executable's directory. With no folder, no executable, or a bare
 * executable name, no value is given.
 */
#include "webkit/webview_runtime.hpp"

#include <gtest/gtest.h>

namespace tessora {
namespace {

TEST(WebviewRuntimeTest, VariableOnlyUnderAFixedRuntimeWithAKnownExecutable) {
  struct Case {
    std::optional<std::string> folder;
    std::optional<std::string> executable;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {std::nullopt, "/opt/tessora/tessora", std::nullopt},  // this configuration
      {"runtime", "/opt/tessora/tessora", "/opt/tessora/runtime"},
      {"nested/runtime", "/opt/tessora/tessora", "/opt/tessora/nested/runtime"},
      {"runtime", std::nullopt, std::nullopt},
      {"runtime", "tessora", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixed_runtime_variable_value(c.folder, c.executable), c.value);
  }
  EXPECT_EQ(kFixedRuntimeVariable, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
}

}  // namespace
}  // namespace tessora
