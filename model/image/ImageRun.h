// A built image run on the board under CPU emulation: the second way to run a boot, beside the
// hosted driver. The image's port and memory accesses below 4 GiB reach the board's machine at
// their own width, in their order; its CPU operations reach it as the hosted seam reports them;
// its service calls reach the model firmware through the guest tables' traps. Its sections are
// mapped as protecting firmware maps them: a write into code or read-only data, or code run
// outside code, stops the run with a model fault.
#pragma once

#include "model/board/Boot.h"
#include "model/image/BlockCoverage.h"
#include "model/image/PeImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim::image {

// False in a build without the emulator (Debian's libunicorn-dev) or the decoder
// (libcapstone-dev); an image run then stops at once, saying so.
bool EmulatorAvailable();
extern const char* const EmulatorMissing;

// The status of a run that ended before the image returned (EFI_ABORTED).
constexpr EFI_STATUS StoppedStatus = EfiErrorBit | 21;

// Guest blocks (straight runs of instructions, as the emulator enters them) a run may take before
// it is ended as hung. Counted, not timed, so a loaded machine ends a run where an idle one does.
// The slowest boot the suite runs (5 ms debug-port transactions) takes about 1.2 billion, a
// default boot 0.4 million.
constexpr uint64_t DefaultRunLimit = 4'000'000'000;

struct ImageRunOptions {
  uint64_t runLimit = DefaultRunLimit;
  // When set, the run marks there the blocks it executes.
  BlockCoverage* coverage = nullptr;
};

class ImageEntry : public BootEntry {
public:
  // `image` must be laid out at ImageBase (GuestLayout.h); it must outlive the entry.
  explicit ImageEntry(const LoadedImage& image, ImageRunOptions options = {});
  EFI_STATUS Run(Machine& machine, Firmware& firmware, ModelFaults& faults,
                 std::string& stopped) override;
  // The guest blocks the last run entered.
  uint64_t GuestBlocks() const { return blocks_; }

private:
  const LoadedImage& image_;
  ImageRunOptions options_;
  uint64_t blocks_ = 0;
};

} // namespace sim::image
