/*
 * Decides whether the webview composites on the GPU, turning acceleration off in the settings when
 * the environment or the DRI render nodes rule a GPU out.
 */
#include "webkit/acceleration_policy.hpp"

#include <unistd.h>

#include <string_view>

namespace tessora {

bool machine_has_gpu(const std::filesystem::path& dri_folder) {
  // Any non-empty value other than "0" or "false" counts as asking for software rendering.
  if (const char* software = g_getenv("LIBGL_ALWAYS_SOFTWARE")) {
    const std::string_view asked(software);
    if (!asked.empty() && asked != "0" && asked != "false") return false;
  }
  std::error_code ec;
  // An unreadable folder, or an error partway through, ends the scan with no GPU.
  for (std::filesystem::directory_iterator it(dri_folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->path().filename().string().starts_with("renderD")) continue;
    if (::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

void choose_hardware_acceleration(WebKitSettings* settings) {
  if (!machine_has_gpu()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace tessora
