// Which silicon stepping the driver runs on, from the LPC bridge's revision ID.
#pragma once

#include <stdint.h>

constexpr int32_t SocSteppingA0 = 0;
constexpr int32_t SocSteppingA1 = 1;
// Any revision ID outside the known ranges. Code 7 is never produced.
constexpr int32_t SocSteppingUnknown = 8;

// A0 and A1 silicon take the A0/A1 table; every other code, negative ones included, the Bx table.
constexpr bool SocSteppingTakesA0A1Table(int32_t Stepping) {
  return Stepping == SocSteppingA0 || Stepping == SocSteppingA1;
}

// The stepping code a revision ID means; the tools ask it too, to tell what a board will get.
int32_t SocSteppingOf(uint8_t RevisionId);

// One 8-bit memory-mapped read of the revision ID; returns its stepping code.
int32_t GetSocStepping();
