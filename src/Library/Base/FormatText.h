// The runtime formatter behind debug print and assertions.
#pragma once

#include "Library/Base/FormatArg.h"

// Formats into Buffer, at most BufferSize - 1 characters and always zero-terminated (when
// BufferSize is non-zero); returns the length without the terminating zero.
size_t FormatText(char* Buffer, size_t BufferSize, const char* Format, const FormatArg* Args,
                  size_t ArgCount);

// The same where the format's length is known (a checked format's is): Format[FormatLength] is
// its terminating zero. Plain text is then scanned and copied a word at a time.
size_t FormatTextOfLength(char* Buffer, size_t BufferSize, const char* Format, size_t FormatLength,
                          const FormatArg* Args, size_t ArgCount);
