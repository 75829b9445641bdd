// The numbers of the firmware-volume, file and section formats this tool reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim::firmware {

// Volume header: zero vector, file system GUID, length, signature, attributes, header length,
// checksum, extended header offset, reserved, revision, then the block map.
namespace volume {
constexpr size_t FileSystemGuid = 16;
constexpr size_t Length = 32;
constexpr size_t Signature = 40;
constexpr size_t Attributes = 44;
constexpr size_t HeaderLength = 48;
constexpr size_t Checksum = 50;
constexpr size_t ExtHeaderOffset = 52;
constexpr size_t Revision = 55;
constexpr size_t BlockMap = 56;
constexpr uint32_t SignatureValue = 0x4856465F; // "_FVH"
constexpr uint8_t RevisionValue = 2;
constexpr uint32_t ErasePolarity = 0x800;
constexpr uint32_t AlignmentShift = 16; // the volume's alignment, as a power of two
constexpr uint32_t AlignmentMask = 0x1F;
constexpr size_t ExtHeaderName = 0; // in the extended header: the volume's name, then its size
constexpr size_t ExtHeaderSize = 16;
constexpr size_t FileAlignment = 8;
} // namespace volume

// File header: name, header checksum, data checksum, type, attributes, 24-bit size, state; a
// large file adds a 64-bit size.
namespace file {
constexpr size_t Name = 0;
constexpr size_t HeaderChecksum = 16;
constexpr size_t DataChecksum = 17;
constexpr size_t Type = 18;
constexpr size_t Attributes = 19;
constexpr size_t Size = 20;
constexpr size_t State = 23;
constexpr size_t ExtendedSize = 24;
constexpr size_t HeaderBytes = 24;
constexpr size_t LargeHeaderBytes = 32;

constexpr uint8_t AttributeLargeFile = 0x01;
constexpr uint8_t AttributeChecksum = 0x40;
constexpr uint8_t AttributeAlignmentMask = 0x38; // with AttributeAlignment2, the data's alignment
constexpr uint8_t AttributeAlignment2 = 0x02;
constexpr size_t AlignmentShift = 3;
constexpr uint8_t FixedDataChecksum = 0xAA; // the data checksum when the file carries none

// State bits as set (stored inverted under erase polarity 1), in the order a write sets them.
constexpr uint8_t StateHeaderConstruction = 0x01;
constexpr uint8_t StateHeaderValid = 0x02;
constexpr uint8_t StateDataValid = 0x04;
constexpr uint8_t StateMarkedForUpdate = 0x08;
constexpr uint8_t StateDeleted = 0x10;
constexpr uint8_t StateHeaderInvalid = 0x20;
constexpr uint8_t StateValid = StateHeaderConstruction | StateHeaderValid | StateDataValid;

constexpr uint8_t TypeRaw = 0x01;
constexpr uint8_t TypeFreeform = 0x02;
constexpr uint8_t TypeDxeCore = 0x05;
constexpr uint8_t TypeDriver = 0x07;
constexpr uint8_t TypeVolumeImage = 0x0B;
constexpr uint8_t TypePad = 0xF0;
} // namespace file

// Section header: 24-bit size and type; size 0xFFFFFF means a 32-bit size follows.
namespace section {
constexpr size_t HeaderBytes = 4;
constexpr size_t LargeHeaderBytes = 8;
constexpr uint32_t LargeSizeMark = 0xFFFFFF;
constexpr size_t Alignment = 4;

constexpr uint8_t TypeCompression = 0x01;
constexpr uint8_t TypeGuidDefined = 0x02;
constexpr uint8_t TypeDisposable = 0x03;
constexpr uint8_t TypePe32 = 0x10;
constexpr uint8_t TypePic = 0x11;
constexpr uint8_t TypeTe = 0x12;
constexpr uint8_t TypeDxeDepex = 0x13;
constexpr uint8_t TypeVersion = 0x14;
constexpr uint8_t TypeUserInterface = 0x15;
constexpr uint8_t TypeCompatibility16 = 0x16;
constexpr uint8_t TypeVolumeImage = 0x17;
constexpr uint8_t TypeFreeformSubtype = 0x18;
constexpr uint8_t TypeRaw = 0x19;
constexpr uint8_t TypePeiDepex = 0x1B;
constexpr uint8_t TypeMmDepex = 0x1C;

// A GUID-defined section: its GUID, where its data starts, and whether it must be processed.
constexpr size_t GuidDefinedGuid = 0; // after the common header
constexpr size_t GuidDefinedDataOffset = 16;
constexpr size_t GuidDefinedAttributes = 18;
constexpr size_t GuidDefinedBytes = 20;
constexpr uint16_t GuidProcessingRequired = 0x01;

constexpr uint8_t DepexPush = 0x02;
constexpr uint8_t DepexEnd = 0x08;
} // namespace section

// The image inside a PE32 section starts at this alignment in the volume.
constexpr size_t ImageAlignment = 32;

// The boundary a file's attributes ask its data to start on (1: none).
size_t FileDataAlignment(uint8_t attributes);
// The attribute bits that ask for the smallest boundary the format states that keeps `boundary`.
uint8_t DataAlignmentAttributes(size_t boundary);

std::string FileTypeName(uint8_t type);
std::string SectionTypeName(uint8_t type);

} // namespace sim::firmware
