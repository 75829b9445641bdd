#include "tool/tables/TableDiff.h"

#include "tool/tables/RegisterPairs.h"

#include <vector>

namespace sim::tables {

namespace {

// No position in a record list can reach this value, so it can mark a record without a partner.
constexpr size_t Unmatched = SIZE_MAX;

// The records (table indices) of a register, or none when the table lacks it.
std::vector<size_t> RecordsOf(const std::optional<Register>& reg) {
  std::vector<size_t> records;
  for (size_t i = 0; reg && i < reg->count; ++i) {
    records.push_back(reg->first + i);
  }
  return records;
}

// The braces follow DiffEntry's member order; record numbers start empty and values at 0 for the
// caller to fill in.
DiffEntry Entry(DiffKind kind, const Record& record) {
  return {kind, record.Port, record.Offset, record.HighBit, record.LowBit, {}, {}, 0, 0, false};
}

class RegisterDiff {
public:
  RegisterDiff(const Table& left, const Table& right, const RegisterPair& pair,
               std::vector<DiffEntry>& out)
      : left_(left), right_(right), l_(RecordsOf(pair.left)), r_(RecordsOf(pair.right)),
        lMatch_(l_.size(), Unmatched), rMatch_(r_.size(), Unmatched), out_(out),
        registerOnly_(!pair.left || !pair.right) {
    MatchFields();
  }

  // Walks both record lists together: a record of one side alone is reported where it stands,
  // a matched pair once, at its left record.
  void Emit() {
    std::vector<bool> rDone(r_.size(), false);
    size_t i = 0;
    size_t j = 0;
    // Left a, b against right b, c: a is reported as left only, b as a pair, which marks the right
    // b done, then j steps over it and c is reported as right only.
    while (i < l_.size() || j < r_.size()) {
      if (j < r_.size() && rDone[j]) {
        ++j;
      } else if (i < l_.size() && lMatch_[i] == Unmatched) {
        EmitOnly(DiffKind::OnlyLeft, l_[i++]);
      } else if (j < r_.size() && rMatch_[j] == Unmatched) {
        EmitOnly(DiffKind::OnlyRight, r_[j++]);
      } else if (i < l_.size()) {
        const size_t partner = lMatch_[i];
        rDone[partner] = true;
        EmitPair(l_[i++], r_[partner]);
      } else {
        ++j;
      }
    }
  }

private:
  // Each left record takes the first right record of the same field not yet taken, so repeated
  // records pair off in order.
  void MatchFields() {
    for (size_t i = 0; i < l_.size(); ++i) {
      for (size_t j = 0; j < r_.size(); ++j) {
        if (rMatch_[j] == Unmatched && SameField(left_.records[l_[i]], right_.records[r_[j]])) {
          lMatch_[i] = j;
          rMatch_[j] = i;
          break;
        }
      }
    }
  }

  void EmitOnly(DiffKind kind, size_t index) {
    const bool isLeft = kind == DiffKind::OnlyLeft;
    const Record& record = (isLeft ? left_ : right_).records[index];
    // Just one side's record number is set, and it counts from 1: index 0 becomes record 1. The
    // other stays empty, which tells a missing record from a written 0.
    DiffEntry entry = Entry(kind, record);
    (isLeft ? entry.leftRecord : entry.rightRecord) = index + 1;
    (isLeft ? entry.leftValue : entry.rightValue) = record.Value;
    entry.registerOnly = registerOnly_;
    out_.push_back(entry);
  }

  void EmitPair(size_t leftIndex, size_t rightIndex) {
    const Record& l = left_.records[leftIndex];
    const Record& r = right_.records[rightIndex];
    if (l.Value == r.Value) {
      return;
    }
    DiffEntry entry = Entry(DiffKind::ValueDiffers, l);
    entry.leftRecord = leftIndex + 1;
    entry.rightRecord = rightIndex + 1;
    entry.leftValue = l.Value;
    entry.rightValue = r.Value;
    out_.push_back(entry);
  }

  const Table& left_;
  const Table& right_;
  // These must stay declared before the match vectors, which the constructor sizes from them. The
  // match vectors hold positions in these lists, not table indices.
  std::vector<size_t> l_;
  std::vector<size_t> r_;
  std::vector<size_t> lMatch_;
  std::vector<size_t> rMatch_;
  std::vector<DiffEntry>& out_;
  bool registerOnly_;
};

} // namespace

TableDiff DiffTables(const Table& left, const Table& right) {
  TableDiff diff{left, right, {}};
  for (const RegisterPair& pair : PairRegisters(left, right)) {
    RegisterDiff(left, right, pair, diff.entries).Emit();
  }
  return diff;
}

TableDiff DiffTables(TableId left, TableId right) {
  return DiffTables(GetTable(left), GetTable(right));
}

} // namespace sim::tables
