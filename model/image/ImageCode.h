// The image's code as a decoder library (Capstone) reads it, once per image: every instruction
// of its executable sections, their basic blocks, and the CPU operations the emulator has no hook
// for (the interrupt flag's instructions and the pause hint), which the emulator hooks by address.
// The sections are decoded from their start, instruction after instruction, as a disassembler
// lists them; a freestanding image keeps no data there.
#pragma once

#include "model/image/PeImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim::image {

enum class CpuOp { Cli, Sti, Pushf, Popf, Pause };

// The name the trace gives an operation, as the hosted seam reports it.
const char* CpuOpName(CpuOp op);

struct CpuSite {
  uint64_t address; // where the instruction sits once loaded
  CpuOp op;
};

// Straight-line code entered only at its first byte: it starts at a branch target, at the
// instruction after a control transfer (a jump, call, return or trap) or at a section's start.
// The breakpoint fill between functions is no block.
struct CodeBlock {
  uint32_t rva;
  uint32_t size;
};

class ImageCode {
public:
  explicit ImageCode(const LoadedImage& image);

  // Image offsets of every instruction, in order.
  const std::vector<uint32_t>& Instructions() const { return instructions_; }
  const std::vector<CodeBlock>& Blocks() const { return blocks_; }
  const std::vector<CpuSite>& Sites() const { return sites_; }
  // The index of the block holding `rva`, or Blocks().size() outside every block.
  size_t BlockAt(uint32_t rva) const;

private:
  std::vector<uint32_t> instructions_;
  std::vector<CodeBlock> blocks_;
  std::vector<CpuSite> sites_;
};

// The instruction at `address` of the loaded image as a disassembler writes it ("mov dword ptr
// [rax], 1"), or empty where none decodes.
std::string DescribeInstruction(const LoadedImage& image, uint64_t address);

} // namespace sim::image
