#include "model/board/Faults.h"

#include <algorithm>

namespace sim {

bool HasFault(const Faults& faults, FaultKind kind) {
  return std::any_of(faults.begin(), faults.end(),
                     [kind](const Fault& fault) { return fault.kind == kind; });
}

} // namespace sim
