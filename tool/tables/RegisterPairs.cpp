/*
 * Joins two register lists on port and offset: the left table's order is laid down first, then the
 * registers of the right table alone are inserted.
 */
#include "tool/tables/RegisterPairs.h"

#include <algorithm>

namespace sim::tables {

std::vector<RegisterPair> PairRegisters(const Table& left, const Table& right) {
  const std::vector<Register> rightRegisters = Registers(right);
  std::vector<RegisterPair> pairs;
  for (const Register& l : Registers(left)) {
    RegisterPair pair{l.port, l.offset, l, std::nullopt};
    for (const Register& r : rightRegisters) {
      if (r.port == l.port && r.offset == l.offset) {
        pair.right = r;
      }
    }
    pairs.push_back(pair);
  }
  // The place just after the last right register handled. Left A, B and right A, C, B: A sets it
  // to 1, C goes in there, giving A, C, B.
  size_t insertAt = 0;
  for (const Register& r : rightRegisters) {
    auto same = std::find_if(pairs.begin(), pairs.end(), [&](const RegisterPair& pair) {
      return pair.port == r.port && pair.offset == r.offset;
    });
    if (same != pairs.end()) {
      insertAt = static_cast<size_t>(same - pairs.begin()) + 1;
      continue;
    }
    pairs.insert(pairs.begin() + static_cast<std::ptrdiff_t>(insertAt),
                 RegisterPair{r.port, r.offset, std::nullopt, r});
    ++insertAt;
  }
  return pairs;
}

} // namespace sim::tables
