#include "tool/firmware/ImageMachine.h"

#include "tool/firmware/Formats.h"

namespace sim::firmware {

namespace {

// A PE image: "MZ", the PE header's offset at 0x3C, "PE\0\0", then the machine. A TE image
// (the stripped header firmware uses for early modules): "VZ", then the machine.
constexpr size_t PeHeaderOffset = 0x3C;
constexpr uint32_t PeSignature = 0x00004550;
constexpr uint16_t DosSignature = 0x5A4D;
constexpr uint16_t TeSignature = 0x5A56;

std::optional<uint16_t> HeaderMachine(uint8_t type, const uint8_t* image, size_t size) {
  if (type == section::TypeTe) {
    if (size >= 4 && Read16(image) == TeSignature) {
      return Read16(image + 2);
    }
    return std::nullopt;
  }
  if (size < PeHeaderOffset + 4 || Read16(image) != DosSignature) {
    return std::nullopt;
  }
  const size_t pe = Read32(image + PeHeaderOffset);
  if (pe > size - 6 || Read32(image + pe) != PeSignature) {
    return std::nullopt;
  }
  return Read16(image + pe + 4);
}

std::optional<uint16_t> SectionsMachine(const std::vector<Node>& sections, const uint8_t* bytes) {
  for (const Node& section : sections) {
    if (section.Damaged()) {
      continue;
    }
    if (section.type == section::TypePe32 || section.type == section::TypeTe) {
      return HeaderMachine(section.type, bytes + section.offset + section.headerBytes,
                           section.size - section.headerBytes);
    }
    const uint8_t* inside = section.content ? section.content->data() : bytes + section.offset;
    if (section.kind == NodeKind::Section && !section.children.empty() &&
        section.children.front().kind == NodeKind::Section) {
      if (const std::optional<uint16_t> machine = SectionsMachine(section.children, inside)) {
        return machine;
      }
    }
  }
  return std::nullopt;
}

} // namespace

std::optional<uint16_t> FileMachine(const Node& file, const uint8_t* bytes) {
  return SectionsMachine(file.children, bytes);
}

std::string MachineName(uint16_t machine) {
  const char* name = machine == 0x014C   ? "IA32"
                     : machine == 0x8664 ? "x64"
                     : machine == 0xAA64 ? "AArch64"
                     : machine == 0x01C2 ? "ARM"
                     : machine == 0x5064 ? "RISC-V 64"
                     : machine == 0x6264 ? "LoongArch 64"
                     : machine == 0x0EBC ? "EBC"
                                         : nullptr;
  return (name != nullptr ? std::string(name) + " (machine " : std::string("(machine ")) +
         Hex(machine) + ")";
}

} // namespace sim::firmware
