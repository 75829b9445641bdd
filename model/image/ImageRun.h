// A built image run on the board under CPU emulation: the second way to run a boot, beside the
// hosted driver. The image's port and memory accesses below 4 GiB reach the board's machine at
// their own width, in their order; its CPU operations reach it as the hosted seam reports them;
// its service calls reach the model firmware through the guest tables' traps.
#pragma once

#include "model/board/Boot.h"
#include "model/image/PeImage.h"

#include <string>

namespace sim::image {

// False in a build without the emulator (Debian's libunicorn-dev); an image run then stops at
// once, saying so.
bool EmulatorAvailable();
extern const char* const EmulatorMissing;

// The status of a run that ended before the image returned (EFI_ABORTED).
constexpr EFI_STATUS StoppedStatus = EfiErrorBit | 21;

struct ImageRunOptions {
  // Wall-clock time the image may run before its run is ended as hung. A timed boot takes well
  // under a second, a faulted one a few.
  unsigned runLimitMs = 60000;
};

class ImageEntry : public BootEntry {
public:
  // `image` must be laid out at ImageBase (GuestLayout.h); it must outlive the entry.
  explicit ImageEntry(const LoadedImage& image, ImageRunOptions options = {});
  EFI_STATUS Run(Machine& machine, Firmware& firmware, ModelFaults& faults,
                 std::string& stopped) override;

private:
  const LoadedImage& image_;
  ImageRunOptions options_;
};

} // namespace sim::image
