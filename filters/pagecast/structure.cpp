// Rules, indentation levels, lists and tables of the HTML writer (see structure.h).
#include "structure.h"

#include <string>

namespace pc {

void WriteRule(int percent, int alignment, uint32_t& status, WriterState& s) {
  // When the opening tag is refused, nothing else is written. Alignment 2 and 3 add an alignment
  // attribute; other values add none.
  if (!EmitTag(true, "<%s", 16, status, s)) return;
  EmitTagNumber(true, " %s\"%d%%\"", percent, 14, status, s);
  if (alignment == 2) EmitTag(true, " %s\"RIGHT\"", 15, status, s);
  else if (alignment == 3) EmitTag(true, " %s\"CENTER\"", 15, status, s);
  EmitRaw(">", status, s);
  EmitTag(false, "<%s>", 16, status, s);
}

void WriteRuleSized(int size, uint32_t& status, WriterState& s) {
  // A pending space is cleared and written before the line break, so it comes before the rule
  // rather than after it.
  uint32_t space = s.pendingSpace;
  s.pendingSpace = 0;
  if (space) EmitSpace(space, 0, false, status, s);
  EmitLineBreak(status, s);
  if (!EmitTag(true, "<%s", 16, status, s)) return;
  EmitTagNumber(true, " %s\"%d\"", size, 14, status, s);  // a size, not a percentage
  EmitRaw(">", status, s);
  EmitTag(false, "<%s>", 16, status, s);
}

// Rounds to the nearest multiple of 720 twips and caps the result at 10. For example, 1000 twips
// gives (2+1)/2 = 1, 1080 gives (3+1)/2 = 2, and 359 gives 0.
int IndentLevels(int32_t twips) {
  if (twips <= 0) return 0;
  int levels = (twips / 360 + 1) / 2;
  return levels > 10 ? 10 : levels;
}

namespace {

void close_indent_level(uint32_t& status, WriterState& s) {
  // The level stack must not be empty here. Each level closes with the entry it was opened with.
  unsigned entry = s.indentLevels.back();
  s.indentLevels.pop_back();
  EmitTag(false, "<%s>", entry, status, s);
  EmitLineBreak(status, s);
}

}  // namespace

void StartIndent(int levels, uint32_t& status, WriterState& s) {
  if (levels < 0) levels = 0;
  if (levels > 10) levels = 10;
  // With kFIndentNested, every open level is closed first, so the levels are always rebuilt from
  // zero.
  if (FeatureOn(s.flavour, kFIndentNested)) {
    while (!s.indentLevels.empty()) close_indent_level(status, s);
  }
  while (int(s.indentLevels.size()) > levels) close_indent_level(status, s);
  // The entry is chosen at open time and stored with each level, so levels opened under another
  // flavour setting still close with their own tag.
  unsigned entry = FeatureOn(s.flavour, kFIndentUl) ? 59 : 3;
  while (int(s.indentLevels.size()) < levels) {
    // A refused opening stops the loop without pushing. The stack then holds only levels actually
    // written, which can be fewer than requested.
    if (!EmitTag(true, "<%s>", entry, status, s)) break;
    s.indentLevels.push_back(entry);
  }
}

void EndIndent(uint32_t& status, WriterState& s) {
  while (!s.indentLevels.empty()) close_indent_level(status, s);
}

namespace {

// Kind 2 is a numbered list; every other kind is bulleted.
bool list_numbered(const ListSpec& l) { return l.kind == 2; }

const char* list_style_word(const ListSpec& l) {
  // A list without marks gets none. Unknown type letters fall back to disc for bulleted lists and
  // decimal for numbered ones.
  if (!l.marks) return "none";
  std::string t = l.type ? l.type : "";
  if (!list_numbered(l)) return t == "CIRCLE" ? "circle" : t == "SQUARE" ? "square" : "disc";
  if (t == "a") return "lower-alpha";
  if (t == "A") return "upper-alpha";
  if (t == "i") return "lower-roman";
  if (t == "I") return "upper-roman";
  return "decimal";
}

}  // namespace

void StartList(const ListSpec& l, uint32_t& status, WriterState& s) {
  EmitLineBreak(status, s);
  unsigned entry = list_numbered(l) ? 64 : 59;
  if (!EmitTag(true, "<%s", entry, status, s)) return;
  int next = 1;  // a start the tag cannot carry goes on the first item's VALUE instead
  // When entry 138 is allowed, the style goes inline and no start attribute is written. next stays
  // 1, so the first item whose number is not 1 carries its own number.
  if (TagAllowed(138, s.flavour)) {
    if (EmitTag(true, " %s\"", 137, status, s)) {
      EmitRaw("list-style: ", status, s);
      EmitRaw(list_style_word(l), status, s);
      EmitRaw("\"", status, s);
    }
  } else {
    if (l.marks && l.type) EmitTagText(true, " %s\"%s\"", l.type, 69, status, s);
    // next takes the start only when that attribute was actually written.
    if (list_numbered(l) && l.start != 1 && EmitTagNumber(true, " %s\"%d\"", l.start, 70, status, s)) next = l.start;
    if (!l.marks) EmitTag(true, " %s", 67, status, s);
  }
  EmitRaw(">", status, s);
  s.listStack.push_back({entry, next});
}

KVXSTATUS StartListItem(int code, int number, uint32_t& status, WriterState& s) {
  // Codes other than 10 write nothing and return 18. A refused item tag still returns KVX_OK.
  if (code != 10) return 18;
  if (!EmitTag(true, "<%s", 65, status, s)) return KVX_OK;
  if (!s.listStack.empty()) {
    WriterState::ListLevel& level = s.listStack.back();
    // For example, in a list starting at 1 with items 1, 2 and 5, only item 5 gets a number
    // attribute, and next becomes 6.
    if (number != level.next) EmitTagNumber(true, " %s\"%d\"", number, 66, status, s);
    level.next = number + 1;
  }
  EmitRaw(">", status, s);
  return KVX_OK;
}

void EndListItem(bool empty, uint32_t& status, WriterState& s) {
  // An empty item gets a non-breaking-space line. Open formatting is closed before the item's
  // close tag so the tags nest.
  if (empty) EmitNbspLine(status, false, s);
  CloseFormatting(status, s);
  EmitTag(false, "<%s>", 65, status, s);
}

void EndList(uint32_t& status, WriterState& s) {
  if (s.listStack.empty()) return;
  // Each list closes with the entry StartList pushed for it.
  unsigned entry = s.listStack.back().entry;
  s.listStack.pop_back();
  EmitTag(false, "<%s>", entry, status, s);
  EmitLineBreak(status, s);
}

BorderWord ClassifyBorder(uint32_t f) {
  // The result is {line, thickness}. Bits 0x0800 and 0x1000 take precedence over 0x0400, 0x2000
  // and 0x4000, and both take precedence over the low four bits. For example, f = 2|8 gives {2, 4}
  // and f = 0 gives {1, 2}.
  if (f & (0x0800 | 0x1000)) return {2, 1};
  if (f & (0x0400 | 0x2000 | 0x4000)) return {2, 4};
  int line = (f & 1) ? 0 : (f & 2) ? 2 : 1;
  int thickness = (f & 4) ? 1 : (f & 8) ? 4 : 2;
  return {line, thickness};
}

int BorderKindFromLines(int o, int a, int b) {
  // Combines the outer line o with the two inner lines a and b into a kind from 1 to 10. For
  // example, (0, 2, 1) gives 10, (1, 2, 2) gives 5, and (2, 0, 0) gives 4.
  if (o == 0) {
    if (a == 2) return b == 0 ? 8 : b == 1 ? 10 : 3;
    if (b == 2) return a == 0 ? 7 : 9;
    return a == 0 && b == 0 ? 1 : 2;
  }
  if (a == 2) {
    if (b != 2) return 8;
    return o == 1 ? 5 : 6;
  }
  return b == 2 ? 7 : 4;
}

int ReduceBorderKind(int kind, bool rows, bool columns, const Flavour& f) {
  // When neither border attribute (entry 40 or 38) is allowed, every kind becomes 1. Otherwise a
  // kind the flavour cannot keep steps down until it maps to itself. For example, kind 10 without
  // kFBorderKeep5810 becomes 2, which without kFBorderNested, and with both rows and columns,
  // becomes 4.
  if (!TagAllowed(40, f) && !TagAllowed(38, f)) return 1;
  bool f1 = FeatureOn(f, kFBorderNested), f2 = FeatureOn(f, kFBorderKeep5810), f3 = FeatureOn(f, kFBorderKeep579);
  if (kind < 1 || kind > 10) kind = 1;
  for (int guard = 0; guard < 16; ++guard) {
    int next = kind;
    switch (kind) {
      case 2: next = f1 ? 2 : (rows && columns ? 4 : 1); break;
      case 3:
      case 6: next = f1 ? kind : 5; break;
      case 5: next = f1 || (f2 && f3) ? 5 : 4; break;
      case 7: next = f3 ? 7 : 4; break;
      case 8: next = f2 ? 8 : 4; break;
      case 9: next = f3 && f1 ? 9 : 2; break;
      case 10: next = f2 && f1 ? 10 : 2; break;
      default: break;
    }
    if (next == kind) break;
    kind = next;
  }
  return kind;
}

namespace {

// " BORDER="w"", or " BORDER" when that is refused.
void border_attr(int width, uint32_t& status, WriterState& s) {
  if (!EmitTagNumber(true, " %s\"%d\"", width, 40, status, s)) EmitTag(true, " %s", 38, status, s);
}

void inner_table(bool border, bool padding, uint32_t& status, WriterState& s, TableState& t) {
  if (!EmitTag(true, "<%s", 36, status, s)) return;
  // Each inner table adds to tablesWritten, so CloseTable closes it along with the frame row and
  // cell around it.
  ++t.tablesWritten;
  EmitTag(true, " %s\"0\"", 42, status, s);
  if (border) border_attr(t.width, status, s);
  if (padding) EmitTag(true, " %s\"0\"", 41, status, s);
  EmitRaw(">", status, s);
}

// A line break and one row and cell opened: the nested table's frame.
void frame_cell(bool header, uint32_t& status, WriterState& s, TableState& t) {
  EmitLineBreak(status, s);
  OpenRow(0, status, s, t);
  CellSpec c;
  c.header = header;
  c.columnCount = 0;
  OpenCell(c, true, status, s, t);
}

void empty_row(uint32_t& status, WriterState& s, TableState& t) {
  // OpenCell marks the row as written, so CloseRow adds no filler line to this row.
  OpenRow(0, status, s, t);
  CellSpec c;
  c.columnCount = 0;
  OpenCell(c, true, status, s, t);
  CloseCell(false, status, s, t);
  CloseRow(status, s, t);
}

}  // namespace

void OpenTable(TableState t, uint32_t& status, WriterState& s, std::vector<TableState>& stack) {
  t.tablesWritten = 0;
  // The state is pushed before any writing. If the opening tag is refused, tablesWritten stays 0,
  // and CloseTable pops the state without writing anything.
  stack.push_back(t);
  TableState& cur = stack.back();
  if (!EmitTag(true, "<%s", 36, status, s)) return;
  cur.tablesWritten = 1;
  if (TagAllowed(122, s.flavour)) {  // the borders go into the table's inline style
    // In the styled branch the border kind is ignored and no nested tables are written, so
    // tablesWritten stays 1.
    if (cur.outerLine != 0 && !EmitTag(true, " %s\"1\"", 40, status, s)) EmitTag(true, " %s", 38, status, s);
    if (cur.outerLine == 1) EmitTag(true, " %s\"0\"", 42, status, s);
    if (EmitTag(true, " %s\"", 150, status, s)) {
      EmitTag(true, " %s", 122, status, s);
      EmitTag(true, " %s;", cur.outerLine == 0 ? 127 : cur.outerLine == 1 ? 123 : 124, status, s);
      if (cur.outerLine != 0 && EmitTag(true, " %s", 133, status, s))
        EmitFormatted(" %upx;", uint16_t(cur.outerThickness < 1 ? 1 : cur.outerThickness), status, s);
      EmitRaw("\"", status, s);
    }
    EmitRaw(">", status, s);
    EmitLineBreak(status, s);
    cur.rowOpen = cur.cellOpen = false;
    cur.running = 0;
    return;
  }
  // Kind 1 writes no border. Every other kind writes the border attribute and entry 42 as 0 before
  // building its frame.
  if (cur.kind != 1) {
    border_attr(cur.width, status, s);
    EmitTag(true, " %s\"0\"", 42, status, s);
  }
  // Kinds 2, 6, 9 and 10 (and 5 with kFBorderNested) nest one table in a frame cell, and kind 3
  // nests two, so it closes three tables. Kinds 4 and 7 fall to the default.
  switch (cur.kind) {
    case 2:
      EmitTag(true, " %s\"FRAME\">", 39, status, s);
      EmitRaw(">", status, s);
      frame_cell(false, status, s, cur);
      inner_table(false, false, status, s, cur);
      break;
    case 3:
      EmitRaw(">", status, s);
      frame_cell(false, status, s, cur);
      inner_table(true, false, status, s, cur);
      frame_cell(false, status, s, cur);
      inner_table(false, false, status, s, cur);
      break;
    case 5:
      EmitRaw(">", status, s);
      if (FeatureOn(s.flavour, kFBorderNested)) {
        frame_cell(false, status, s, cur);
        inner_table(true, false, status, s, cur);
      } else {
        empty_row(status, s, cur);
      }
      break;
    case 6:
      EmitTag(true, " %s\"0\"", 41, status, s);
      EmitRaw(">", status, s);
      frame_cell(false, status, s, cur);
      inner_table(false, true, status, s, cur);
      break;
    case 8:
      EmitRaw(">", status, s);
      empty_row(status, s, cur);
      break;
    case 9:
      EmitRaw(">", status, s);
      frame_cell(true, status, s, cur);
      inner_table(false, false, status, s, cur);
      break;
    case 10:
      EmitRaw(">", status, s);
      empty_row(status, s, cur);
      frame_cell(false, status, s, cur);
      inner_table(false, false, status, s, cur);
      break;
    default:
      EmitRaw(">", status, s);
      break;
  }
  cur.rowOpen = cur.cellOpen = false;
  cur.running = 0;
}

void CloseTable(uint32_t& status, WriterState& s, std::vector<TableState>& stack) {
  if (stack.empty()) return;
  TableState& t = stack.back();
  // Tables close from the innermost outward. Every count above the first also closes a frame cell,
  // using the last cell entry or 44, and a row.
  for (int i = 0; i < t.tablesWritten; ++i) {
    if (i > 0) {  // the frame cell and row around the inner table
      EmitTag(false, "<%s>", t.cellEntry ? t.cellEntry : 44, status, s);
      EmitTag(false, "<%s>", 54, status, s);
      EmitLineBreak(status, s);
    }
    EmitTag(false, "<%s>", 36, status, s);
    EmitLineBreak(status, s);
  }
  stack.pop_back();
}

void OpenRow(int valign, uint32_t& status, WriterState& s, TableState& t) {
  // Resets the running width used for span counting, and records the row's valign so cells that
  // repeat it can leave it out.
  t.running = 0;
  t.rowValign = valign;
  t.rowWritten = false;
  unsigned entry = TagAllowed(54, s.flavour) ? 54 : 55;
  if (!EmitTag(true, "<%s", entry, status, s)) return;
  if (valign == 1) EmitTag(true, " %s\"TOP\"", 56, status, s);
  else if (valign == 2) EmitTag(true, " %s\"BOTTOM\"", 56, status, s);
  EmitRaw(">", status, s);
  t.rowOpen = true;
}

void CloseRow(uint32_t& status, WriterState& s, TableState& t) {
  if (!t.rowOpen) return;
  // A row that received no cell gets a non-breaking-space line so it is not written empty.
  if (!t.rowWritten) EmitNbspLine(status, false, s);
  EmitTag(false, "<%s>", 54, status, s);
  EmitLineBreak(status, s);
  t.rowOpen = false;
}

void OpenCell(const CellSpec& c, bool continuation, uint32_t& status, WriterState& s, TableState& t) {
  if (!continuation) EmitLineBreak(status, s);
  unsigned entry = 0;
  static const unsigned header_entries[] = {52, 53, 44, 48};
  // Header cells try entries 52 and 53 before 44 and 48; data cells try only 44 and 48. If none is
  // allowed, the cell stays closed and CloseCell does nothing.
  for (unsigned i = c.header ? 0 : 2; i < 4; ++i) {
    if (TagAllowed(header_entries[i], s.flavour)) {
      entry = header_entries[i];
      break;
    }
  }
  t.cellOpen = false;
  if (entry == 0 || !EmitTag(true, "<%s", entry, status, s)) return;
  t.cellOpen = true;
  t.rowWritten = true;
  t.cellEntry = entry;
  if (entry == 44 || entry == 48) t.cellStarts.push_back(c.firstColumn);
  uint64_t twips = 0, pixels = 0;
  // For example, columns of 1440 and 720 twips give 2160 twips and 72 + 36 = 108 pixels. A header
  // in entry 52 adds a quarter, giving 135.
  for (unsigned i = c.firstColumn; i < c.firstColumn + c.columnCount && i < t.columns.size(); ++i) {
    twips += t.columns[i];
    pixels += t.columns[i] / 20;
  }
  if (c.header && entry == 52) pixels += pixels / 4;
  // With a table width the cell width is a percentage, so 2160 of 8640 twips gives 25. Otherwise
  // pixels are used, unless noFixedWidth is set.
  if (twips > 0 && t.tableTwips > 0)
    EmitTagNumber(true, " %s\"%d%%\"", long(twips * 100 / t.tableTwips), 50, status, s);
  else if (twips > 0 && !t.noFixedWidth)
    EmitTagNumber(true, " %s\"%d\"", long(pixels), 50, status, s);
  // Continuation cells skip the line break and the wrapping, alignment and valign attributes.
  if (!continuation) {
    if (c.noWrap) EmitTag(true, " %s", 51, status, s);
    if (c.align == 2 || (c.align == 5 && c.alignSub == 2)) EmitTag(true, " %s\"RIGHT\"", 47, status, s);
    else if (c.align == 3) EmitTag(true, " %s\"CENTER\"", 47, status, s);
    else if (c.align == 4) EmitTag(true, " %s", 46, status, s);
    // valign is written only when it differs from the row's. Middle is written only when the row
    // sets a valign of its own.
    if (c.valign != 0 && c.valign != t.rowValign) {
      if (c.valign == 1) EmitTag(true, " %s\"TOP\"", 49, status, s);
      else if (c.valign == 2) EmitTag(true, " %s\"BOTTOM\"", 49, status, s);
      else if (c.valign == 3 && t.rowValign != 0) EmitTag(true, " %s\"MIDDLE\"", 49, status, s);
    }
  }
  if (c.hasBackground)
    EmitTagColour(true, " %s\"#%2.2X%2.2X%2.2X\"", c.background, 0xFFFFFF, 37, status, s);
  // Columns whose edge the running width reaches or passes.
  uint64_t before = t.running, edge = 0;
  t.running += twips;
  long span = 0;
  // For example, with three 1000-twip columns, a 2000-twip cell starting at running 0 passes the
  // edges at 1000 and 2000, so it spans 2.
  for (uint32_t w : t.columns) {
    edge += w;
    if (edge > before && edge <= t.running) ++span;
  }
  // Without column widths, the cell's own column count is used only when spanWithoutWidths is set.
  if (t.columns.empty() && c.spanWithoutWidths) span = long(c.columnCount);
  if (span > 1) EmitTagNumber(true, " %s\"%d\"", span, 43, status, s);
  // rowSpan counts extra rows, so the attribute written is one more.
  if (c.rowSpan > 0) EmitTagNumber(true, " %s\"%d\"", long(c.rowSpan) + 1, 57, status, s);
  if (c.height > 0) EmitTagNumber(true, " %s\"%d\"", c.height, 45, status, s);
  EmitRaw(">", status, s);
  // headerBold records whether entry 4 was actually opened, so CloseCell closes only what was
  // opened.
  t.headerBold = c.header && !continuation && EmitTag(true, "<%s>", 4, status, s);
}

void CloseCell(bool empty, uint32_t& status, WriterState& s, TableState& t) {
  if (!t.cellOpen) return;
  if (empty) EmitRaw(NbspText(s), status, s);
  CloseFormatting(status, s);
  if (t.headerBold) EmitTag(false, "<%s>", 4, status, s);
  t.headerBold = false;
  EmitTag(false, "<%s>", t.cellEntry, status, s);
  // This pops the start that OpenCell pushed for entries 44 and 48.
  if ((t.cellEntry == 44 || t.cellEntry == 48) && !t.cellStarts.empty()) t.cellStarts.pop_back();
  t.cellOpen = false;
}

void OpenFrame(int width, int alignment, uint32_t& status, WriterState& s, std::vector<TableState>& stack) {
  EmitLineBreak(status, s);
  TableState t;
  t.kind = 0;  // marks a frame
  // When entries 80 and 71 are allowed, the frame is a block with an inline pixel width clamped to
  // 0..65535; otherwise it is a one-cell table. The state is pushed either way, so CloseFrame
  // always has an entry to pop.
  if (TagAllowed(80, s.flavour) && TagAllowed(71, s.flavour)) {
    if (EmitTag(true, "<%s", 71, status, s)) {
      EmitTag(true, " %s\"", 80, status, s);
      EmitFormatted("width: %upx;", uint16_t(width < 0 ? 0 : width > 0xFFFF ? 0xFFFF : width), status, s);
      EmitRaw("\">", status, s);
      t.tablesWritten = -1;  // a DIV
    }
    stack.push_back(t);
    return;
  }
  if (EmitTag(true, "<%s", 36, status, s)) {
    t.tablesWritten = 1;
    EmitTag(true, " %s", 58, status, s);
    if (alignment == 2) EmitTag(true, " %s\"RIGHT\"", 61, status, s);
    else if (alignment == 3) EmitTag(true, " %s\"CENTER\"", 61, status, s);
    if (width > 0) EmitTagNumber(true, " %s\"%d\"", width, 75, status, s);
    EmitRaw(">", status, s);
    OpenRow(0, status, s, t);
    CellSpec c;
    c.columnCount = 0;
    OpenCell(c, true, status, s, t);
  }
  stack.push_back(t);
}

void CloseFrame(uint32_t& status, WriterState& s, std::vector<TableState>& stack) {
  if (stack.empty()) return;
  TableState& t = stack.back();
  CloseFormatting(status, s);
  // The sign of tablesWritten picks the close: negative closes entry 71, positive closes the cell,
  // row and table, and 0 writes only the line break.
  if (t.tablesWritten < 0) {
    EmitTag(false, "<%s>", 71, status, s);
  } else if (t.tablesWritten > 0) {
    CloseCell(false, status, s, t);
    // Setting rowWritten keeps CloseRow from adding a filler line after the frame's content.
    t.rowWritten = true;
    CloseRow(status, s, t);
    EmitTag(false, "<%s>", 36, status, s);
  }
  EmitLineBreak(status, s);
  stack.pop_back();
}

}  // namespace pc
