// The formatter behind debug print and assertions: it only fills a buffer.
#pragma once

#include "src/Library/Base/FormatArg.h"

// Formats into Buffer, at most BufferSize - 1 characters and always zero-terminated (when
// BufferSize is non-zero); returns the length without the terminating zero. Each directive takes
// the next argument when it is of the kind the directive prints; otherwise the directive itself
// is printed and no argument is read.
size_t FormatText(char* Buffer, size_t BufferSize, const char* Format, const FormatArg* Args,
                  size_t ArgCount);
