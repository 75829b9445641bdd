// The platform configuration variable as the driver reads it: its size and the one option byte.
// The model builds its variables and the tools read theirs from these same values.
#pragma once

#include <stdint.h>

constexpr uint64_t SetupVariableSize = 925;
constexpr uint64_t PnpSettingOffset = 818;

// The option byte's values: the table by stepping, or one table forced; any other disables.
constexpr uint8_t PnpSettingAuto = 3;
constexpr uint8_t PnpSettingA0A1 = 4;
constexpr uint8_t PnpSettingBx = 5;
