// Streaming decode of one complete Brotli stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessora {

// Input is fed and output taken in chunks of this size.
inline constexpr std::size_t kBrotliChunkSize = 4096;

// The decoded bytes; nothing when the stream is damaged, truncated or followed by extra bytes.
// `initial_capacity` is where the output buffer starts before it grows.
std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream,
                                                              std::size_t initial_capacity);

}  // namespace tessora
