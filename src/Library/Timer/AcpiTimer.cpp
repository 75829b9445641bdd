// Busy-wait delay on the ACPI power-management timer, and the constructor that makes sure the
// LPC bridge decodes the timer's I/O block.
#include "src/Library/Timer/AcpiTimer.h"

#include "src/Include/Hardware.h"
#include "src/Library/Base/BaseMath.h"
#include "src/Library/Base/RegisterAccess.h"
#include "src/Library/Timer/AcpiTimerRegisters.h"

using namespace AcpiTimer;

namespace {

// Set once a wait saw the counter stand still: later delays return at once, so a dead timer
// costs one bound per boot rather than one per delay.
bool mPmTimerStopped = false;

// One pass: ends at the first reading past Target. False when the counter stopped instead.
[[nodiscard]] bool WaitPass(uint32_t Length) {
  const uint32_t Target = PmTimerRead() + Length;
  uint32_t Previous = PmTimerRead();
  uint32_t SameReadings = 0;
  while (((Target - Previous) & PassEndBit) == 0) {
    HwCpuPause();
    const uint32_t Value = PmTimerRead();
    if (((Value ^ Previous) & CounterMask) != 0) {
      SameReadings = 0;
    } else if (++SameReadings >= StoppedReadBound) {
      return false;
    }
    Previous = Value;
  }
  return true;
}

} // namespace

EFI_STATUS PmTimerInit() {
  mPmTimerStopped = false;
  // The enable bit sits in the low byte; one byte read is all the check needs.
  const uint8_t AcpiBaseLow = MmioRead8(AcpiBaseAddress);
  if (AcpiBase::DecodeEnable::IsSet(AcpiBaseLow)) {
    return EfiSuccess;
  }
  MmioWrite16(AcpiBaseAddress,
              static_cast<uint16_t>((Settings::AcpiIoBase & AcpiBase::IoBase::Mask) |
                                    AcpiBase::DecodeEnable::Constant<1>()));
  return EfiSuccess;
}

uint32_t PmTimerRead() {
  return IoRead32(TimerPort);
}

void PmTimerWaitTicks(uint32_t Ticks) {
  if (mPmTimerStopped) {
    return;
  }
  bool Running = WaitPass(Ticks & PassLowMask);
  for (uint32_t Pass = Ticks >> PassCountShift; Running && Pass != 0; --Pass) {
    Running = WaitPass(MaxPassTicks);
  }
  mPmTimerStopped = !Running;
}

uint64_t PmTimerDelayUs(uint64_t MicroSeconds) {
  const uint64_t Ticks =
      DivU64x32(MulU64x32(MicroSeconds, TimerFrequencyHz), MicroSecondsPerSecond);
  PmTimerWaitTicks(static_cast<uint32_t>(Ticks));
  return MicroSeconds;
}
