/*
 * Produces the remote origin texts: two https hosts taken from deployment constants, each with any
 * path, then three plain-http localhost ports.
 */
#include "config/granted_commands.hpp"

#include "tessora/deployment.hpp"

namespace tessora::config {

std::vector<std::string> remote_origin_texts() {
  return {
      "https://" + std::string(deployment::kProductionHost) + "/*",
      "https://" + std::string(deployment::kLegacyHost) + "/*",
      "http://localhost:3000/*",
      "http://localhost:3001/*",
      "http://localhost:3002/*",
  };
}

}  // namespace tessora::config
