// The formatter under any format string, with the arguments a checked caller would pass (each
// directive gets an argument of its kind), into buffers of every size up to debug print's.
//
// Input: the format up to a zero byte; the buffer size (2 bytes, modulo 257); then per
// directive in order: %d %x %X 4 bytes; %a a flag byte (0xFF = null reference) and the string up
// to a zero byte; %r a selector byte (below 0x80 picks a named status) or, from 0x80, 8 bytes.
#include "fuzz/FormatReference.h"
#include "fuzz/FuzzInput.h"
#include "src/Library/Base/FormatText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kBufferSizes = 257; // 0 to 256, debug print's own size
constexpr uint8_t kNullString = 0xFF;
constexpr uint8_t kRawStatus = 0x80;
constexpr uint64_t kErrorBit = uint64_t{1} << 63;

uint64_t PickStatus(fuzz::FuzzInput& in) {
  const uint8_t selector = in.Byte();
  if (selector >= kRawStatus) {
    return in.Unsigned(8);
  }
  // Success, the five warnings, the 33 errors, and the first values past either range.
  const uint64_t index = selector % 41;
  if (index <= 6) {
    return index;
  }
  return kErrorBit | (index - 6);
}

[[noreturn]] void Fail(const char* what, const std::string& format, size_t bufferSize,
                       const std::string& got, const std::string& want) {
  std::fprintf(stderr, "formatter: %s\n  format [%s] buffer %zu\n  got  [%s]\n  want [%s]\n", what,
               format.c_str(), bufferSize, got.c_str(), want.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::string format = in.Text();
  const size_t bufferSize = in.Unsigned(2) % kBufferSizes;
  const std::vector<fuzz::FormatPiece> pieces = fuzz::ParseFormat(format);

  std::vector<std::string> strings;
  strings.reserve(pieces.size()); // the arguments point into it
  std::vector<FormatArg> args;
  std::vector<fuzz::ReferenceArg> reference;
  for (const fuzz::FormatPiece& piece : pieces) {
    fuzz::ReferenceArg arg;
    switch (piece.kind) {
    case fuzz::FormatPiece::Kind::Integer:
      arg.integer = static_cast<uint32_t>(in.Unsigned(4));
      args.push_back(MakeFormatArg(arg.integer));
      break;
    case fuzz::FormatPiece::Kind::String:
      if (in.Byte() != kNullString) {
        arg.string = strings.emplace_back(in.Text()).c_str();
      }
      args.push_back(MakeFormatArg(arg.string));
      break;
    case fuzz::FormatPiece::Kind::Status:
      arg.status = PickStatus(in);
      args.push_back(MakeFormatArg(static_cast<EFI_STATUS>(arg.status)));
      break;
    default:
      continue;
    }
    reference.push_back(arg);
  }

  // Exactly the sizes given, so the sanitizers see any access past the buffer or the arguments.
  const std::unique_ptr<char[]> buffer(new char[bufferSize]);
  std::memset(buffer.get(), '#', bufferSize);
  const std::vector<FormatArg> exactArgs(args);
  const size_t length =
      FormatText(buffer.get(), bufferSize, format.c_str(), exactArgs.data(), exactArgs.size());

  if (bufferSize == 0) {
    if (length != 0) {
      Fail("a buffer of size zero got text", format, bufferSize, "", "");
    }
    return 0;
  }
  const std::string want = fuzz::WithCrLf(fuzz::ExpandFormat(pieces, reference, bufferSize + 2))
                               .substr(0, bufferSize - 1);
  if (length >= bufferSize) {
    Fail("returned length does not fit the buffer", format, bufferSize, "", want);
  }
  const std::string got(buffer.get(), length);
  if (buffer[length] != '\0') {
    Fail("not terminated at the returned length", format, bufferSize, got, want);
  }
  if (std::strlen(buffer.get()) != length) {
    Fail("a zero inside the text", format, bufferSize, got, want);
  }
  for (size_t at = 0; at < length; ++at) {
    if (got[at] == '\n' && (at == 0 || got[at - 1] != '\r')) {
      Fail("a line feed without its carriage return", format, bufferSize, got, want);
    }
  }
  if (got != want) {
    Fail("text differs", format, bufferSize, got, want);
  }
  for (size_t at = length + 1; at < bufferSize; ++at) {
    if (buffer[at] != '#') {
      Fail("a byte written past the zero", format, bufferSize, got, want);
    }
  }
  return 0;
}
