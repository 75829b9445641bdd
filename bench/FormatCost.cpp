// The cost of one register line, for information: the driver's formatter beside glibc snprintf,
// for callgrind. Every line of the Bx table is formatted by each in turn, each pass between a
// zero and a dump of callgrind's counters, so one run gives both instruction counts. Outside
// callgrind the requests do nothing and the program only checks that the two agree.
//
//   korrin-bench-format [ROUNDS]     prints: lines ROUNDS*LINES, then one name per pass
#include "src/Driver/PwrPerfTables.h"
#include "src/Library/Base/FormatString.h"
#include "src/Library/Base/FormatText.h"

#include <valgrind/callgrind.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr size_t LineBufferSize = 256; // debug print's buffer

// The driver's register line, and the same line in printf's dialect (%x prints upper case).
constexpr char RegisterLine[] =
    "Output PwrPerf Register: PortID: 0x%x, Offset:0x%x, Field[%2d:%2d], Value:%8x. "
    "Result:%8x\n";
constexpr char PrintfRegisterLine[] =
    "Output PwrPerf Register: PortID: 0x%X, Offset:0x%X, Field[%2d:%2d], Value:%8X. "
    "Result:%8X\n";

using Line = std::array<char, LineBufferSize>;

// The line-end rules of debug print, over text snprintf already formatted, a character at a
// time as a C programmer would write it: a LF becomes CR LF and takes a CR right after it along;
// a CR LF stays one CR LF; a lone CR stays. At most Size - 1 characters, zero-terminated.
size_t CrLfByCharacter(const char* In, char* Out, size_t Size) {
  const size_t Room = Size - 1;
  size_t Length = 0;
  for (; *In != '\0' && Length < Room; In++) {
    const bool Lone = *In == '\n';
    if (Lone || (*In == '\r' && In[1] == '\n')) {
      Out[Length++] = '\r';
      if (Length < Room) {
        Out[Length++] = '\n';
      }
      In += Lone ? In[1] == '\r' : 1;
    } else {
      Out[Length++] = *In;
    }
  }
  Out[Length] = '\0';
  return Length;
}

// The peer's pass follows the driver's rules: checked against the formatter itself on text full
// of line ends, at every buffer size.
bool SameLineEnds() {
  const char* const Texts[] = {"a\r\nb", "\n\r",     "\r\n\r",      "\r\r\n",
                               "x\r",    "\n\n\r\r", "\r\ra\n\rb\n"};
  for (const char* Text : Texts) {
    for (size_t Size = 1; Size < 16; Size++) {
      char Expected[16] = {};
      char Actual[16] = {};
      const size_t Length = FormatText(Expected, Size, Text, nullptr, 0);
      if (CrLfByCharacter(Text, Actual, Size) != Length ||
          std::memcmp(Expected, Actual, sizeof(Actual)) != 0) {
        return false;
      }
    }
  }
  return true;
}

// The register line checked as debug print checks it.
constexpr FormatString<uint32_t, uint32_t, int32_t, int32_t, uint32_t, uint32_t>
    CheckedRegisterLine = RegisterLine;

// What debug print does with a register line: build the argument list, format.
size_t KorrinLine(const PwrPerfRegisterEntry& Record, Line& Out) {
  const FormatArg Args[] = {
      MakeFormatArg(uint32_t{Record.Port}),   MakeFormatArg(uint32_t{Record.Offset}),
      MakeFormatArg(int32_t{Record.HighBit}), MakeFormatArg(int32_t{Record.LowBit}),
      MakeFormatArg(uint32_t{Record.Value}),  MakeFormatArg(uint32_t{Record.Value}),
  };
  return FormatText(Out.data(), Out.size(), CheckedRegisterLine.Text, Args,
                    sizeof(Args) / sizeof(Args[0]));
}

size_t SnprintfLine(const PwrPerfRegisterEntry& Record, Line& Out) {
  char Formatted[LineBufferSize];
  const int Length = snprintf(Formatted, sizeof(Formatted), PrintfRegisterLine,
                              unsigned{Record.Port}, unsigned{Record.Offset}, int{Record.HighBit},
                              int{Record.LowBit}, unsigned{Record.Value}, unsigned{Record.Value});
  if (Length < 0) {
    std::abort();
  }
  return CrLfByCharacter(Formatted, Out.data(), Out.size());
}

struct Peer {
  const char* Name;
  size_t (*FormatLine)(const PwrPerfRegisterEntry&, Line&);
};

const Peer Peers[] = {
    {"korrin", &KorrinLine},
    {"snprintf", &SnprintfLine},
};

// Every line of every round is kept, so no pass can be optimised away, and compared afterwards.
// The lines are allocated before the counted pass.
size_t RunPeer(const Peer& P, unsigned Rounds, std::vector<Line>& Out) {
  size_t Total = 0;
  for (unsigned Round = 0; Round < Rounds; Round++) {
    for (uint32_t Index = 0; Index < PwrPerfTableBxCount; Index++) {
      Total += P.FormatLine(PwrPerfTableBx[Index], Out[Round * PwrPerfTableBxCount + Index]);
    }
  }
  return Total;
}

} // namespace

int main(int argc, char** argv) {
  const unsigned Rounds = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 0)) : 4;
  if (Rounds == 0) {
    std::fprintf(stderr, "korrin-bench-format: ROUNDS must be a positive number\n");
    return 2;
  }
  if (!SameLineEnds()) {
    std::fprintf(stderr, "korrin-bench-format: snprintf's CR LF pass breaks the driver's rules\n");
    return 1;
  }
  const size_t LineCount = size_t{Rounds} * PwrPerfTableBxCount;
  std::vector<std::vector<Line>> Results(std::size(Peers), std::vector<Line>(LineCount));
  std::vector<size_t> Totals;
  // One uncounted pass each first: lazy symbol binding and first-touch costs stay out.
  for (size_t Index = 0; Index < std::size(Peers); Index++) {
    RunPeer(Peers[Index], 1, Results[Index]);
  }
  for (size_t Index = 0; Index < std::size(Peers); Index++) {
    CALLGRIND_ZERO_STATS;
    Totals.push_back(RunPeer(Peers[Index], Rounds, Results[Index]));
    CALLGRIND_DUMP_STATS_AT(Peers[Index].Name);
  }
  for (size_t Index = 1; Index < std::size(Peers); Index++) {
    if (Results[Index] != Results[0] || Totals[Index] != Totals[0]) {
      std::fprintf(stderr, "korrin-bench-format: %s and %s disagree\n", Peers[Index].Name,
                   Peers[0].Name);
      return 1;
    }
  }
  std::printf("lines %zu\n", LineCount);
  for (const Peer& P : Peers) {
    std::printf("%s\n", P.Name);
  }
  return 0;
}
