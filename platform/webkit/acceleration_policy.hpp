// Whether the webview draws through the GPU, chosen from what the machine offers.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

namespace tessora {

// True when `dri_folder` holds a render node that this process may open, and the environment
// does not ask GL for software rendering.
bool machine_has_gpu(const std::filesystem::path& dri_folder = "/dev/dri");

// Without a GPU, the webview's accelerated compositing paints through software GL and leaves
// marks (closed menus leave light rectangles over the page), so the webview paints without
// acceleration there. Where a GPU serves, the webview keeps its accelerated default.
void choose_hardware_acceleration(WebKitSettings* settings);

}  // namespace tessora
