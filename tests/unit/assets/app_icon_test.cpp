/*
 * Builds .ico files byte by byte and checks what load_app_icon decodes from them. entry_data
 * writes each image as a 40-byte BITMAPINFOHEADER-style header, bottom-up BGR or BGRA rows padded
 * to four bytes and a 1-bit AND mask, or only a PNG signature stub. make_ico puts the 6-byte icon
 * header first, then one 16-byte directory record per entry, then the image blobs in the same
 * order. fixed gives a constant system icon size, which the loader uses to pick and scale an
 * entry. The tests cover alpha taken from the mask, size selection, PNG entries being passed over,
 * and the one warning text given for each kind of damaged file.
 */
#include "assets/app_icon.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tessora {
namespace {

struct Pixel {
  std::uint8_t r, g, b, a;
};

// One .ico entry: a bitmap of `bits` (24 or 32) given top row first, with its AND mask
// (true = transparent), or a PNG stub.
struct EntryShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 32;
  std::vector<Pixel> pixels;
  std::vector<bool> mask;
  bool png = false;
};

// Little-endian: low byte first; only the low 16 bits of v are written.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The result is the bytes the directory record's offset points at. In the pixel and mask loops,
// pixels and mask are indexed top row first, so each must hold width * height items.
std::vector<std::uint8_t> entry_data(const EntryShape& shape) {
  std::vector<std::uint8_t> data;
  // The PNG stub is the 8-byte PNG signature plus four zero bytes; it returns before any bitmap
  // data is written.
  if (shape.png) return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
  put32(data, 40);
  put32(data, shape.width);
  // The stored height is doubled because an icon bitmap's height covers both the colour rows and
  // the AND mask rows.
  put32(data, shape.height * 2);
  put16(data, 1);
  put16(data, shape.bits);
  // The compression field is 0, which means uncompressed; the "compressed" case later overwrites
  // this field to 1.
  put32(data, 0);
  // Image size, both resolutions and both colour counts, all zero.
  for (int i = 0; i < 5; ++i) put32(data, 0);
  // Rows are padded to a multiple of four bytes: for width 3 at 24 bits, (72 + 31) / 32 * 4 = 12
  // bytes, 9 of pixels and 3 of padding; at 32 bits it is exactly 12 with none.
  const std::size_t stride = (shape.width * shape.bits + 31) / 32 * 4;
  for (std::uint32_t row = 0; row < shape.height; ++row) {
    // Rows are written bottom-up, so the last given row is stored first.
    const std::uint32_t y = shape.height - 1 - row;  // bottom-up
    std::size_t written = 0;
    for (std::uint32_t x = 0; x < shape.width; ++x) {
      const Pixel& p = shape.pixels[y * shape.width + x];
      data.insert(data.end(), {p.b, p.g, p.r});
      written += 3;
      if (shape.bits == 32) {
        data.push_back(p.a);
        ++written;
      }
    }
    data.insert(data.end(), stride - written, 0);
  }
  // Mask rows are 1 bit per pixel, also padded to four bytes: width 3 gives (3 + 31) / 32 * 4 = 4
  // bytes per row.
  const std::size_t mask_stride = (shape.width + 31) / 32 * 4;
  for (std::uint32_t row = 0; row < shape.height; ++row) {
    const std::uint32_t y = shape.height - 1 - row;
    std::vector<std::uint8_t> bits(mask_stride, 0);
    for (std::uint32_t x = 0; x < shape.width; ++x) {
      // The leftmost pixel is the top bit of each byte: x = 0 sets 0x80 and x = 2 sets 0x20.
      if (shape.mask[y * shape.width + x])
        bits[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
    data.insert(data.end(), bits.begin(), bits.end());
  }
  return data;
}

std::vector<std::uint8_t> make_ico(const std::vector<EntryShape>& shapes) {
  std::vector<std::uint8_t> file;
  // Reserved word 0, then type 1 for an icon; the "cursor file" case turns the type into 2.
  put16(file, 0);
  put16(file, 1);
  put16(file, static_cast<std::uint32_t>(shapes.size()));
  std::vector<std::vector<std::uint8_t>> blobs;
  for (const EntryShape& shape : shapes) blobs.push_back(entry_data(shape));
  // The first image starts right after the directory: with one entry it is at 6 + 16 = 22, which
  // is why the tests patch the bitmap header at 22 + n.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // A width or height of 256 or more is stored as 0, since the field holds one byte.
    file.push_back(static_cast<std::uint8_t>(shapes[i].width >= 256 ? 0 : shapes[i].width));
    file.push_back(static_cast<std::uint8_t>(shapes[i].height >= 256 ? 0 : shapes[i].height));
    // Colour count and reserved byte, followed by one colour plane and the bit count.
    file.push_back(0);
    file.push_back(0);
    put16(file, 1);
    put16(file, shapes[i].bits);
    put32(file, static_cast<std::uint32_t>(blobs[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(blobs[i].size());
  }
  for (const auto& blob : blobs) file.insert(file.end(), blob.begin(), blob.end());
  return file;
}

// A square image of one colour with no pixel masked, so the mask never decides alpha here.
EntryShape solid(std::uint32_t size, Pixel colour, std::uint16_t bits = 32) {
  return EntryShape{size,
                    size,
                    bits,
                    std::vector<Pixel>(size * size, colour),
                    std::vector<bool>(size * size, false),
                    false};
}

// A size source that ignores the system and always answers width x height.
SystemIconSizeFn fixed(int width, int height) {
  return [width, height] { return SystemIconSize{width, height}; };
}

// With every alpha byte zero, alpha comes from the AND mask: a masked pixel gets 0 and any other
// gets 255. For 24 bits there is no alpha byte at all, and the result must be the same.
TEST(AppIcon, AllZeroAlphaTakesAlphaFromTheMask) {
  for (std::uint16_t bits : {std::uint16_t{32}, std::uint16_t{24}}) {
    SCOPED_TRACE(bits);
    // 3 x 2: odd width pads the rows; the top-left and bottom-right pixels are masked out.
    EntryShape shape{3,
                     2,
                     bits,
                     {{10, 20, 30, 0},
                      {40, 50, 60, 0},
                      {70, 80, 90, 0},
                      {1, 2, 3, 0},
                      {4, 5, 6, 0},
                      {7, 8, 9, 0}},
                     {true, false, false, false, false, true},
                     false};
    auto icon = load_app_icon(make_ico({shape}), fixed(3, 2));
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 3u);
    EXPECT_EQ(icon->height, 2u);
    // Output is RGBA, top row first: the first pixel and the last are masked and so get 0.
    EXPECT_EQ(icon->rgba,
              (std::vector<std::uint8_t>{10, 20, 30, 0,   40, 50, 60, 255, 70, 80, 90, 255,
                                         1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  0}));
  }
}

// One nonzero alpha (128) is enough to keep the alpha bytes as stored, so the masked second pixel
// stays 0 and not 255.
TEST(AppIcon, ExistingAlphaIsKeptAndTheMaskIgnored) {
  EntryShape shape{2, 1, 32, {{1, 2, 3, 128}, {4, 5, 6, 0}}, {true, true}, false};
  auto icon = load_app_icon(make_ico({shape}), fixed(2, 1));
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 128, 4, 5, 6, 0}));
}

