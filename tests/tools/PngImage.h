// Just enough of PNG to read back what rsvg-convert writes: 8-bit RGB or RGBA, not interlaced.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// Decodes a PNG into bytes held in memory, so that a test can ask for the colour of a pixel. Read
// walks the chunks, takes the size and channel count from IHDR and joins the IDAT bodies; Inflate
// then unpacks them and undoes the row filters into pixels_. The size and channels must be set
// before Inflate runs, since its buffer sizes come from them.
class PngImage {
public:
  // Nothing when the file is not a PNG of that kind.
  static std::optional<PngImage> Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    static const std::string signature = "\x89PNG\r\n\x1a\n";
    if (data.compare(0, signature.size(), signature) != 0) {
      return std::nullopt;
    }
    PngImage image;
    std::string compressed;
    unsigned colourType = 0;
    // A chunk has 12 bytes besides its body: length, type and CRC, 4 each. The condition keeps the
    // reads of length and type inside data.
    for (size_t at = signature.size(); at + 12 <= data.size();) {
      const uint32_t length = Be32(data, at);
      const std::string type = data.substr(at + 4, 4);
      if (at + 12 + length > data.size()) {
        return std::nullopt;
      }
      const std::string body = data.substr(at + 8, length);
      at += 12 + length;
      if (type == "IHDR") {
        image.width_ = Be32(body, 0);
        image.height_ = Be32(body, 4);
        colourType = static_cast<uint8_t>(body[9]);
        if (body[8] != 8 || (colourType != 2 && colourType != 6) || body[12] != 0) {
          return std::nullopt;
        }
        image.channels_ = colourType == 6 ? 4 : 3;
      } else if (type == "IDAT") {
        compressed += body;
      } else if (type == "IEND") {
        break;
      }
    }
    // The width is still 0 when no IHDR was met.
    if (image.width_ == 0 || !image.Inflate(compressed)) {
      return std::nullopt;
    }
    return image;
  }

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }

  // "#RRGGBB" of the pixel.
  std::string Colour(uint32_t x, uint32_t y) const {
    // x must be below Width() and y below Height(). The product is taken in size_t, and a fourth
    // channel is stepped over but not printed.
    const size_t at = (size_t{y} * width_ + x) * channels_;
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", pixels_[at], pixels_[at + 1],
                  pixels_[at + 2]);
    return text;
  }

private:
  static uint32_t Be32(const std::string& data, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
      // The cast keeps a signed char from spreading its sign bit: 0x89 must add 0x89, not
      // 0xFFFFFF89.
      value = value << 8 | static_cast<uint8_t>(data[at + i]);
    }
    return value;
  }

  // Picks the neighbour nearest to a + b - c, ties going to a, then b. For 10, 20 and 15, p is 15,
  // the distances are 5, 5 and 0, and c wins.
  static uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
  }

  bool Inflate(const std::string& compressed) {
    const size_t stride = size_t{width_} * channels_;
    // Each row carries a filter byte before its pixels: two RGB pixels give a stride of 6 and 7
    // raw bytes.
    std::vector<uint8_t> raw((stride + 1) * height_);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                   compressed.size()) != Z_OK ||
        size != raw.size()) {
      return false;
    }
    pixels_.assign(stride * height_, 0);
    for (size_t y = 0; y < height_; ++y) {
      const uint8_t filter = raw[y * (stride + 1)];
      const uint8_t* in = &raw[y * (stride + 1) + 1];
      uint8_t* out = &pixels_[y * stride];
      const uint8_t* up = y ? &pixels_[(y - 1) * stride] : nullptr;
      for (size_t i = 0; i < stride; ++i) {
        // The left neighbour is read from out, so bytes must be decoded in order; neighbours
        // outside the picture count as 0.
        const int a = i >= channels_ ? out[i - channels_] : 0;
        const int b = up ? up[i] : 0;
        const int c = up && i >= channels_ ? up[i - channels_] : 0;
        const int predictors[] = {0, a, b, (a + b) / 2, Paeth(a, b, c)};
        if (filter > 4) {
          return false;
        }
        // The sum wraps at 256: 200 + 100 gives 44.
        out[i] = static_cast<uint8_t>(in[i] + predictors[filter]);
      }
    }
    return true;
  }

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  unsigned channels_ = 3;
  std::vector<uint8_t> pixels_;
};

} // namespace tools
