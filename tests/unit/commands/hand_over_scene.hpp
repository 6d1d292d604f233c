// What the install tests stand on: a scratch folder that the user's temporary folder points into
// while the test runs (the hand-over writes its folder there), a real key pair, and an installer
// runner script of the test's own.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "minisign_keys.hpp"
#include "scratch_folder.hpp"
#include "updater/update_client.hpp"

namespace tessora::testing {

class HandOverScene {
 public:
  // `runner_script` gives the runner's text for the scratch folder it runs in.
  HandOverScene(std::string_view scratch_name,
                const std::function<std::string(const std::filesystem::path&)>& runner_script);
  HandOverScene(const HandOverScene&) = delete;
  HandOverScene& operator=(const HandOverScene&) = delete;
  ~HandOverScene();

  const std::filesystem::path& scratch() const { return scratch_.path(); }
  const KeyPair& keys() const { return keys_; }

  // The updater trusts the loopback servers, starts installers through the runner and reports
  // each exit the hand-over asks for to `on_exit` instead of ending the process.
  std::function<void(UpdaterSettings&)> updater_setup(std::function<void(int)> on_exit) const;

 private:
  ScratchFolder scratch_;
  std::optional<std::string> original_tmpdir_;
  KeyPair keys_;
  std::filesystem::path runner_;
};

}  // namespace tessora::testing