TEST(AppIcon, PicksTheEntryOfTheSystemSize) {
  const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
  const auto file = make_ico({solid(16, red), solid(32, green), solid(48, blue)});
  struct Case {
    int width, height;
    std::uint32_t expected_width, expected_height;
    Pixel colour;
  };
  // A zero or negative width or height falls back to the 32-pixel entry. 44 x 44 picks 48 as
  // nearest (4 away against 12 for 32) and is then scaled to 44 x 44, so only the first pixel's
  // colour is checked.
  for (const Case& c : std::vector<Case>{{0, 0, 32, 32, green},
                                         {-4, 0, 32, 32, green},
                                         {16, 16, 16, 16, red},
                                         {48, 48, 48, 48, blue},
                                         {32, -1, 32, 32, green},
                                         {44, 44, 44, 44, blue}}) {  // nearest, scaled
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto icon = load_app_icon(file, fixed(c.width, c.height));
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, c.expected_width);
    EXPECT_EQ(icon->height, c.expected_height);
    ASSERT_EQ(icon->rgba.size(), std::size_t{c.expected_width} * c.expected_height * 4);
    EXPECT_EQ(icon->rgba[0], c.colour.r);
    EXPECT_EQ(icon->rgba[1], c.colour.g);
    EXPECT_EQ(icon->rgba[2], c.colour.b);
  }
}

