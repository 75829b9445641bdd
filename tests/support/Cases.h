// Tables of cases: a case with a `name` prints as that name in failure output, and names its
// instance in test listings (pass CaseName{} to INSTANTIATE_TEST_SUITE_P).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// In the including file's unnamed namespace, beside its case types, so the printer finds it.
namespace {

template <typename Case>
requires requires(const Case& c, std::ostream& os) {
  os << c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

} // namespace

namespace support {

struct CaseName {
  template <typename Case> std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

} // namespace support
