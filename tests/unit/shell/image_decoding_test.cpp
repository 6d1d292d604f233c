// Which encoded images the shell decodes for pages: PNG and ICO files, told apart by their bytes.
#include "webkit/core/image_decoding.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hostile_input_support.hpp"

namespace tessora {
namespace {

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An icon file (or, with type 2, a cursor) holding one 32-bit bitmap of `width` × `height`.
std::vector<std::uint8_t> bitmap_icon(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t type = 1) {
  const std::uint32_t mask_row = ((width + 31) / 32) * 4;
  const std::uint32_t image_size = 40 + width * height * 4 + mask_row * height;
  std::vector<std::uint8_t> out;
  put_le(out, 0, 2);
  put_le(out, type, 2);
  put_le(out, 1, 2);  // one image
  out.push_back(static_cast<std::uint8_t>(width));
  out.push_back(static_cast<std::uint8_t>(height));
  out.insert(out.end(), {0, 0});
  put_le(out, 1, 2);   // planes
  put_le(out, 32, 2);  // bits a pixel
  put_le(out, image_size, 4);
  put_le(out, 22, 4);  // where the image starts
  put_le(out, 40, 4);
  put_le(out, width, 4);
  put_le(out, height * 2, 4);  // colour and mask
  put_le(out, 1, 2);
  put_le(out, 32, 2);
  for (int i = 0; i < 6; ++i) put_le(out, 0, 4);
  for (std::uint32_t i = 0; i < width * height; ++i)
    out.insert(out.end(), {0x10, 0x20, 0x30, 0xff});
  out.insert(out.end(), std::size_t{mask_row} * height, 0);
  return out;
}

std::vector<std::uint8_t> text_bytes(const char* text) {
  return {text, text + std::strlen(text)};
}

// A picture of nested references whose drawing grows fourfold with each level: a few levels more
// and it is small on the wire but takes hours to draw.
std::vector<std::uint8_t> nested_drawing(int levels) {
  std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
      R"(width="64" height="64"><defs><rect id="l0" width="1" height="1"/>)";
  for (int i = 1; i <= levels; ++i) {
    const std::string use = "<use xlink:href=\"#l" + std::to_string(i - 1) + "\"/>";
    svg += "<g id=\"l" + std::to_string(i) + "\">" + use + use + use + use + "</g>";
  }
  svg += "</defs><use xlink:href=\"#l" + std::to_string(levels) + "\"/></svg>";
  return {svg.begin(), svg.end()};
}

constexpr const char* kOtherFormat =
    "the bytes are not an image this shell can read: only PNG and ICO images are read";

TEST(ImageDecodingTest, DecodesPngAndIcoFilesAndRefusesEveryOtherFormat) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty: decoded, 3 × 2
  };
  const Case cases[] = {
      {"a PNG file", testing::uniform_png(3, 2), ""},
      {"an icon file", bitmap_icon(3, 2), ""},
      {"a vector drawing", nested_drawing(1), kOtherFormat},
      {"a cursor file", bitmap_icon(3, 2, 2), kOtherFormat},
      {"a GIF file",
       {'G',  'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x80, 0, 0, 0,    0,    0, 0xff, 0xff,
        0xff, ',', 0,   0,   0,   0,   3, 0, 2, 0, 0,    2, 2, 0x44, 0x01, 0, ';'},
       kOtherFormat},
      {"a Windows bitmap", text_bytes("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0"), kOtherFormat},
      {"an icon header that announces no image", {0, 0, 1, 0, 0, 0}, kOtherFormat},
      {"nothing", {}, kOtherFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto decoded = decode_page_image(c.bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(decoded.ok()) << decoded.error();
      EXPECT_EQ(decoded.value().width, 3u);
      EXPECT_EQ(decoded.value().height, 2u);
      EXPECT_EQ(decoded.value().rgba.size(), 3u * 2u * 4u);
    } else {
      ASSERT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.error(), c.error);
    }
  }
}

TEST(ImageDecodingTest, BrokenFilesOfAReadFormatSayWhatIsWrong) {
  auto png = testing::uniform_png(3, 2);
  png.resize(8 + 25);  // the header, and no pixels
  auto icon = bitmap_icon(3, 2);
  icon.resize(30);
  for (const auto& bytes : {png, icon}) {
    auto decoded = decode_page_image(bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_TRUE(decoded.error().starts_with("the bytes are not an image this shell can read: "))
        << decoded.error();
    EXPECT_NE(decoded.error(), kOtherFormat);
  }
}

// The most address space this process has held, in bytes. A mapping counts as soon as it is made,
// whether or not its pages are ever touched, so an image buffer shows even if nothing is drawn in
// it.
std::uint64_t peak_address_space() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmPeak:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Runs in a process of its own: the refusal of `bytes` with `error`, and how far the refusal
// took the process's address space beyond what it held before.
int refuse_and_measure(const std::vector<std::uint8_t>& bytes, const std::string& error) {
  // The loaders and their libraries are in place before the measure starts.
  if (!decode_page_image(testing::uniform_png(2, 2)).ok()) return 2;
  const std::uint64_t before = peak_address_space();
  auto decoded = decode_page_image(bytes);
  const std::uint64_t grown = peak_address_space() - before;
  const std::string got = decoded.ok() ? "decoded" : decoded.error();
  std::fprintf(stderr, "refusal: %s; address space grown by %llu KiB\n", got.c_str(),
               static_cast<unsigned long long>(grown / 1024));
  constexpr std::uint64_t kWorkingRoom = 16 * 1024 * 1024;
  return got == error && grown < kWorkingRoom ? 0 : 1;
}

// A header that announces a huge image stops the decoding before the image's pixels are given
// any memory: the page that sends a few kilobytes costs the shell a few kilobytes.
TEST(ImageDecodingDeathTest, AnImageRefusedForItsSizeIsNeverGivenMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::uint32_t width, height;
    std::string error;
  };
  const Case cases[] = {
      {8192, 8192, "a 8192 × 8192 image is too large: an image holds at most 4194304 pixels"},
      {16384, 16384, "a 16384 × 16384 image is too large: an image holds at most 4194304 pixels"},
      {4097, 2048, "a 4097 × 2048 image is too large: an image holds at most 4194304 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const auto bytes = testing::uniform_png(c.width, c.height);
    EXPECT_EXIT(std::_Exit(refuse_and_measure(bytes, c.error)), ::testing::ExitedWithCode(0),
                "refusal: ");
  }
}

}  // namespace
}  // namespace tessora
