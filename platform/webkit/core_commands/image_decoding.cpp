#include "webkit/core_commands/image_decoding.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "base/gobject_handle.hpp"
#include "base/no_unwind.hpp"

namespace tessora {

namespace {

// The header comes in the first bytes: fed in small pieces, the loader announces the size
// before it has the data to decode (or allocate) much.
constexpr std::size_t kFeedSize = 4096;

struct SizeCheck {
  std::optional<std::string> refused;
};

// The size that a loader reports, where a negative side counts as none.
Result<void> check_decoded_size(gint width, gint height) {
  return check_image_size(static_cast<std::uint64_t>(std::max(width, 0)),
                          static_cast<std::uint64_t>(std::max(height, 0)));
}

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  bool refused = true;  // also when the check itself fails
  run_without_unwinding("image", [&] {
    auto fits = check_decoded_size(width, height);
    refused = !fits;
    if (refused) check->refused = fits.error();
  });
  if (!refused) return;
  // The loaders give up on an empty target size before they allocate the image.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// A loader is closed before it goes, whether or not it was fed to the end.
struct LoaderHandle {
  glib::Object<GdkPixbufLoader> loader;
  bool closed = false;
  explicit LoaderHandle(GdkPixbufLoader* made) : loader(glib::adopt(made)) {}
  LoaderHandle(const LoaderHandle&) = delete;
  LoaderHandle& operator=(const LoaderHandle&) = delete;
  ~LoaderHandle() {
    if (loader && !closed) gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
};

// The formats that pages hand over, told apart by their first bytes. Each is decoded by its own
// loader only: the loader's own guess would take any format installed on the machine, some of them
// (vector drawings) costing far more time than their size.
const char* loader_for(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Reserved zero, type 1 (an icon; 2 would be a cursor), then at least one image.
  static constexpr std::uint8_t kIco[] = {0, 0, 1, 0};
  auto starts_with = [&bytes](const auto& magic) {
    return bytes.size() >= std::size(magic) &&
           std::equal(std::begin(magic), std::end(magic), bytes.begin());
  };
  if (starts_with(kPng)) return "png";
  if (starts_with(kIco) && bytes.size() >= 6 && (bytes[4] != 0 || bytes[5] != 0)) return "ico";
  return nullptr;
}

std::string not_an_image(const glib::ErrorPtr& error) {
  std::string text = "the bytes are not an image this shell can read";
  if (error) text += ": " + std::string(error->message);
  return text;
}

}  // namespace

Result<void> check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > kLargestImageSide || height > kLargestImageSide) {
    return Err{"an image is 1 to " + std::to_string(kLargestImageSide) + " pixels wide and high"};
  }
  if (width * height > kImagePixelBudget) {
    return Err{"a " + std::to_string(width) + " × " + std::to_string(height) +
               " image is too large: an image holds at most " + std::to_string(kImagePixelBudget) +
               " pixels"};
  }
  return {};
}

Result<PageImage> decode_page_image(const std::vector<std::uint8_t>& bytes) {
  const char* format = loader_for(bytes);
  if (format == nullptr) {
    return Err{std::string(
        "the bytes are not an image this shell can read: only PNG and ICO images are read")};
  }
  GError* raw = nullptr;
  LoaderHandle handle(gdk_pixbuf_loader_new_with_type(format, &raw));
  if (!handle.loader) return Err{not_an_image(glib::ErrorPtr(raw))};
  SizeCheck check;
  GdkPixbufLoader* loader = handle.loader.get();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
  bool written = true;
  for (std::size_t at = 0; at < bytes.size() && written && !check.refused; at += kFeedSize) {
    const std::size_t n = std::min(kFeedSize, bytes.size() - at);
    written = gdk_pixbuf_loader_write(loader, bytes.data() + at, n, &raw) != FALSE;
  }
  if (written && !check.refused) {
    handle.closed = true;
    written = gdk_pixbuf_loader_close(loader, &raw) != FALSE;
  }
  glib::ErrorPtr error(raw);
  if (check.refused) return Err{*check.refused};
  GdkPixbuf* decoded = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (decoded == nullptr) return Err{not_an_image(error)};
  // A loader that ignored the size check still never hands over more than the bounds allow.
  const int width = gdk_pixbuf_get_width(decoded);
  const int height = gdk_pixbuf_get_height(decoded);
  if (auto fits = check_decoded_size(width, height); !fits) return Err{fits.error()};
  glib::Object<GdkPixbuf> converted = glib::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  GdkPixbuf* rgba = converted.get();
  if (rgba == nullptr) return Err{std::string("the image could not be converted to RGBA pixels")};
  PageImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  image.rgba.reserve(std::size_t{image.width} * image.height * 4);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const guchar* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    image.rgba.insert(image.rgba.end(), line, line + std::size_t{image.width} * 4);
  }
  return image;
}

}  // namespace tessora
