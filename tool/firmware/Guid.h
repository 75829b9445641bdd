// A GUID as the firmware formats store it: the first three fields little-endian, the last eight
// bytes as they are. Text is the registry form, 8-4-4-4-12 hexadecimal digits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim::firmware {

struct Guid {
  std::array<uint8_t, 16> bytes{};

  static Guid At(const uint8_t* at);
  static std::optional<Guid> Parse(std::string_view text);
  // For constants written as text; the text must be well formed.
  static Guid Of(std::string_view text);
  std::string Text() const;
  bool operator==(const Guid&) const = default;
};

// The GUIDs these formats are built on.
namespace guids {
extern const Guid FileSystem2;          // a volume of FFS files (version 2)
extern const Guid FileSystem3;          // the same, allowing large files
extern const Guid NvData;               // the volume holding the variable store
extern const Guid LzmaSection;          // a GUID-defined section compressed with LZMA
extern const Guid AuthenticatedStore;   // a variable store of authenticated headers
extern const Guid PlainStore;           // a variable store of plain headers
extern const Guid VariableArch;         // the protocol installed once variables can be read
extern const Guid KorrinFile;           // Korrin.ffs
extern const Guid KorrinUsbFile;        // KorrinUsb.ffs
extern const Guid KorrinProductionFile; // KorrinProduction.ffs
extern const Guid ConfigVendor;         // "Setup" and "SetupRecovery"
} // namespace guids

} // namespace sim::firmware
