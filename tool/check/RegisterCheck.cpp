/*
 * Works out which bits of each table record survive the writing of the whole table, then compares
 * just those bits with the dumped registers. CheckRegisters settles the table first, forced or by
 * scoring both with Holds, then walks its records. Findings go through Counter, which tallies them
 * in the totals and the run's summary before passing them to the sink. RunDone follows the last
 * finding; when neither table has a register in the dump, the sink is not called at all.
 */
#include "tool/check/RegisterCheck.h"

#include <algorithm>

namespace sim::check {

namespace {

using tables::GetTable;
using tables::Record;
using tables::TableId;

// For each record, the bits of its field no later record of the same register writes again.
std::vector<uint32_t> LastWrittenBits(std::span<const Record> records) {
  std::vector<uint32_t> bits(records.size(), 0);
  for (size_t r = 0; r < records.size(); ++r) {
    uint32_t mask = tables::FieldMask(records[r]);
    // A mask of bits 7 to 4 whose bits 5 and 4 a later record rewrites shrinks from 0xF0 to 0xC0;
    // at 0 nothing is left to lose.
    for (size_t later = r + 1; later < records.size() && mask != 0; ++later) {
      if (tables::SameRegister(records[r], records[later])) {
        mask &= ~tables::FieldMask(records[later]);
      }
    }
    bits[r] = mask;
  }
  return bits;
}

const DumpedRegister* Find(const std::vector<DumpedRegister>& dump, const Record& record) {
  // If the dump repeats a register, its first line counts.
  for (const DumpedRegister& reg : dump) {
    if (reg.port == record.Port && reg.offset == record.Offset) {
      return &reg;
    }
  }
  return nullptr;
}

struct Held {
  size_t seen = 0;
  size_t applied = 0;
};

// How many records of the table the dump holds, and holds as written.
Held Holds(const std::vector<DumpedRegister>& dump, TableId id) {
  const auto records = GetTable(id).records;
  const std::vector<uint32_t> bits = LastWrittenBits(records);
  Held held;
  for (size_t r = 0; r < records.size(); ++r) {
    const DumpedRegister* reg = Find(dump, records[r]);
    if (reg == nullptr) {
      continue;
    }
    ++held.seen;
    // Value 0x5 at LowBit 4 gives 0x50; with bits 0xC0 that leaves 0x40, so a register holding
    // 0x7F matches. A record with no surviving bits matches whenever its register is dumped.
    const uint32_t wanted = (records[r].Value << records[r].LowBit) & bits[r];
    held.applied += (reg->value & bits[r]) == wanted ? 1 : 0;
  }
  return held;
}

// Feeds the findings on to the sink with the run's summary, counting them as a log check does.
class Counter : public FindingSink {
public:
  Counter(FindingSink& sink, CheckTotals& totals) : sink_(sink), totals_(totals) {}
  void Report(const Finding& finding) override {
    Finding numbered = finding;
    numbered.run = 1;
    ++totals_.findings;
    ++totals_.byKind[FindingKindIndex(finding.kind)];
    ++summary.findings;
    ++summary.byKind[FindingKindIndex(finding.kind)];
    sink_.Report(numbered);
  }
  RunSummary summary;

private:
  FindingSink& sink_;
  CheckTotals& totals_;
};

} // namespace

CheckTotals CheckRegisters(const std::vector<DumpedRegister>& dump, uint64_t lastLine,
                           std::optional<TableId> forced, FindingSink& sink) {
  CheckTotals totals;
  totals.dump = true;
  std::optional<TableId> table = forced;
  if (!table) {
    const Held a0a1 = Holds(dump, TableId::A0A1);
    const Held bx = Holds(dump, TableId::Bx);
    if (a0a1.seen == 0 && bx.seen == 0) {
      return totals;
    }
    // Matching fields decide; registers found only break a tie between them.
    table = a0a1.applied > bx.applied || (a0a1.applied == bx.applied && a0a1.seen > bx.seen)
                ? TableId::A0A1
                : TableId::Bx;
  }
  totals.driverText = true;
  totals.runs = 1;
  totals.tables = {*table};
  const auto records = GetTable(*table).records;
  const std::vector<uint32_t> bits = LastWrittenBits(records);
  Counter counter(sink, totals);
  RunSummary& summary = counter.summary;
  summary.run = 1;
  summary.firstLine = 1;
  summary.lastLine = std::max<uint64_t>(lastLine, 1);
  summary.table = table;
  summary.source = forced ? RunSummary::Source::Option : RunSummary::Source::DumpValues;
  summary.expected = records.size();
  for (size_t r = 0; r < records.size(); ++r) {
    const Record& record = records[r];
    const DumpedRegister* reg = Find(dump, record);
    if (reg == nullptr) {
      // One finding for the register, on its first record.
      if (r == 0 || !tables::SameRegister(records[r - 1], record)) {
        // Only the record just before is compared, so a register whose records are not adjacent
        // gets a finding for each group. With no dump line to point at, the finding takes the last
        // one.
        counter.Report({FindingKind::Missing, summary.lastLine, r + 1, record, std::nullopt,
                        "the dump has no line for this register"});
      }
      continue;
    }
    ++summary.seen;
    const uint32_t wanted = (record.Value << record.LowBit) & bits[r];
    if ((reg->value & bits[r]) == wanted) {
      ++summary.applied;
      continue;
    }
    // The whole field is reported, shifted down to compare with Value, so it can include bits a
    // later record wrote.
    const uint32_t field = (reg->value & tables::FieldMask(record)) >> record.LowBit;
    counter.Report({FindingKind::Mismatch, reg->line, r + 1, record, field, ""});
  }
  totals.expected = summary.expected;
  totals.seen = summary.seen;
  totals.applied = summary.applied;
  sink.RunDone(summary);
  return totals;
}

} // namespace sim::check
