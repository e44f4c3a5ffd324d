// The plain text of a chunk model (see chunk_script.h: model_text, model_property), as
// kvxdump --text prints it and the index builder reads it through kvxdump's serving mode:
// text runs in UTF-8, line ends and tabs for the structure, sheet cells with their values
// as sheet_text.h renders them. Built on the chunk model and the character sets of
// kvx_charsets.h.
#include <string>
#include <vector>

#include "filters/framework/chunk_script.h"
#include "filters/framework/kvx_charsets.h"
#include "filters/framework/sheet_text.h"

namespace kvx {

namespace {

constexpr uint32_t kSheetCell = 0x46, kLastSheetCell = 0x4A;
constexpr uint32_t kSheetSize = 84, kEmptyRun = 0x57;
constexpr uint32_t kPropertyGroup = 0xA0010004u;
constexpr uint32_t kNoteGroup = 0xA00A0000u;
constexpr uint32_t kFormatGroup = 0xA0100000u;
constexpr uint32_t kPagePartGroup = 0xA00B0000u;  // a header's or footer's text
// Special characters {0x18, code}: the HTML export writes a tab and a hard space as a
// no-break space, which the mail road reads as a blank, the line breaks as line breaks and
// a hard hyphen as "-". Codes from 0x100 up are the tokens of number formats.
constexpr uint32_t kSpecialItem = 0x18;

const char* special_text(uint32_t code) {
  switch (code) {
    case 1: return "\t";
    case 4:
    case 5: return "\n";
    case 6: return " ";
    case 7: return "-";
    default: return "";
  }
}

// A text run {KVXITEM_TEXT, charset, first unit, count} in UTF-8 at the end of out.
void append_run(const ChunkModel& m, uint32_t charset, uint32_t first, uint32_t count, std::string& out) {
  const std::vector<uint8_t>& text = m.bytes(KVXRANGE_TEXT);
  std::vector<uint16_t> units;
  for (uint32_t k = 0; k < count && first + k < m.unit_count(KVXRANGE_TEXT); ++k)
    units.push_back(uint16_t(text[size_t(first + k) * 2] | text[size_t(first + k) * 2 + 1] << 8));
  // Surrogate pairs of Unicode runs go together; any other unit on its own.
  for (size_t k = 0; k < units.size(); ++k) {
    std::vector<uint16_t> one{units[k]};
    if (resolve_charset(charset) == KVXCS_UNICODE && units[k] >= 0xD800 && units[k] <= 0xDBFF && k + 1 < units.size())
      one.push_back(units[++k]);
    std::string utf8;
    out += units_to_utf8(charset, one, utf8) ? utf8 : "?";
  }
}

}  // namespace

std::string model_property(const ChunkModel& m, uint32_t number) {
  std::string out;
  uint32_t depth = 0;  // groups open inside the property's group, itself counted
  for (uint32_t i = 0; i < m.unit_count(KVXRANGE_ITEMS); ++i) {
    uint32_t kind = m.word(0, i, 0), a = m.word(0, i, 1), b = m.word(0, i, 2), c = m.word(0, i, 3);
    if (depth == 0) {
      if (kind == KVXITEM_GROUPOPEN && a == kPropertyGroup && b == number) depth = 1;
      continue;
    }
    if (kind == KVXITEM_GROUPOPEN) ++depth;
    else if (kind == KVXITEM_GROUPCLOSE && --depth == 0) break;
    else if (kind == KVXITEM_TEXT) append_run(m, a, b, c, out);
  }
  return out;
}

std::string model_text(const ChunkModel& m, bool page_parts) {
  std::string out;
  uint32_t in_property = 0;  // open property, format and style groups: no running text
  uint32_t in_part = 0;      // groups open since a page part's group opened (left out)
  uint64_t sheet_columns = 0, sheet_row = 0;  // of the sheet's size item, and the row reached
  SheetValueText values(m);                   // numeric cells' values as text
  size_t next_section = 1;                    // sections after the first start a line
  for (uint32_t i = 0; i < m.unit_count(KVXRANGE_ITEMS); ++i) {
    if (next_section < m.sections().size() && i == m.sections()[next_section].first_index) {
      for (; next_section < m.sections().size() && m.sections()[next_section].first_index == i; ++next_section) {}
      if (!out.empty() && out.back() != '\n') out += "\n";
      sheet_columns = sheet_row = 0;
    }
    uint32_t kind = m.word(0, i, 0), a = m.word(0, i, 1), b = m.word(0, i, 2), c = m.word(0, i, 3);
    if (!page_parts && (in_part > 0 || (kind == KVXITEM_GROUPOPEN && a == kPagePartGroup))) {
      if (kind == KVXITEM_GROUPOPEN) ++in_part;
      else if (kind == KVXITEM_GROUPCLOSE) --in_part;
      continue;
    }
    values.item(i, kind, a, b, c, out);
    if ((kind == KVXITEM_GROUPOPEN || kind == KVXITEM_GROUPCLOSE) && (a == kPropertyGroup || a == kFormatGroup || a == KVXGROUP_STYLE)) {
      if (kind == KVXITEM_GROUPOPEN) ++in_property;
      else if (in_property > 0) --in_property;
      continue;
    }
    if (in_property > 0) continue;
    if (kind == KVXITEM_GROUPOPEN && a == kNoteGroup) out += " ";  // a note's text apart from the word before
    // Sheet cells {0x46..0x4A, column, row} and runs of empty cells {0x57, count << 16,
    // column, row}: a tab between cells, a line end where a later row starts.
    if (kind == kSheetSize) sheet_columns = b;
    if ((kind >= kSheetCell && kind <= kLastSheetCell) || kind == kEmptyRun) {
      uint32_t column = kind == kEmptyRun ? b : a, row = kind == kEmptyRun ? c : b;
      if (column > 0 || row > 0) out += row != sheet_row ? "\n" : "\t";
      sheet_row = row;
      if (kind == kEmptyRun && sheet_columns > 0 && (a >> 16) > 0)
        sheet_row = (uint64_t(row) * sheet_columns + column + (a >> 16) - 1) / sheet_columns;
    }
    if (kind == KVXITEM_TEXT) {
      append_run(m, a, b, c, out);
    } else if (kind == kSpecialItem) {
      out += special_text(a);
    } else if (kind == KVXITEM_BREAK &&
               (a == KVXBREAK_PARAGRAPH || a == KVXBREAK_ROW || a == KVXBREAK_LINE || a == KVXBREAK_PAGE)) {
      out += "\n";
    } else if (kind == KVXITEM_BREAK && a == KVXBREAK_CELL) {
      out += "\t";
    }
  }
  return out;
}

}  // namespace kvx