// The PNG entry matches the requested 32 exactly but is passed over. The 16-pixel bitmap is used
// instead and scaled up to 32.
TEST(AppIcon, PassesOverPngEntriesForBitmaps) {
  EntryShape png;
  png.width = png.height = 32;
  png.png = true;
  auto icon = load_app_icon(make_ico({png, solid(16, {9, 8, 7, 255})}), fixed(32, 32));
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->rgba[0], 9);
}

TEST(AppIcon, DamagedFileGivesNothingAndTheWarning) {
  const auto good = make_ico({solid(4, {1, 2, 3, 255})});
  EntryShape png;
  png.width = png.height = 32;
  png.png = true;
  auto outside = good;
  // Byte 18 is the low byte of the first entry's image offset (6 + 12). The file is 22 + 40 + 64 +
  // 16 = 142 bytes, so an offset of 255 points past its end.
  outside[18] = 0xFF;  // the entry's offset now points past the end
  auto wrong_type = good;
  wrong_type[2] = 2;  // a cursor file, not an icon
  auto compressed = good;
  // Byte 38 is the compression field of the bitmap header, 16 bytes into it (size 4, width 4,
  // height 4, planes 2, bit count 2).
  compressed[22 + 16] = 1;  // run-length compression
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* reason;
  };
  // Each case must yield no icon and exactly one warning, the fixed prefix plus its reason. "too
  // short" has 3 bytes, under the 6-byte header, and "directory cut" has 12 bytes, under the 22
  // that one record needs.
  const std::vector<Case> cases = {
      {"no resource", {}, "the program carries no icon resource"},
      {"too short", {0, 0, 1}, "the icon file is too short"},
      {"cursor file", wrong_type, "not an icon file"},
      {"directory cut", {good.begin(), good.begin() + 12}, "the icon directory is cut short"},
      {"entry outside", outside, "icon image 1 lies outside the file"},
      {"bitmap cut", {good.begin(), good.end() - 1}, "icon image 1 lies outside the file"},
      {"png only", make_ico({png}), "the icon file has no 24-bit or 32-bit bitmap image"},
      {"compressed", compressed, "icon image 1 uses an unsupported compression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> warnings;
    // The warning sink is the third argument; the last check below omits it.
    auto icon = load_app_icon(c.file, fixed(32, 32),
                              [&warnings](std::string_view text) { warnings.emplace_back(text); });
    EXPECT_FALSE(icon.has_value());
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "failed to load the default window icon from the application icon "
                            "resource: " +
                            std::string(c.reason)});
  }
  // No sink: the warning goes nowhere and nothing breaks.
  EXPECT_FALSE(load_app_icon({}, fixed(32, 32)).has_value());
}

TEST(AppIcon, BitmapWhoseSizeDisagreesWithItsDataIsRefused) {
  auto shape = solid(4, {1, 2, 3, 255});
  auto file = make_ico({shape});
  // Byte 26 is the low byte of the width in the bitmap header; 4 becomes 200, while the directory
  // record still says 4 and the rows still hold 4 pixels.
  file[22 + 4] = 200;  // the header now claims a 200-pixel width the data does not hold
  std::vector<std::string> warnings;
  EXPECT_FALSE(
      load_app_icon(file, fixed(32, 32), [&](std::string_view w) { warnings.emplace_back(w); }));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].ends_with("the icon bitmap is cut short"));
}

}  // namespace
}  // namespace tessora
