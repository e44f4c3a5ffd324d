// Cell lookups of spreadsheet and database sections (see sheet_cells.h). Every walk reads one
// item at a time and stops at the section's end item (kind 0), so damaged counts and runs
// cannot carry a walk past its section.
#include "sheet_cells.h"

namespace pc {
namespace {

bool IsCellStart(uint32_t kind) { return kind >= 70 && kind <= 74; }

// Reads the item at id and moves id to the next one.
KVXSTATUS ReadNext(SheetItemSource& src, uint32_t* id, uint32_t words[4]) {
  // A failed read leaves id unchanged. After a successful read, id has moved on even when the item
  // read was the end item, so callers must check w[0] before reading again.
  if (KVXSTATUS s = src.item(0, *id, words)) return s;
  return src.nextId(0, *id, id);
}

// Walks the first column or field block from firstItem, handing each column item on.
template <typename Take>
KVXSTATUS WalkColumns(uint32_t firstItem, SheetItemSource& src, Take take) {
  uint32_t id = firstItem, w[4];
  for (;;) {
    if (KVXSTATUS s = ReadNext(src, &id, w)) return s;
    // If the section ends before any block opener, there is no column or field block, and the walk
    // answers kCellNotFound (37).
    if (w[0] == 0) return kCellNotFound;
    if (w[0] == 76 || w[0] == 80) break;
  }
  // A kind-76 block holds kind-77 column items and ends at kind 78. A kind-80 block holds kind-82
  // items and ends at kind 81.
  uint32_t column = w[0] == 76 ? 77 : 82, end = w[0] == 76 ? 78 : 81;
  for (;;) {
    if (KVXSTATUS s = ReadNext(src, &id, w)) return s;
    // The walk succeeds at either the block's own end or the section's end, so a block cut short
    // still hands on the columns seen so far.
    if (w[0] == end || w[0] == 0) return 0;
    if (w[0] == column) take(w);
  }
}

// Bit 1 of field 3 multiplies field 1 by 120, and bit 2 takes field 1 as it stands; with neither
// bit set the width is 0. Bit 1 wins when both are set. For example, w[1] = 5 with w[3] = 1 gives
// 600.
uint32_t Width(const uint32_t w[4]) {
  if (w[3] & 1) return w[1] * 120;
  if (w[3] & 2) return w[1];
  return 0;
}

}  // namespace

// The section's stream-1 entry gives its first stream-0 item in field 3; the walk then runs to the
// end item and returns 0 there. Kind 84 sets both dimensions, kind 75 sets a given column count,
// and each counted block counts its column items. A section with none of these keeps the defaults.
KVXSTATUS CUGetSSSectionParams(uint32_t section, SheetSectionParams* p, SheetItemSource& src) {
  *p = SheetSectionParams{};
  p->section = section;
  uint32_t entry, w[4];
  if (KVXSTATUS s = src.itemId(1, section, &entry)) return s;
  if (KVXSTATUS s = src.item(1, entry, w)) return s;
  uint32_t id = w[3];
  for (;;) {
    uint32_t at = id;
    if (KVXSTATUS s = ReadNext(src, &id, w)) return s;
    if (w[0] == 0) return 0;
    // blockStart keeps the id of the first counted block opener. A kind-76 block that follows a
    // kind-75 count is neither recorded nor counted.
    if (((w[0] == 76 && !p->countGiven) || w[0] == 80) && p->blockStart == kNoItem) p->blockStart = at;
    if (w[0] == 84) {
      p->dim1 = w[1];
      p->dim2 = w[2];
    } else if (w[0] == 75) {
      p->countGiven = 1;
      p->columns = w[2];
      p->countedColumns = p->columns;
    } else if ((w[0] == 76 && !p->countGiven) || w[0] == 80) {
      bool sheet = w[0] == 76;
      uint32_t counted = 0;
      for (;;) {
        if (KVXSTATUS s = ReadNext(src, &id, w)) return s;
        if (w[0] == 0) return 0;
        if (w[0] == (sheet ? 78u : 81u)) break;
        if (w[0] == (sheet ? 77u : 82u)) ++counted;
      }
      // A kind-76 block replaces columns with its own count, while kind-80 blocks add to it. For
      // example, a given count of 3 followed by a field block with 2 field items gives 5.
      p->columns = sheet ? counted : p->columns + counted;
      p->countedColumns = p->columns;
    }
  }
}

KVXSTATUS CUGatherSSDBCellWidths(uint32_t firstItem, uint32_t* widths, size_t capacity, size_t* count,
                                 SheetItemSource& src) {
  *count = 0;
  return WalkColumns(firstItem, src, [&](const uint32_t w[4]) {
    // Column items past capacity are dropped without an error, so *count can be smaller than the
    // number of column items in the block.
    if (*count < capacity) widths[(*count)++] = Width(w);
  });
}

KVXSTATUS CUFindSSDBCellNameIds(uint32_t firstItem, uint32_t* names, size_t capacity, size_t* count,
                                SheetItemSource& src) {
  *count = 0;
  return WalkColumns(firstItem, src, [&](const uint32_t w[4]) {
    if (*count < capacity) names[(*count)++] = w[2];
  });
}

namespace {

// Copies the section's params into the cursor. It then steps stream 15 to the first range whose
// first item lies in the same 65536-id chunk as the section's first item, or in a later chunk.
bool RebuildCursor(SheetCellCursor* c, uint32_t section, SheetItemSource& src) {
  *c = SheetCellCursor{};
  SheetSectionParams p;
  if (CUGetSSSectionParams(section, &p, src)) return false;
  uint32_t first, last;
  if (src.sectionInfo(section, &first, &last)) return false;
  c->columns = p.columns;
  c->countedColumns = p.countedColumns;
  c->dim1 = p.dim1;
  c->dim2 = p.dim2;
  c->countGiven = p.countGiven;
  c->blockStart = p.blockStart;
  c->lastItem = last;
  uint32_t range, w[4];
  if (src.itemId(15, 0, &range)) return false;
  for (;;) {
    if (src.item(15, range, w)) return false;
    if ((w[1] >> 16) >= (first >> 16)) break;
    if (src.nextId(15, range, &range)) return false;
  }
  // A first range that starts past the section's last item belongs to a later section, so this
  // section has no ranges and the rebuild fails.
  if (w[1] > last) return false;
  c->firstRange = c->range = range;
  c->rangeFirstCell = 0;
  c->rangeCells = w[2];
  c->rangeFirstItem = c->scanItem = w[1];
  c->scanCell = 0;
  c->section = section;
  return true;
}

}  // namespace

// Turns (first, second) into a linear cell index and returns the item where that cell begins. The
// cursor keeps the section, the current range and a scan position, so ascending lookups resume
// where the last one stopped. A failed rebuild marks the section kNoItem, which forces a rebuild
// on the next call.
uint32_t CUGetSSCellBeginId(SheetCellCursor* c, uint32_t section, uint32_t first, uint32_t second,
                            SheetItemSource& src) {
  if (c->section != section && !RebuildCursor(c, section, src)) {
    c->section = kNoItem;
    return kNoItem;
  }
  uint64_t index;
  // Without a given count, first is the row and second the column; with a given count the roles
  // swap. For example, with 4 columns and no given count, first 2 and second 3 give index 2*4+3 =
  // 11.
  if (!c->countGiven) {
    if (second >= c->columns) return kNoItem;
    index = uint64_t(first) * c->columns + second;
  } else {
    if (first >= c->columns) return kNoItem;
    index = uint64_t(second) * c->columns + first;
  }
  uint32_t w[4];
  // rangeFirstItem is kNoItem after an earlier lookup ran past the section's last range.
  if (c->rangeFirstItem == kNoItem || index < c->rangeFirstCell) {
    // Restart at the first range of the section.
    if (src.item(15, c->firstRange, w)) return kNoItem;
    c->range = c->firstRange;
    c->rangeFirstCell = 0;
    c->rangeCells = w[2];
    c->rangeFirstItem = c->scanItem = w[1];
    c->scanCell = 0;
  }
  // Ranges are stepped forward, each adding its cell count to rangeFirstCell, until one covers
  // index. For example, with ranges of 10 and 5 cells, index 12 lands in the second range with
  // rangeFirstCell 10.
  while (index >= uint64_t(c->rangeFirstCell) + c->rangeCells) {
    uint32_t next;
    if (src.nextId(15, c->range, &next) || src.item(15, next, w)) return kNoItem;
    // A long section spans several chunks of ids, so only the section's end bounds a range.
    if (w[1] > c->lastItem) {
      c->rangeFirstItem = kNoItem;
      return kNoItem;
    }
    c->rangeFirstCell += c->rangeCells;
    c->rangeCells = w[2];
    c->range = next;
    c->rangeFirstItem = c->scanItem = w[1];
    c->scanCell = c->rangeFirstCell;
  }
  // A lookup behind the scan position restarts at the range's first item, because within a range
  // the scan only moves forward.
  if (c->scanCell > index) {
    c->scanItem = c->rangeFirstItem;
    c->scanCell = c->rangeFirstCell;
  }
  for (;;) {
    uint32_t id = c->scanItem;
    if (src.item(0, id, w)) return kNoItem;
    if (w[0] == 0) return kNoItem;
    // Kinds 70-74 each cover one cell, and kind 87 covers as many cells as the upper 16 bits of
    // field 1. Every other item covers no cells and is stepped over.
    uint64_t cells = IsCellStart(w[0]) ? 1 : w[0] == 87 ? (w[1] >> 16) : 0;
    if (cells && index < uint64_t(c->scanCell) + cells) return id;
    uint64_t nextCell = uint64_t(c->scanCell) + cells;
    // A running cell count beyond 32 bits ends the lookup rather than letting scanCell wrap.
    if (nextCell > 0xFFFFFFFFu) return kNoItem;
    uint32_t next;
    if (src.nextId(0, id, &next)) return kNoItem;
    c->scanCell = uint32_t(nextCell);
    c->scanItem = next;
  }
}

namespace {

// From the item after a group start at id, moves past the matching group end.
bool SkipGroup(SheetItemSource& src, uint32_t* id) {
  uint32_t w[4];
  // depth starts at 1 for the group already entered. Kind 67 nests one level deeper and kind 68
  // closes one. Reaching the section's end inside the group counts as a failure.
  for (int depth = 1; depth > 0;) {
    if (ReadNext(src, id, w)) return false;
    if (w[0] == 67) ++depth;
    if (w[0] == 68) --depth;
    if (w[0] == 0) return false;
  }
  return true;
}

}  // namespace

// Walks until the next cell start, a kind-87, 45 or 110 item, or the section's end, and returns
// the last item before it. A kind-67 group with bit 29 of field 1 set is skipped whole, together
// with its contents.
uint32_t CUFindSSDBCellEndId(uint32_t firstItem, SheetItemSource& src) {
  uint32_t w[4], id, previous = firstItem;
  if (src.item(0, firstItem, w) || src.nextId(0, firstItem, &id)) return kNoItem;
  // A cell that opens with such a group skips it first, so none of the group's items can end the
  // cell.
  if (w[0] == 67 && ((w[1] >> 29) & 1) && !SkipGroup(src, &id)) return kNoItem;
  for (;;) {
    if (src.item(0, id, w)) return kNoItem;
    if (w[0] == 0 || w[0] == 45 || w[0] == 110 || IsCellStart(w[0]) || w[0] == 87) return previous;
    uint32_t next;
    if (src.nextId(0, id, &next)) return kNoItem;
    if (w[0] == 67) {
      if (((w[1] >> 29) & 1) && !SkipGroup(src, &next)) return kNoItem;
      // The item after a group counts as its own predecessor.
      previous = next;
    } else {
      previous = id;
    }
    id = next;
  }
}

uint32_t CUFindSSCellTagInLineId(uint32_t firstItem, SheetItemSource& src) {
  uint32_t id = firstItem, w[4];
  for (;;) {
    uint32_t at = id;
    if (ReadNext(src, &id, w)) return kNoItem;
    if (w[0] == 0 || IsCellStart(w[0]) || w[0] == 87) return kNoItem;
    // Returns the id of the matching kind-67 item itself. The search gives up at the next cell
    // start, at a kind-87 item, or at the section's end.
    if (w[0] == 67 && w[1] == 0x20130000u) return at;
  }
}

uint32_t CUFindDBStartFieldInfoId(uint32_t firstItem, uint32_t lastItem, SheetItemSource& src) {
  uint32_t id = firstItem, w[4];
  // The search stops at lastItem or at the end item, whichever comes first, and returns the
  // kind-80 opener's own id.
  while (id <= lastItem) {
    uint32_t at = id;
    if (ReadNext(src, &id, w)) return kNoItem;
    if (w[0] == 80) return at;
    if (w[0] == 0) return kNoItem;
  }
  return kNoItem;
}

uint32_t CUGetDBCellFormatId(uint32_t firstItem, uint32_t n, SheetItemSource& src) {
  uint32_t id = firstItem, w[4], seen = 0;
  for (;;) {
    uint32_t at = id;
    if (ReadNext(src, &id, w)) return kNoItem;
    if (w[0] == 0) return kNoItem;
    // n counts from 0, and seen grows only on kind-83 items, so n = 0 returns the first kind-83
    // item whatever lies between.
    if (w[0] == 83 && seen++ == n) return at;
  }
}

}  // namespace pc
