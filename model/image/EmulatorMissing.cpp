// The image backend in a build without the emulator.
#include "model/image/ImageRun.h"

namespace sim::image {

const char* const EmulatorMissing =
    "this build has no CPU emulator: install Debian's libunicorn-dev and libcapstone-dev, then "
    "configure and build again";

bool EmulatorAvailable() {
  return false;
}

ImageEntry::ImageEntry(const LoadedImage& image, ImageRunOptions options)
    : image_(image), options_(options) {}

// Ends before any image code runs: the machine, firmware and faults stay untouched, and `stopped`
// carries the reason.
EFI_STATUS ImageEntry::Run(Machine&, Firmware&, ModelFaults&, std::string& stopped) {
  // Reading both fields here keeps compilers from warning about unused private members.
  static_cast<void>(image_);
  static_cast<void>(options_);
  stopped = EmulatorMissing;
  return StoppedStatus;
}

} // namespace sim::image
