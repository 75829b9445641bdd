#include "tool/files/VariableFile.h"

#include "src/Driver/SetupVariable.h"
#include "tool/files/InputFile.h"

#include <cstdio>

namespace sim::files {

namespace {

constexpr size_t AttributeBytes = 4;

// Non-volatile, boot-service, runtime, hardware-error record, the two authenticated writes and
// append: the attribute bits a variable may have. Boot-service access is always among them.
constexpr uint32_t AttributeBits = 0x7F;
constexpr uint32_t BootServiceAccess = 0x02;

bool PlausibleAttributes(uint32_t attributes) {
  return (attributes & ~AttributeBits) == 0 && (attributes & BootServiceAccess) != 0;
}

std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

const char* Other(VariableLayout layout) {
  return VariableLayoutName(layout == VariableLayout::Raw ? VariableLayout::Efivarfs
                                                          : VariableLayout::Raw);
}

} // namespace

std::optional<VariableLayout> ParseVariableLayout(std::string_view name) {
  if (name == VariableLayoutNames[0]) {
    return VariableLayout::Raw;
  }
  if (name == VariableLayoutNames[1]) {
    return VariableLayout::Efivarfs;
  }
  return std::nullopt;
}

const char* VariableLayoutName(VariableLayout layout) {
  return VariableLayoutNames[layout == VariableLayout::Raw ? 0 : 1];
}

std::optional<VariableFile> ReadVariableFile(const std::string& path, VariableLayout layout,
                                             std::string& error) {
  const bool efivarfs = layout == VariableLayout::Efivarfs;
  const std::optional<std::string> bytes =
      ReadInputFile(path, VariableDataMax + (efivarfs ? AttributeBytes : 0), error);
  if (!bytes) {
    return std::nullopt;
  }
  VariableFile file;
  size_t start = 0;
  if (efivarfs) {
    if (bytes->size() < AttributeBytes) {
      error = "'" + path + "' is " + std::to_string(bytes->size()) +
              " bytes, too short for the efivarfs layout (4 attribute bytes, then the data)";
      return std::nullopt;
    }
    uint32_t attributes = 0;
    for (size_t i = 0; i < AttributeBytes; ++i) {
      attributes |= static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[i])) << (8 * i);
    }
    file.attributes = attributes;
    start = AttributeBytes;
  }
  file.data.assign(bytes->begin() + static_cast<ptrdiff_t>(start), bytes->end());
  return file;
}

std::string VariableFileBytes(const VariableFile& file, VariableLayout layout) {
  std::string bytes;
  if (layout == VariableLayout::Efivarfs) {
    const uint32_t attributes = file.attributes.value_or(DefaultVariableAttributes);
    for (size_t i = 0; i < AttributeBytes; ++i) {
      bytes.push_back(static_cast<char>((attributes >> (8 * i)) & 0xFF));
    }
  }
  bytes.append(file.data.begin(), file.data.end());
  return bytes;
}

std::string LayoutDoubt(const VariableFile& file, VariableLayout layout, std::string_view subject,
                        std::string_view layoutFlag) {
  const std::string size = std::to_string(SetupVariableSize);
  const std::string readIt = std::string(layoutFlag) + " " + Other(layout) + " reads that layout";
  if (layout == VariableLayout::Raw) {
    if (file.data.size() != SetupVariableSize + AttributeBytes) {
      return {};
    }
    return std::string(subject) + " is 4 bytes over " + size + ": a copy from efivarfs? " + readIt;
  }
  // A raw copy read as efivarfs: its first data bytes (zeros, most often) taken for the
  // attributes, and the data 4 bytes short.
  std::string why;
  if (file.attributes && !PlausibleAttributes(*file.attributes)) {
    why = "attributes " + Hex8(*file.attributes) + ", which no variable has";
  }
  if (file.data.size() + AttributeBytes == SetupVariableSize) {
    why += (why.empty() ? "" : ", and ") + std::to_string(file.data.size()) +
           " bytes, 4 short of " + size;
  }
  if (why.empty()) {
    return {};
  }
  return std::string(subject) + " read as efivarfs has " + why + ": a raw copy? " + readIt;
}

} // namespace sim::files
