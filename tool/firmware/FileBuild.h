// Writing files and sections: headers with their sizes, checksums and state, and the driver's
// own file (its dependency, image, name and version) from a built image.
#pragma once

#include "tool/firmware/Bytes.h"
#include "tool/firmware/Guid.h"

#include <string>

namespace sim::firmware {

// A section of `type` around `data` (the large header when the size needs it).
Bytes MakeSection(uint8_t type, const Bytes& data);
// Appends `section` at the next section boundary of `sections` (zero bytes between).
void AppendSection(Bytes& sections, const Bytes& section);

// A complete file around `body` (its sections or raw data): the size (large header when
// needed), header checksum, data checksum when `attributes` asks for one (else the fixed
// value), and the complete state stored for the erase polarity.
Bytes MakeFile(const Guid& name, uint8_t type, uint8_t attributes, const Bytes& body,
               bool erasePolarity);

// Re-stores a file's state byte for a volume of the other polarity (the checksums leave the
// state out, so nothing else changes).
void StoreStateFor(Bytes& file, bool fromPolarity, bool toPolarity);

// A pad file of exactly `size` bytes (at least a header), its data erased.
Bytes MakePadFile(size_t size, bool erasePolarity);

struct DriverFileParts {
  Guid name;
  std::string uiName = "Korrin";
  std::string version;
  uint16_t build = 0;
};

// The driver's file, stored for erase polarity 1 (what flash images use): type DRIVER, its
// dependency on the variable architectural protocol, the PE32 image at a 32-byte boundary of
// the file's data, UI, VERSION. Its attributes ask for the data on a 16-byte boundary: the
// format states none of 32, and a file may ask no more of a DXE volume than it is aligned to
// (OVMF's: 16); the image is loaded from there into pages of its own.
Bytes MakeDriverFile(const Bytes& image, const DriverFileParts& parts);

} // namespace sim::firmware
