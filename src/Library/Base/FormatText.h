// The runtime formatter behind debug print and assertions.
#pragma once

#include "src/Library/Base/FormatArg.h"
#include "src/Library/Base/FormatPlan.h"

// Formats into Buffer, at most BufferSize - 1 characters and always zero-terminated (when
// BufferSize is non-zero); returns the length without the terminating zero.
size_t FormatText(char* Buffer, size_t BufferSize, const char* Format, const FormatArg* Args,
                  size_t ArgCount);

// The same for a checked format (FormatString's Text and Plan): its directives are known to
// match the ArgCount arguments, so nothing is parsed or checked again.
size_t FormatPlanned(char* Buffer, size_t BufferSize, const char* Format,
                     const FormatPlanPiece* Plan, const FormatArg* Args, size_t ArgCount);
