// The three standard streams, made safe before the tool opens any file: one that starts closed
// (`>&-`, `2>&-`) would otherwise be the descriptor the first file opened gets, and the text
// meant for it would land in that file.
#pragma once

namespace sim::files {

// Opens /dev/null on each of standard input, output and error that is closed (read-only for
// input, write-only for the others). From main, first thing.
void OpenClosedStandardStreams();

} // namespace sim::files
