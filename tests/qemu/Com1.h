// The loader's own COM1 output, straight through the UART's ports, so that its marker lines
// land on the serial line byte for byte between the driver's text.
#pragma once

#include <stdint.h>

void Com1Write(const char* Text);
void Com1WriteHex64(uint64_t Value);
void Com1WriteDecimal(uint32_t Value);
