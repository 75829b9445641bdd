// Which silicon stepping the driver runs on, from the LPC bridge's revision ID.
#pragma once

#include <stdint.h>

constexpr int32_t SocSteppingA0 = 0;
constexpr int32_t SocSteppingA1 = 1;
// Any revision ID outside the known ranges. Code 7 is never produced.
constexpr int32_t SocSteppingUnknown = 8;

// The stepping code a revision ID means; the tools ask it too, to tell what a board will get.
int32_t SocSteppingOf(uint8_t RevisionId);

// One 8-bit memory-mapped read of the revision ID; returns its stepping code.
int32_t GetSocStepping();
