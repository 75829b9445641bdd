// The character-at-a-time formatter, kept as a reference for FormatText (same contract).
#pragma once

#include "src/Library/Base/FormatArg.h"

size_t CharByCharFormatText(char* Buffer, size_t BufferSize, const char* Format,
                            const FormatArg* Args, size_t ArgCount);
