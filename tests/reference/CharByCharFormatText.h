// An earlier character-at-a-time formatter, kept as a reference for FormatText: the same
// contract, except that a zero-padded string's leading '-' goes before its zeros here, as a
// number's sign does (FormatText keeps it as text), so the comparisons pass no such string.
#pragma once

#include "src/Library/Base/FormatArg.h"

size_t CharByCharFormatText(char* Buffer, size_t BufferSize, const char* Format,
                            const FormatArg* Args, size_t ArgCount);
