// The cost of one register line, formatter against peers, for callgrind: every line of the Bx
// table formatted by each peer in turn, each pass between a zero and a dump of callgrind's
// counters, so one run gives every peer's instruction count. Outside callgrind the requests do
// nothing and the program only checks that the peers agree.
//
//   korrin-bench-format [ROUNDS]     prints: lines ROUNDS*LINES, then one name per pass
#include "Driver/PwrPerfTables.h"
#include "Library/Base/FormatText.h"
#include "reference/CharByCharFormatText.h"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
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

// The same line-end rules as debug print, over text that is already formatted: LF, CR LF and
// LF CR each become one CR LF, a lone CR stays; at most Size - 1 characters, zero-terminated.
size_t CrLfPass(const char* In, size_t InLength, char* Out, size_t Size) {
  size_t Length = 0;
  auto Store = [&](char Character) {
    if (Length + 1 < Size) {
      Out[Length++] = Character;
    }
  };
  for (size_t Index = 0; Index < InLength; Index++) {
    const char Character = In[Index];
    if (Character == '\n' || (Character == '\r' && Index + 1 < InLength && In[Index + 1] == '\n')) {
      Store('\r');
      Store('\n');
      const char Pair = Character == '\n' ? '\r' : '\n';
      if (Index + 1 < InLength && In[Index + 1] == Pair) {
        Index++;
      }
    } else {
      Store(Character);
    }
  }
  Out[Length] = '\0';
  return Length;
}

using Formatter = size_t (*)(char*, size_t, const char*, const FormatArg*, size_t);

// What debug print does with a register line: build the argument list, format.
template <Formatter Format> size_t KorrinLine(const PwrPerfRegisterEntry& Record, Line& Out) {
  const FormatArg Args[] = {
      MakeFormatArg(uint32_t{Record.Port}),   MakeFormatArg(uint32_t{Record.Offset}),
      MakeFormatArg(int32_t{Record.HighBit}), MakeFormatArg(int32_t{Record.LowBit}),
      MakeFormatArg(uint32_t{Record.Value}),  MakeFormatArg(uint32_t{Record.Value}),
  };
  return Format(Out.data(), Out.size(), RegisterLine, Args, sizeof(Args) / sizeof(Args[0]));
}

size_t SnprintfLine(const PwrPerfRegisterEntry& Record, Line& Out) {
  char Formatted[LineBufferSize];
  const int Length = snprintf(Formatted, sizeof(Formatted), PrintfRegisterLine,
                              unsigned{Record.Port}, unsigned{Record.Offset}, int{Record.HighBit},
                              int{Record.LowBit}, unsigned{Record.Value}, unsigned{Record.Value});
  const size_t Used = Length < 0 ? 0 : std::min(static_cast<size_t>(Length), sizeof(Formatted) - 1);
  return CrLfPass(Formatted, Used, Out.data(), Out.size());
}

struct Peer {
  const char* Name;
  size_t (*FormatLine)(const PwrPerfRegisterEntry&, Line&);
};

const Peer Peers[] = {
    {"korrin", &KorrinLine<&FormatText>},
    {"snprintf", &SnprintfLine},
    {"char-by-char", &KorrinLine<&CharByCharFormatText>},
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
