// Decoding the encoded images that pages hand to the shell (PNG and ICO files, told apart by their
// first bytes) into RGBA pixels, within bounds read from the image's header before any pixel is
// decoded, in time that grows with the image's size.
#pragma once

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "webkit/core/page_image.hpp"

namespace tessora {

// The widest and highest image the shell holds, and the most pixels in one image (a picture of
// 2048 × 2048, 16 MiB of RGBA).
inline constexpr std::uint64_t kLargestImageSide = 16384;
inline constexpr std::uint64_t kImagePixelBudget = 2048 * 2048;

// Nothing when an image of that size may be held; else the error text for the page.
Result<void> check_image_size(std::uint64_t width, std::uint64_t height);

// Safe on any thread. Bytes of any other format are refused unread; an image whose header
// announces a size beyond the bounds is refused before it is decoded.
Result<PageImage> decode_page_image(const std::vector<std::uint8_t>& bytes);

}  // namespace tessora
