// Where things sit in the emulated machine's address space. Below 4 GiB is the bus: every access
// there reaches the board's devices, as the hosted seam's accesses do. Guest memory (the
// firmware's tables, the stack, the image) sits above it, in regions with unmapped gaps between
// them, so a stack overrun or a wild pointer stops the run instead of landing in a neighbour. The
// image is laid out away from the base its header prefers, so every relocation has to be right.
#pragma once

#include <cstdint>

namespace sim::image {

constexpr uint64_t BusSize = 0x100000000;
constexpr uint64_t FirmwareBase = 0x100000000;
constexpr uint64_t FirmwareSize = 0x10000;
constexpr uint64_t TrapBase = FirmwareBase + FirmwareSize; // code: one trap slot a service
constexpr uint64_t TrapSize = 0x1000;
constexpr uint64_t StackBase = 0x100100000;
constexpr uint64_t StackSize = 0x100000;
constexpr uint64_t ImageBase = 0x100400000;
constexpr uint64_t GuestPage = 0x1000;

constexpr uint64_t PageRound(uint64_t size) {
  return (size + GuestPage - 1) & ~(GuestPage - 1);
}

} // namespace sim::image
