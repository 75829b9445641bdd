/*
 * Turns the scenario list into an array of entries. One cursor moves forward through the text and
 * is shared by all the helpers, each taking up where the last one stopped. Blank lines and lines
 * starting with '#' are skipped, and the first malformed line ends the parse with false.
 */
#include "tests/qemu/Scenarios.h"

namespace {

struct Cursor {
  const char* Text;
  size_t Length;
  size_t Position;

  // Has to be false before Peek, which does not check the bounds itself.
  bool AtEnd() const { return Position >= Length; }
  char Peek() const { return Text[Position]; }
};

bool IsBlank(char Character) {
  // Counting the carriage return as a blank lets lines end in CR LF.
  return Character == ' ' || Character == '\t' || Character == '\r';
}

void SkipBlanks(Cursor& At) {
  while (!At.AtEnd() && IsBlank(At.Peek())) {
    ++At.Position;
  }
}

void SkipLine(Cursor& At) {
  while (!At.AtEnd() && At.Peek() != '\n') {
    ++At.Position;
  }
  if (!At.AtEnd()) {
    ++At.Position;
  }
}

bool ReadName(Cursor& At, char* Name) {
  size_t Used = 0;
  while (!At.AtEnd() && !IsBlank(At.Peek()) && At.Peek() != '\n') {
    // Leaves room for the terminating zero, so a name has at most 31 characters.
    if (Used + 1 >= ScenarioNameCapacity) {
      return false;
    }
    Name[Used++] = At.Peek();
    ++At.Position;
  }
  Name[Used] = '\0';
  return Used > 0;
}

bool ReadNumber(Cursor& At, uint32_t Limit, uint32_t* Value) {
  SkipBlanks(At);
  uint32_t Result = 0;
  size_t Digits = 0;
  while (!At.AtEnd() && At.Peek() >= '0' && At.Peek() <= '9') {
    Result = Result * 10 + static_cast<uint32_t>(At.Peek() - '0');
    // Checked after every digit, so Result cannot overflow: with a limit of 4096, "4097" fails at
    // its last digit.
    if (Result > Limit) {
      return false;
    }
    ++Digits;
    ++At.Position;
  }
  *Value = Result;
  return Digits > 0;
}

bool ReadScenario(Cursor& At, Scenario& Entry) {
  return ReadName(At, Entry.Name) && ReadNumber(At, ScenarioVariableCapacity, &Entry.SetupSize) &&
         ReadNumber(At, 0xFF, &Entry.SetupPnp) &&
         ReadNumber(At, ScenarioVariableCapacity, &Entry.RecoverySize) &&
         ReadNumber(At, 0xFF, &Entry.RecoveryPnp);
}

} // namespace

bool ParseScenarios(const char* Text, size_t Length, Scenario* Scenarios, size_t* Count) {
  Cursor At{Text, Length, 0};
  *Count = 0;
  while (!At.AtEnd()) {
    SkipBlanks(At);
    if (At.AtEnd()) {
      break;
    }
    if (At.Peek() == '\n' || At.Peek() == '#') {
      SkipLine(At);
      continue;
    }
    // The count is tested first, so a line beyond the capacity is never written past the array.
    if (*Count == ScenarioCapacity || !ReadScenario(At, Scenarios[*Count])) {
      return false;
    }
    ++*Count;
    SkipBlanks(At);
    // Refuses anything after the fifth field, such as a sixth number.
    if (!At.AtEnd() && At.Peek() != '\n') {
      return false;
    }
    SkipLine(At);
  }
  return true;
}
