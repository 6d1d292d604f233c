/*
 * Builds the install tests' scene in the constructor: TMPDIR points into the scratch folder's tmp
 * subfolder, a key pair is made, and the runner script is written and made executable. The
 * destructor restores the earlier TMPDIR or unsets it.
 */
#include "hand_over_scene.hpp"

#include <stdlib.h>

#include <cstdlib>

#include "files.hpp"
#include "update_endpoint.hpp"

namespace tessora::testing {

HandOverScene::HandOverScene(
    std::string_view scratch_name,
    const std::function<std::string(const std::filesystem::path&)>& runner_script)
    : scratch_(scratch_name) {
  // The previous value is saved before being overwritten, so the destructor can restore it.
  if (const char* tmpdir = std::getenv("TMPDIR")) original_tmpdir_ = tmpdir;
  std::filesystem::create_directory(scratch() / "tmp");
  ::setenv("TMPDIR", (scratch() / "tmp").c_str(), 1);
  keys_ = make_key_pair(scratch(), "update");
  runner_ = scratch() / "runner.sh";
  write_file(runner_, runner_script(scratch()));
  std::filesystem::permissions(runner_, std::filesystem::perms::owner_all);
}

HandOverScene::~HandOverScene() {
  if (original_tmpdir_) {
    ::setenv("TMPDIR", original_tmpdir_->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

std::function<void(UpdaterSettings&)> HandOverScene::updater_setup(
    std::function<void(int)> on_exit) const {
  return [runner = runner_.string(), on_exit = std::move(on_exit)](UpdaterSettings& settings) {
    trust_loopback_servers(settings);
    settings.installer_runner = runner;
    settings.exit_process = on_exit;
  };
}

}  // namespace tessora::testing
