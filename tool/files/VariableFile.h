// A configuration variable's file, in either layout: raw (the data as it is) or as Linux's
// efivarfs shows a variable (a 4-byte little-endian attributes word, then the data). Read and
// written here for every command (the boot's --setup and --recovery, variable, firmware vars,
// qemu), and judged here: a file whose layout or size looks wrong for the driver's variable is
// said so in one way wherever it is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::files {

enum class VariableLayout { Raw, Efivarfs };

// The layouts' names as the flags spell them.
constexpr const char* VariableLayoutNames[] = {"raw", "efivarfs"};
std::optional<VariableLayout> ParseVariableLayout(std::string_view name);
const char* VariableLayoutName(VariableLayout layout);

// The attributes an efivarfs file takes when none are given: non-volatile, boot-service and
// runtime access, what the configuration variable has on the machines we know.
constexpr uint32_t DefaultVariableAttributes = 0x07;
// The largest variable data a file may hold: the model keeps its variables in memory.
constexpr size_t VariableDataMax = 0x100000;

struct VariableFile {
  std::vector<uint8_t> data;
  std::optional<uint32_t> attributes; // an efivarfs file's own
};

// The file at `path` (`-`: standard input) read in `layout`; none with `error` naming the file.
std::optional<VariableFile> ReadVariableFile(const std::string& path, VariableLayout layout,
                                             std::string& error);

// The file's bytes in `layout`; efivarfs puts the attributes first (the default when none).
std::string VariableFileBytes(const VariableFile& file, VariableLayout layout);

// Why `file`, read in `layout`, looks like a copy in the other layout, or empty: a raw file 4
// bytes over the driver's variable, an efivarfs one whose attribute word no variable has or
// whose data is 4 bytes short. `subject` starts the sentence ("Setup"); `layoutFlag` is the flag
// that reads the other layout ("--setup-layout").
std::string LayoutDoubt(const VariableFile& file, VariableLayout layout, std::string_view subject,
                        std::string_view layoutFlag);

} // namespace sim::files
