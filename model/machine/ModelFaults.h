// Driver faults a device model saw: things real hardware would not forgive (a go while the bus is
// busy, say). The model carries on as the part would; a healthy boot records none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct ModelFault {
  std::string what;
  uint64_t count = 0;
  bool operator==(const ModelFault&) const = default;
};

class ModelFaults {
public:
  // Counts one more of `what`; the first occurrence sets its place in the list.
  void Note(const std::string& what) {
    for (ModelFault& fault : faults_) {
      if (fault.what == what) {
        ++fault.count;
        return;
      }
    }
    faults_.push_back({what, 1});
  }
  const std::vector<ModelFault>& List() const { return faults_; }

private:
  std::vector<ModelFault> faults_;
};

} // namespace sim
