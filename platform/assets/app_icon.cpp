/*
 * Turns the program's embedded .ico file into one RGBA image at the requested icon size.
 * bitmap_entries walks the icon directory and keeps the uncompressed 24- and 32-bit bitmap
 * entries. pick_entry ranks those entries against the wanted size. decode_bitmap turns the chosen
 * entry's bottom-up BGR rows into top-first RGBA, taking alpha from the AND mask when the colour
 * data has none, and scale_nearest resizes an entry whose size differs. load_app_icon clamps the
 * requested size and turns any failure into a warning and an empty result.
 */
#include "assets/app_icon.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace tessora {
namespace {

// Little-endian, as every field of the icon format is; callers check that the bytes exist before
// reading.
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::int32_t read_i32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int32_t>(read_u32(bytes, at));
}

// Sizes of the icon directory header, of one directory entry and of the bitmap info header at the
// start of each bitmap image.
constexpr std::size_t kDirHeaderSize = 6;
constexpr std::size_t kDirEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
// The largest side accepted from an entry, and also the upper clamp for the requested size.
constexpr std::uint32_t kLargestSide = 1024;

struct BitmapEntry {
  std::span<const std::uint8_t> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bit_count = 0;
};

bool is_png(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t kMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return data.size() >= sizeof kMagic &&
         std::equal(std::begin(kMagic), std::end(kMagic), data.begin());
}

// Fails on the first malformed entry rather than skipping it; only PNG entries and entries of
// other bit depths are passed over without an error.
Result<std::vector<BitmapEntry>, std::string> bitmap_entries(std::span<const std::uint8_t> file) {
  if (file.empty()) return Err{"the program carries no icon resource"};
  if (file.size() < kDirHeaderSize) return Err{"the icon file is too short"};
  // The reserved word must be 0 and the type 1, so any other kind of file is rejected here.
  if (read_u16(file, 0) != 0 || read_u16(file, 2) != 1) return Err{"not an icon file"};
  const std::size_t count = read_u16(file, 4);
  if (count == 0) return Err{"the icon file holds no image"};
  if (file.size() < kDirHeaderSize + count * kDirEntrySize) {
    return Err{"the icon directory is cut short"};
  }
  std::vector<BitmapEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kDirHeaderSize + i * kDirEntrySize;
    // Size and offset are widened to 64 bits so that their sum cannot wrap before the bounds
    // check.
    const std::uint64_t size = read_u32(file, at + 8);
    const std::uint64_t offset = read_u32(file, at + 12);
    if (offset + size > file.size()) {
      return Err{"icon image " + std::to_string(i + 1) + " lies outside the file"};
    }
    const auto data =
        file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    if (is_png(data)) continue;  // a bitmap entry serves instead
    // The first field is the header's own size; it must cover the 40-byte header and fit in the
    // image, because decode_bitmap starts the colour rows right after it.
    if (data.size() < kInfoHeaderSize || read_u32(data, 0) < kInfoHeaderSize ||
        read_u32(data, 0) > data.size()) {
      return Err{"icon image " + std::to_string(i + 1) + " has no valid bitmap header"};
    }
    const std::int32_t width = read_i32(data, 4);
    // The stored height counts the colour rows and the mask rows together, so it must be even and
    // is halved; a 32x32 entry stores 64.
    const std::int32_t doubled_height = read_i32(data, 8);
    const std::uint16_t bit_count = read_u16(data, 14);
    const std::uint32_t compression = read_u32(data, 16);
    if (width <= 0 || doubled_height <= 0 || doubled_height % 2 != 0 ||
        static_cast<std::uint32_t>(width) > kLargestSide ||
        static_cast<std::uint32_t>(doubled_height / 2) > kLargestSide) {
      return Err{"icon image " + std::to_string(i + 1) + " has an invalid size"};
    }
    if (bit_count != 32 && bit_count != 24) continue;  // palette images are not read
    if (compression != kBiRgb) {
      return Err{"icon image " + std::to_string(i + 1) + " uses an unsupported compression"};
    }
    entries.push_back(BitmapEntry{data, static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(doubled_height / 2), bit_count});
  }
  if (entries.empty()) return Err{"the icon file has no 24-bit or 32-bit bitmap image"};
  return entries;
}

// Exact size first, then the smallest difference in area (larger before smaller), then depth.
const BitmapEntry& pick_entry(const std::vector<BitmapEntry>& entries, std::uint32_t width,
                              std::uint32_t height) {
  // Tuples compare left to right, so for a wanted 32x32 an entry of 48x48 (area difference 1280)
  // loses to 24x24 (difference 448).
  auto rank = [width, height](const BitmapEntry& entry) {
    const bool exact = entry.width == width && entry.height == height;
    const std::int64_t wanted = std::int64_t{width} * height;
    const std::int64_t area = std::int64_t{entry.width} * entry.height;
    return std::make_tuple(exact ? 0 : 1, std::llabs(area - wanted), area < wanted ? 1 : 0,
                           entry.bit_count == 32 ? 0 : 1);
  };
  // entries is never empty here, because bitmap_entries fails instead of returning an empty list;
  // among entries of equal rank the earliest is kept.
  return *std::min_element(
      entries.begin(), entries.end(),
      [&](const BitmapEntry& a, const BitmapEntry& b) { return rank(a) < rank(b); });
}

