// An image the shell holds for a page: RGBA pixels, 4 bytes a pixel, top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace tessora {

struct PageImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace tessora
