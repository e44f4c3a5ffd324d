// Sheets as ss sections (see sheet_writer.h); the Excel format codes are compiled in
// excel_format.cpp.
#include "filters/framework/readers/sheet_writer.h"

#include <algorithm>
#include <cstring>

namespace kvx::readers {

namespace {

constexpr uint32_t kFormatGroup = 0xA0100000u;
constexpr uint32_t kSectionGroup = 0x20130000u;
constexpr uint32_t kElementItem = 24, kColourItem = 60, kConditionItem = 128, kAlways = 8;
constexpr uint32_t kDimensionsItem = 84, kColumnsItem = 75, kTextCell = 0x46, kNumberCell = 0x48, kRunItem = 0x57;
constexpr uint64_t kMaxRun = 0xFFFF;  // cells of one run item

}  // namespace

// ---- SheetWriter ----------------------------------------------------------------------

bool SheetWriter::fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

void SheetWriter::begin(const std::vector<uint16_t>& name, uint32_t date_base, uint32_t date_flags) {
  name_ = name;
  date_base_ = date_base;
  date_flags_ = date_flags;
  formats_.clear();
  by_number_.clear();
  cells_.clear();
}

uint32_t SheetWriter::format(const NumberFormat& f) {
  if (f.sections.size() == 1 && f.sections[0].elements == std::vector<uint32_t>{kElement | kFmtGeneral} &&
      f.sections[0].colour == 0xFFFFFFFFu)
    return 0;
  auto [it, added] = formats_.try_emplace(f, uint32_t(by_number_.size() + 1));
  if (added) by_number_.push_back(&it->first);
  return it->second;
}

void SheetWriter::set(uint32_t row, uint32_t column, SheetCell cell) {
  if (!cell.number && cell.text.empty()) return;
  if (column >= kMaxColumns || row >= kMaxRows) return cut("cells beyond row 1048576 or column 16384 left out");
  if (cell.text.size() > kMaxCellUnits) {
    cell.text.resize(kMaxCellUnits);
    cut("cell texts cut at 32768 characters");
  }
  auto [it, added] = cells_.try_emplace({row, column});
  if (added && document_cells_ >= kMaxCells) {
    cells_.erase(it);
    return cut("cells past 4194304 left out");
  }
  if (text_units_ - it->second.text.size() + cell.text.size() > kMaxTextUnits) {
    if (added) cells_.erase(it);
    return cut("cell texts past 67108864 characters left out");
  }
  document_cells_ += added ? 1 : 0;
  text_units_ = text_units_ - it->second.text.size() + cell.text.size();
  it->second = std::move(cell);
}

DisplayFormat date_display(uint32_t type) {
  // Slots: month 1, day 2, year 3 (the locale reorders them), time 4; the time alone 1.
  constexpr uint32_t kMonthSlot = 1u << 3, kDaySlot = 2u << 6, kYearSlot = 3u << 9;
  constexpr uint32_t kLocaleDate = 0x4000, kYear4 = 0x8000, kDayNumber = 0x200000, kTime24Seconds = 0x40000;
  DisplayFormat d;
  uint32_t date = kMonthSlot | kDaySlot | kYearSlot, date_flags = kLocaleDate | kYear4 | kDayNumber;
  if (type == kDisplayDate) d = {kDisplayDate << 16 | date, date_flags};
  else if (type == kDisplayDateTime) d = {kDisplayDateTime << 16 | date | 4u << 12, date_flags | kTime24Seconds};
  else d = {kDisplayTime << 16 | 1u << 12, kTime24Seconds};
  return d;
}

bool SheetWriter::value(double v) {
  std::vector<uint8_t> rec;
  put_u32(rec, 1);
  put_u32(rec, 0);
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  put_u32(rec, uint32_t(bits));
  put_u32(rec, uint32_t(bits >> 32));
  uint32_t unit = 0;
  if (!b_.append(KVXRANGE_VALUES, rec, &unit)) return fail(b_.error());
  return b_.item(KVXITEM_DATAVALUE, unit, 0, 0) || fail(b_.error());
}

bool SheetWriter::write_format(uint32_t number, const NumberFormat& f) {
  if (!b_.group_open(kFormatGroup, number)) return fail(b_.error());
  // Which section a value takes, as conditions of the first section tried in order (the
  // first that holds sends the value to its section). Positional sections: negative to
  // the second, zero to the third. With conditions of their own (Excel's "[>=100]", a
  // LibreOffice style's maps): each section's condition in order, the first section's
  // naming a copy of that section written after the others; a value that meets none goes
  // to the first later section without a condition, else stays in the first.
  struct Condition {
    uint32_t test;
    double constant;
    uint32_t target;
  };
  std::vector<Condition> conditions;
  const size_t n = f.sections.size();
  bool conditional = false;
  for (const FormatSection& sec : f.sections) conditional |= sec.test != 0;
  size_t written = n;
  if (!conditional) {
    if (n > 1) conditions.push_back({1, 0, 2});
    if (n > 2) conditions.push_back({3, 0, 3});
  } else {
    size_t otherwise = 0;
    for (size_t k = 0; k < n; ++k) {
      const FormatSection& sec = f.sections[k];
      if (sec.test != 0) conditions.push_back({sec.test, sec.constant, uint32_t(k == 0 ? ++written : k + 1)});
      else if (k > 0 && otherwise == 0) otherwise = k;
    }
    if (otherwise != 0) conditions.push_back({kAlways, 0, uint32_t(otherwise + 1)});
  }
  for (size_t s = 0; s < written; ++s) {
    const FormatSection& sec = f.sections[s < n ? s : 0];
    if (!b_.group_open(kSectionGroup, uint32_t(s + 1))) return fail(b_.error());
    if (s == 0)
      for (const Condition& c : conditions)
        if (!b_.item(kConditionItem, c.test | 0x10000, 0, c.target) || !value(c.constant)) return fail(b_.error());
    if (sec.colour != 0xFFFFFFFFu && !b_.item(kColourItem, 0, sec.colour, 0)) return fail(b_.error());
    std::vector<uint16_t> pending;
    auto flush = [&]() {
      if (pending.empty()) return true;
      bool ok = b_.text(KVXCS_UNICODE, pending);
      pending.clear();
      return ok || fail(b_.error());
    };
    for (uint32_t e : sec.elements) {
      if (!(e & kElement)) {
        pending.push_back(uint16_t(e));
        continue;
      }
      if (!flush() || !b_.item(kElementItem, e & ~kElement, 0, 0)) return fail(b_.error());
    }
    if (!flush() || !b_.group_close()) return fail(b_.error());
  }
  return b_.group_close() || fail(b_.error());
}

bool SheetWriter::end() {
  uint32_t rows = 0, columns = 0;
  for (const auto& [at, cell] : cells_) {
    rows = std::max(rows, at.first + 1);
    columns = std::max(columns, at.second + 1);
  }
  // The grid's cell indexes are 32-bit: rows past that are dropped.
  if (columns > 0 && uint64_t(rows) * columns > 0xFFFFFFFFu) {
    rows = uint32_t(0xFFFFFFFFu / columns);
    cut("rows past a grid of 4294967295 cells left out");
  }
  // So are the rows from the first cell whose gap needs more runs than the document has
  // left (its allowance grows with each cell; one run is kept back for the row's end),
  // and the empty rows after the last cell when they need more: the sheet ends with the
  // row of the last cell kept. The same walk counts the grid's items: each cell's own
  // (the cell, its display format and value, or its text) and its empty cells or runs.
  constexpr const char* kRunsCut = "cells past 4096 runs of empty cells and 16 a cell left out";
  auto runs_of = [](uint64_t gap) { return gap > kMaxEmptyCells ? (gap + kMaxRun - 1) / kMaxRun : 0; };
  auto allowed = [](uint64_t cells) { return std::min(kMaxRunItems, kRunItemsBase + kRunItemsPerCell * cells); };
  uint64_t runs_needed = 0, after = 0, items = 0;
  uint64_t cells_so_far = document_cells_ - cells_.size();
  uint32_t last_row = 0;
  bool ended = false;
  for (const auto& [at, cell] : cells_) {
    if (at.first >= rows) break;
    const uint64_t index = uint64_t(at.first) * columns + at.second;
    const uint64_t runs = runs_of(index - after);
    if (run_items_ + runs_needed + runs + 1 > allowed(cells_so_far + 1)) {
      rows = last_row + 1;
      ended = true;
      cut(kRunsCut);
      break;
    }
    runs_needed += runs;
    ++cells_so_far;
    items += (runs != 0 ? runs : index - after) + 2 + (cell.number && cell.display.word != 0 ? 1 : 0);
    last_row = at.first;
    after = index + 1;
  }
  if (!ended && run_items_ + runs_needed + runs_of(uint64_t(rows) * columns - after) > allowed(cells_so_far) &&
      last_row + 1 < rows) {
    rows = last_row + 1;
    cut(kRunsCut);
  }
  const uint64_t tail = uint64_t(rows) * columns - after;
  items += runs_of(tail) != 0 ? runs_of(tail) : tail;
  ++sheets_;
  if (!b_.section(KVXSECTION_SS, name_, date_base_, date_flags_)) return fail(b_.error());
  for (size_t k = 0; k < by_number_.size(); ++k)
    if (!write_format(uint32_t(k + 1), *by_number_[k])) return false;
  if (columns == 0) return true;
  if (!b_.item(kDimensionsItem, rows, columns, 0) || !b_.item(kColumnsItem, columns, 0, 0)) return fail(b_.error());
  b_.reserve_items(items);
  uint64_t next = 0;  // grid index of the next cell to write
  // The range entry starts at the grid's first item and covers the whole grid.
  auto item = [&](uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    uint32_t id = 0;
    if (!b_.item(kind, a, b, c, &id)) return fail(b_.error());
    if (next != 0) return true;
    std::vector<uint8_t> entry;
    for (uint32_t w : {id, 0u, uint32_t(uint64_t(rows) * columns), 0u}) put_u32(entry, w);
    return b_.append(KVXRANGE_CELLRANGES, entry) || fail(b_.error());
  };
  // Empty cells up to grid index to: one by one, or in runs when there are many.
  auto empty_to = [&](uint64_t to) {
    bool runs = to - next > kMaxEmptyCells;
    while (next < to) {
      uint64_t n = runs ? std::min<uint64_t>(to - next, kMaxRun) : 1;
      run_items_ += runs ? 1 : 0;
      if (!item(runs ? kRunItem : kTextCell, runs ? uint32_t(n << 16) : uint32_t(next % columns),
                uint32_t(runs ? next % columns : next / columns), runs ? uint32_t(next / columns) : 0))
        return false;
      next += n;
    }
    return true;
  };
  for (const auto& [at, cell] : cells_) {
    if (at.first >= rows) break;
    const uint64_t index = uint64_t(at.first) * columns + at.second;
    if (!empty_to(index)) return false;
    bool formatted = cell.number && cell.format != 0;
    if (!item(formatted ? kNumberCell : kTextCell, at.second, at.first, formatted ? cell.format : 0)) return false;
    next = index + 1;
    if (cell.number) {
      if (!formatted && cell.display.word != 0 &&
          !b_.item(kDisplayFormatItem, cell.display.word, cell.display.flags, 0))
        return fail(b_.error());
      if (!value(cell.value)) return false;
    } else if (!b_.text(KVXCS_UNICODE, cell.text)) {
      return fail(b_.error());
    }
  }
  return empty_to(uint64_t(rows) * columns);
}

}  // namespace kvx::readers
