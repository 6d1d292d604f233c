/*
 * Decodes a Brotli stream held wholly in memory by feeding it to the library's streaming decoder
 * one chunk at a time and collecting output through a fixed chunk buffer. The decoder instance is
 * owned by a unique_ptr, so it is destroyed on every return path.
 */
#include "assets/brotli_stream.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace tessora {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderHandle = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream,
                                                              std::size_t initial_capacity) {
  DecoderHandle decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(initial_capacity);
  std::array<std::uint8_t, kBrotliChunkSize> chunk{};
  std::size_t fed = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = stream.data();

  for (;;) {
    // New input is handed over only once the decoder has consumed the previous chunk; fed counts
    // bytes handed over, not bytes decoded.
    if (available_in == 0 && fed < stream.size()) {
      next_in = stream.data() + fed;
      available_in = std::min(kBrotliChunkSize, stream.size() - fed);
      fed += available_in;
    }
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // next_out has moved past what the decoder wrote this round, so exactly the new bytes are
    // appended whatever the result.
    out.insert(out.end(), chunk.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored data is not what was written.
        if (available_in != 0 || fed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // With all input handed over and consumed, asking for more means the stream was cut short.
        if (fed == stream.size() && available_in == 0) return std::nullopt;  // ended early
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace tessora
