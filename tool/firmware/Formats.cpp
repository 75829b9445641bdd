#include "tool/firmware/Formats.h"

#include "tool/firmware/Bytes.h"

#include <iterator>

namespace sim::firmware {

namespace {

// The boundaries the three alignment bits state; with AttributeAlignment2 set, 128 KiB and up.
constexpr size_t DataAlignments[] = {1, 16, 128, 512, 1024, 4096, 32768, 65536};
constexpr size_t LargeAlignmentBase = 0x20000;

} // namespace

size_t FileDataAlignment(uint8_t attributes) {
  const size_t index = (attributes & file::AttributeAlignmentMask) >> file::AlignmentShift;
  return (attributes & file::AttributeAlignment2) != 0 ? LargeAlignmentBase << index
                                                       : DataAlignments[index];
}

uint8_t DataAlignmentAttributes(size_t boundary) {
  for (size_t index = 0; index < std::size(DataAlignments); ++index) {
    if (DataAlignments[index] >= boundary && DataAlignments[index] % boundary == 0) {
      return static_cast<uint8_t>(index << file::AlignmentShift);
    }
  }
  size_t index = 0;
  while ((LargeAlignmentBase << index) < boundary && index < 7) {
    ++index;
  }
  return static_cast<uint8_t>(file::AttributeAlignment2 | (index << file::AlignmentShift));
}

std::string FileTypeName(uint8_t type) {
  switch (type) {
  case 0x01:
    return "RAW";
  case 0x02:
    return "FREEFORM";
  case 0x03:
    return "SECURITY_CORE";
  case 0x04:
    return "PEI_CORE";
  case 0x05:
    return "DXE_CORE";
  case 0x06:
    return "PEIM";
  case 0x07:
    return "DRIVER";
  case 0x08:
    return "COMBINED_PEIM_DRIVER";
  case 0x09:
    return "APPLICATION";
  case 0x0A:
    return "MM";
  case 0x0B:
    return "FIRMWARE_VOLUME_IMAGE";
  case 0x0C:
    return "COMBINED_MM_DXE";
  case 0x0D:
    return "MM_CORE";
  case 0x0E:
    return "MM_STANDALONE";
  case 0x0F:
    return "MM_CORE_STANDALONE";
  case 0xF0:
    return "PAD";
  default:
    // An unlisted type is no error: its number is shown instead, so 0xC0 reads as "type 0xC0".
    return "type " + Hex(type);
  }
}

std::string SectionTypeName(uint8_t type) {
  switch (type) {
  case 0x01:
    return "COMPRESSION";
  case 0x02:
    return "GUID_DEFINED";
  case 0x03:
    return "DISPOSABLE";
  case 0x10:
    return "PE32";
  case 0x11:
    return "PIC";
  case 0x12:
    return "TE";
  case 0x13:
    return "DXE_DEPEX";
  case 0x14:
    return "VERSION";
  case 0x15:
    return "USER_INTERFACE";
  case 0x16:
    return "COMPATIBILITY16";
  case 0x17:
    return "FIRMWARE_VOLUME_IMAGE";
  case 0x18:
    return "FREEFORM_SUBTYPE_GUID";
  case 0x19:
    return "RAW";
  case 0x1B:
    return "PEI_DEPEX";
  case 0x1C:
    return "MM_DEPEX";
  default:
    // Numbers in the gaps come here too, such as 0x1A.
    return "type " + Hex(type);
  }
}

} // namespace sim::firmware
