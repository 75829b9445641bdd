#include "Driver/SocStepping.h"
#include "Machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kRevisionIdAddress = 0xE00F8008;

// The LPC bridge's revision ID byte in memory-mapped configuration space, and nothing else.
class RevisionId : public sim::Device {
public:
  explicit RevisionId(uint8_t id) : id_(id) {}
  bool Decodes(sim::Space space, uint64_t address, unsigned width) const override {
    return space == sim::Space::Memory && address == kRevisionIdAddress && width == 1;
  }
  uint64_t Read(sim::Space, uint64_t, unsigned) override { return id_; }
  void Write(sim::Space, uint64_t, unsigned, uint64_t) override {}

private:
  uint8_t id_;
};

struct SteppingCase {
  uint8_t revisionId;
  int32_t stepping;
};

const SteppingCase kSteppingCases[] = {
    {0x00, 8}, {0x01, 0}, {0x02, 0}, {0x03, 1}, {0x04, 1}, {0x05, 2}, {0x06, 2},
    {0x07, 3}, {0x08, 3}, {0x09, 4}, {0x0A, 4}, {0x0B, 5}, {0x0C, 5}, {0x0D, 6},
    {0x0E, 6}, {0x0F, 8}, {0x10, 8}, {0x7F, 8}, {0x80, 8}, {0xFF, 8},
};

class SocStepping : public testing::TestWithParam<SteppingCase> {};

TEST_P(SocStepping, OneByteReadOfTheRevisionIdGivesTheCode) {
  const SteppingCase& c = GetParam();
  sim::Machine machine;
  RevisionId lpc(c.revisionId);
  machine.Attach(lpc);
  machine.SetTracing(true);

  EXPECT_EQ(GetSocStepping(), c.stepping);

  char expected[40];
  std::snprintf(expected, sizeof expected, "mem r8 0xE00F8008 0x%02X", c.revisionId);
  ASSERT_EQ(machine.Trace().size(), 1u);
  EXPECT_EQ(sim::FormatAccess(machine.Trace()[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(RevisionIds, SocStepping, testing::ValuesIn(kSteppingCases),
                         [](const auto& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Rev%02X", info.param.revisionId);
                           return std::string(name);
                         });

} // namespace
