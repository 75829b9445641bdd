// The scenario list the boot test writes onto the ESP: one scenario per line,
//   NAME SETUP_SIZE SETUP_PNP RECOVERY_SIZE RECOVERY_PNP
// in decimal, a size of 0 meaning the variable is deleted; '#' starts a comment.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t ScenarioNameCapacity = 32;
constexpr uint32_t ScenarioVariableCapacity = 4096;
constexpr size_t ScenarioCapacity = 32;

struct Scenario {
  char Name[ScenarioNameCapacity];
  uint32_t SetupSize;
  uint32_t SetupPnp;
  uint32_t RecoverySize;
  uint32_t RecoveryPnp;
};

// Fills Scenarios and returns how many; false for a malformed line or too many of them.
bool ParseScenarios(const char* Text, size_t Length, Scenario* Scenarios, size_t* Count);
