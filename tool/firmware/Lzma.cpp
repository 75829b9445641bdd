#include "tool/firmware/Lzma.h"

#include "tool/firmware/Tree.h"

#include <lzma.h>

#include <algorithm>

namespace sim::firmware {

namespace {

constexpr uint64_t UnknownSize = ~uint64_t{0};
constexpr size_t SizeField = 5;
constexpr uint32_t DictionaryBytes = 1u << 23;
constexpr uint32_t LiteralContextBits = 3;
constexpr uint32_t LiteralPositionBits = 0;
constexpr uint32_t PositionBits = 2;
constexpr uint32_t CompressionPreset = 6;
constexpr uint64_t MinimumDictionary = 4096;
constexpr uint64_t DecoderMemoryLimit = 64u << 20; // beside the dictionary

class Stream {
public:
  ~Stream() { lzma_end(&stream_); }
  lzma_stream* operator->() { return &stream_; }
  lzma_stream* Get() { return &stream_; }

private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

} // namespace

Bytes LzmaDecompress(const uint8_t* data, size_t size, size_t limit) {
  if (size < LzmaHeaderBytes) {
    throw FormatError("LZMA data of " + std::to_string(size) + " bytes, shorter than its " +
                      std::to_string(LzmaHeaderBytes) + "-byte header");
  }
  const uint64_t declared = Read64(data + SizeField);
  if (declared == UnknownSize) {
    throw FormatError("the LZMA header's size field is all ones (unknown size); firmware "
                      "decompressors need the real size");
  }
  if (declared > limit) {
    throw FormatError("the LZMA header declares " + std::to_string(declared) +
                      " bytes, more than the " + std::to_string(limit) + " allowed");
  }
  // A dictionary larger than the output is never reached; decoding with one the output's size
  // gives the same bytes without allocating what a damaged header asks for.
  Bytes input(data, data + size);
  const uint64_t dictionary = Read32(data + 1);
  const uint64_t enough = std::max<uint64_t>(declared, MinimumDictionary);
  if (dictionary > enough) {
    WriteLe(input.data() + 1, enough, 4);
  }
  Stream stream;
  if (lzma_alone_decoder(stream.Get(), DecoderMemoryLimit + enough) != LZMA_OK) {
    throw FormatError("liblzma could not start a decoder");
  }
  Bytes out(static_cast<size_t>(declared));
  stream->next_in = input.data();
  stream->avail_in = input.size();
  stream->next_out = out.data();
  stream->avail_out = out.size();
  const lzma_ret result = lzma_code(stream.Get(), LZMA_FINISH);
  if (result != LZMA_STREAM_END) {
    throw FormatError(result == LZMA_OK || result == LZMA_BUF_ERROR
                          ? "the LZMA stream ends short of the size its header declares (" +
                                std::to_string(declared) + " bytes)"
                          : "the LZMA stream is damaged (liblzma error " +
                                std::to_string(static_cast<int>(result)) + ")");
  }
  if (stream->total_out != declared) {
    throw FormatError("the LZMA stream gives " + std::to_string(stream->total_out) +
                      " bytes, its header declares " + std::to_string(declared));
  }
  return out;
}

Bytes LzmaCompress(const Bytes& data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, CompressionPreset);
  options.lc = LiteralContextBits;
  options.lp = LiteralPositionBits;
  options.pb = PositionBits;
  options.dict_size = DictionaryBytes;
  options.ext_flags = 0; // no end marker: the header carries the size
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  Stream stream;
  if (lzma_raw_encoder(stream.Get(), filters) != LZMA_OK) {
    throw FormatError("liblzma could not start an encoder");
  }
  Bytes out(LzmaHeaderBytes + data.size() + data.size() / 2 + 4096);
  out[0] = static_cast<uint8_t>((PositionBits * 5 + LiteralPositionBits) * 9 + LiteralContextBits);
  WriteLe(out.data() + 1, DictionaryBytes, 4);
  WriteLe(out.data() + SizeField, data.size(), 8);
  stream->next_in = data.data();
  stream->avail_in = data.size();
  stream->next_out = out.data() + LzmaHeaderBytes;
  stream->avail_out = out.size() - LzmaHeaderBytes;
  if (lzma_code(stream.Get(), LZMA_FINISH) != LZMA_STREAM_END) {
    throw FormatError("liblzma could not compress " + std::to_string(data.size()) + " bytes");
  }
  out.resize(LzmaHeaderBytes + static_cast<size_t>(stream->total_out));
  return out;
}

} // namespace sim::firmware
