// The default window icon, read from the program's embedded .ico file at the system icon size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tessora {

struct IconImage {
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, top row first
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The system's icon metrics; a value that is not positive stands for 32.
struct SystemIconSize {
  int width = 32;
  int height = 32;
};
using SystemIconSizeFn = std::function<SystemIconSize()>;

// The desktop's standard large-icon size.
SystemIconSize system_icon_size();

using IconWarningSink = std::function<void(std::string_view)>;

inline constexpr std::string_view kIconWarningPrefix =
    "failed to load the default window icon from the application icon resource: ";

// Decodes the .ico entry that best fits `width` x `height`: an entry of exactly that size wins,
// else the nearest; 32-bit before 24-bit; PNG entries are passed over for bitmap ones. A size
// other than the requested one is scaled to it. When every pixel's alpha is zero, alpha comes
// from the AND mask (255 where its bit is clear, 0 where set).
Result<IconImage, std::string> decode_icon_file(std::span<const std::uint8_t> icon_file,
                                                std::uint32_t width, std::uint32_t height);

// The icon at the system size, or nothing after a warning (prefix above + the reason) given to
// `warn`. The program installs no sink, so by default the warning goes nowhere.
std::optional<IconImage> load_app_icon(std::span<const std::uint8_t> icon_file,
                                       const SystemIconSizeFn& size_fn = system_icon_size,
                                       const IconWarningSink& warn = {});

}  // namespace tessora