Result<IconImage, std::string> decode_bitmap(const BitmapEntry& entry) {
  const std::size_t width = entry.width;
  const std::size_t height = entry.height;
  const std::size_t bytes_per_pixel = entry.bit_count / 8u;
  // Rows are padded to a multiple of 4 bytes: a 24-pixel row at 24 bits takes (576 + 31) / 32 * 4
  // = 72 bytes, and its 1-bit mask row takes 4 bytes.
  const std::size_t colour_stride = (width * entry.bit_count + 31) / 32 * 4;
  const std::size_t mask_stride = (width + 31) / 32 * 4;
  // The colour rows follow the header directly; no palette is read, since only 24- and 32-bit
  // entries reach this point.
  const std::size_t colour_start = read_u32(entry.data, 0);
  const std::size_t mask_start = colour_start + colour_stride * height;
  // One check covers both the colour rows and the mask rows, so the loops below index without
  // further bounds tests.
  if (mask_start + mask_stride * height > entry.data.size()) {
    return Err{"the icon bitmap is cut short"};
  }

  IconImage image;
  image.width = entry.width;
  image.height = entry.height;
  image.rgba.resize(width * height * 4);
  bool any_alpha = false;
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t source_row = colour_start + (height - 1 - y) * colour_stride;  // bottom-up
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t s = source_row + x * bytes_per_pixel;
      std::uint8_t* d = image.rgba.data() + (y * width + x) * 4;
      // Stored order is blue, green, red and then alpha; 24-bit pixels get alpha 0, which always
      // sends them through the mask pass below.
      d[0] = entry.data[s + 2];
      d[1] = entry.data[s + 1];
      d[2] = entry.data[s];
      d[3] = bytes_per_pixel == 4 ? entry.data[s + 3] : 0;
      any_alpha = any_alpha || d[3] != 0;
    }
  }
  if (!any_alpha) {
    for (std::size_t y = 0; y < height; ++y) {
      const std::size_t mask_row = mask_start + (height - 1 - y) * mask_stride;
      for (std::size_t x = 0; x < width; ++x) {
        // Mask bits run from the most significant bit of each byte: pixel 10 of a row sits in byte
        // 1 under 0x20.
        const bool transparent = (entry.data[mask_row + x / 8] & (0x80u >> (x % 8))) != 0;
        image.rgba[(y * width + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return image;
}

IconImage scale_nearest(const IconImage& source, std::uint32_t width, std::uint32_t height) {
  IconImage scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.rgba.resize(std::size_t{width} * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    // Each target pixel takes the source pixel at the same proportional position by integer
    // division; scaling 48 rows to 32 takes target row 31 from source row 31 * 48 / 32 = 46.
    const std::size_t sy = y * source.height / height;
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t sx = x * source.width / width;
      std::copy_n(source.rgba.begin() + static_cast<std::ptrdiff_t>((sy * source.width + sx) * 4),
                  4, scaled.rgba.begin() + static_cast<std::ptrdiff_t>((y * width + x) * 4));
    }
  }
  return scaled;
}

std::uint32_t metric_or_default(int value) {
  // Non-positive metrics become 32 and large ones are clamped, so 2000 gives 1024; the result is
  // never 0, which matters because scale_nearest divides by it.
  return value > 0 ? std::min(static_cast<std::uint32_t>(value), kLargestSide) : 32u;
}

}  // namespace

// Returns a fixed 32 by 32; load_app_icon uses it when no size function is given.
SystemIconSize system_icon_size() {
  return SystemIconSize{32, 32};
}

Result<IconImage, std::string> decode_icon_file(std::span<const std::uint8_t> icon_file,
                                                std::uint32_t width, std::uint32_t height) {
  auto entries = bitmap_entries(icon_file);
  if (!entries) return Err{std::move(entries).error()};
  auto image = decode_bitmap(pick_entry(*entries, width, height));
  if (!image) return image;
  // Only a best-fit entry whose size differs from the request is scaled; an exact match is
  // returned as decoded.
  if (image->width != width || image->height != height) {
    return scale_nearest(*image, width, height);
  }
  return image;
}

std::optional<IconImage> load_app_icon(std::span<const std::uint8_t> icon_file,
                                       const SystemIconSizeFn& size_fn,
                                       const IconWarningSink& warn) {
  // An empty size function falls back to the fixed default, and an empty warning sink drops the
  // message.
  const SystemIconSize size = size_fn ? size_fn() : system_icon_size();
  auto image =
      decode_icon_file(icon_file, metric_or_default(size.width), metric_or_default(size.height));
  if (!image) {
    if (warn) warn(std::string(kIconWarningPrefix) + image.error());
    return std::nullopt;
  }
  return std::move(image).value();
}

}  // namespace tessora
