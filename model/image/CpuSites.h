// The image's CPU operations the emulator has no hook for (the interrupt flag's instructions and
// the pause hint), found once by decoding its code: a linear walk of instruction lengths, which
// the padding between functions brings back in step.
#pragma once

#include "model/image/PeImage.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sim::image {

enum class CpuOp { Cli, Sti, Pushf, Popf, Pause };

// The name the trace gives an operation, as the hosted seam reports it.
const char* CpuOpName(CpuOp op);

struct CpuSite {
  uint64_t address; // where the instruction sits once loaded
  CpuOp op;
};

// The length of the x86-64 instruction at `code`, `size` bytes available; none for an encoding
// this decoder does not know (VEX and other extensions a freestanding -Oz build never emits).
std::optional<unsigned> InstructionLength(const uint8_t* code, size_t size);

// Every site in the image's code sections.
std::vector<CpuSite> FindCpuSites(const LoadedImage& image);

} // namespace sim::image
