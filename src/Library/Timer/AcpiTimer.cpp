// Placeholder until the timer lands: start-up already calls the constructor first.
#include "Library/Timer/AcpiTimer.h"

EFI_STATUS PmTimerInit() {
  return EfiSuccess;
}
