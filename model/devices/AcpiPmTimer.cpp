#include "model/devices/AcpiPmTimer.h"

#include <algorithm>
#include <utility>

namespace sim {

AcpiPmTimer::AcpiPmTimer() : register_(Space::Io, TimerOffset, 4, WidthsOf({4})) {
  register_.Enable(false);
}

uint32_t AcpiPmTimer::CounterAt(uint64_t nowNs) const {
  // 128-bit product: the 64-bit one overflows after about 85 minutes of model time.
  const unsigned __int128 ticks = static_cast<unsigned __int128>(nowNs) * FrequencyHz / 1000000000u;
  // Dropping high bits before the mask is harmless, as 24 bits fit evenly into 32. From start 0,
  // five seconds make 17897725 ticks, which reads as 1120509.
  return (static_cast<uint32_t>(ticks) + start_) & CounterMask;
}

uint64_t AcpiPmTimer::Read(unsigned, uint64_t, unsigned) {
  uint32_t value = 0;
  if (scripted_) {
    if (!script_.empty()) {
      lastScripted_ = script_.front();
      script_.pop_front();
    }
    value = lastScripted_;
  } else {
    value = stuck_ ? stuckValue_ : CounterAt(NowNs());
  }
  equal_ = reads_ != 0 && value == lastReading_ ? equal_ + 1 : 0;
  mostEqual_ = std::max(mostEqual_, equal_);
  lastReading_ = value;
  ++reads_;
  return value;
}

// The counter is read-only.
void AcpiPmTimer::Write(unsigned, uint64_t, unsigned, uint64_t) {}

void AcpiPmTimer::SetStuck(bool stuck) {
  // Setting it again while stuck keeps the first frozen value.
  if (stuck && !stuck_) {
    stuckValue_ = CounterAt(NowNs());
  }
  stuck_ = stuck;
}

void AcpiPmTimer::Script(std::deque<uint32_t> values) {
  scripted_ = true;
  script_ = std::move(values);
}

// The timer is the only register of the ACPI block this model decodes.
const char* AcpiPmTimer::RegisterName(unsigned, uint64_t, unsigned, bool) const {
  return "ACPI.PM_TMR";
}

} // namespace sim
