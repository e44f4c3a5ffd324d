// Chunk scripts (see chunk_script.h). The reader turns each line into its expansion (the
// items, records and group calls it stands for) and hands that to the ChunkBuilder; the
// writer walks a model's items, guesses the line for each, and keeps the line only when
// its expansion matches the model at the current position of every range, else it falls
// back to the raw forms. Units that no line accounts for are written as "record" lines
// just before the first line that needs a later position, so a written script builds
// the same model again.
//
// Lines (numbers decimal or 0x hex; texts in double quotes, UTF-8, with \\ \" \n \r \t and
// \u{hhhh} for a raw 16-bit unit):
//   section <wp|ss|db|bm|ar|dr|pr|ch|number> ["name"] [date <base> <flags>]
//                            a section (its name in range 9; a sheet's date base and flags)
//   text <set> "text"        a text run of the set (big5, cp1252, unicode, ...)
//   para / break <n>         item {0, 1} / {0, n}
//   group <code> <id> [<c>]  group open; end: the matching close
//   bookmark "name"          group open 0x20000002 naming a bookmark (name in range 9)
//   footnote                 item {0x2C, 1}: a footnote reference
//   field <n> / string <id>  items {0x1F, n} / {0x5A, id}
//   table <rows> <cols>      table start (and its nesting open in range 14)
//   cell [<colspan> <rowspan>]  a table cell, or in a sheet section the next sheet cell
//   cell <format>            in a sheet section: the next cell, a number shown in a format
//                            {0x48, column, row, format number}
//   endcell / endrow / endtable  cell end, row end (and its row item), table end
//   columns <n>              sheet column count {75, n}
//   cells <n>                a range-15 entry: n sheet cells from the next item on
//   value <number>           a data value (range 17) and its item {0xE0, unit}
//   object <type> <hex>      an embedded object: its bytes in range 3, its record in range 13
//                            and the item {0x1A, record index} that names it
//   item <kind> <a> <b> <c> [<hex>]   a raw item (hex: bytes appended to range 3 first)
//   bitmap <w> <h> <bits> <palette size> <flags> [<x units> <y units>]   a bitmap header
//   palette <rrggbb>...      the bitmap's palette (range 8)
//   transparency <colour or index> [<rrggbb>...]   the transparency item and its palette
//   band <width> <rows> <hex>  a band of pixel rows (range 5); endbitmap: the end item
//   drawing <x1> <y1> <x2> <y2> <x units> <y units> [<flags> <mode>]   a drawing frame
//   rect <l> <t> <r> <b> <rrggbb> / gradient <l> <t> <r> <b> <rrggbb> <rrggbb> <0|1>
//                            display-list entries (range 6); enddrawing: the list's end
//   record <range> <hex>     raw units of a range
#include "filters/framework/chunk_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "filters/framework/kvx_charsets.h"
#include "filters/framework/sheet_text.h"

namespace kvx {

namespace {

constexpr uint32_t kCellStart = 0x12;
constexpr uint32_t kRowItem = 0x13;
constexpr uint32_t kSheetColumns = 75;
constexpr uint32_t kSheetCell = 0x46;
constexpr uint32_t kNumberCell = 0x48;

const char* const kSectionWords[] = {"wp", "ss", "db", "", "bm", "ar", "dr", "pr", "ch"};

struct Item {
  uint32_t w[4];
};

// What one line stands for.
struct Expansion {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;  // before the items
  bool section = false;
  uint32_t section_type = 0;
  std::vector<uint16_t> section_name;
  uint32_t date_base = 0, date_flags = 0;
  std::vector<Item> items;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> after;  // records after the items
  int group = 0;  // +1 the first item opens a group, -1 it closes one
  bool text = false;
  uint32_t text_set = 0;
  std::vector<uint16_t> text_units;
};

// Table and sheet position shared by the reader and the writer.
struct State {
  uint32_t section_type = 0;
  uint32_t row = 0, col = 0, row_first_cell = 0, cells = 0;
  uint32_t sheet_columns = 0, sheet_cell = 0, range_cells = 0;
  std::vector<uint32_t> groups;
  std::array<uint32_t, KVXRANGE_COUNT> cursor{};  // units appended so far
  uint32_t next_item_id = 0;
};

std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
  std::vector<uint8_t> out;
  for (uint32_t w : ws) put_u32(out, w);
  return out;
}

std::vector<uint8_t> units_bytes(const std::vector<uint16_t>& units) {
  std::vector<uint8_t> out;
  for (uint16_t u : units) put_u16(out, u);
  return out;
}

// ---- Lexing ------------------------------------------------------------------------------

struct Token {
  bool quoted = false;
  std::string text;  // raw UTF-8 of a quoted text with escapes kept as \u{..} markers
  std::vector<std::pair<bool, uint32_t>> pieces;  // quoted: (raw unit?, code point or unit)
};

bool split_line(const std::string& line, std::vector<Token>& out, std::string& why) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    Token t;
    if (line[i] == '"') {
      t.quoted = true;
      ++i;
      std::string plain;
      auto flush = [&]() -> bool {
        if (plain.empty()) return true;
        std::vector<uint16_t> u;
        if (!utf8_to_units(KVXCS_UNICODE, plain, u)) return false;
        for (size_t k = 0; k < u.size(); ++k) {
          uint32_t cp = u[k];
          if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < u.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[k + 1] - 0xDC00);
            ++k;
          }
          t.pieces.push_back({false, cp});
        }
        plain.clear();
        return true;
      };
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          plain += c;
          continue;
        }
        if (i >= line.size()) break;
        char e = line[i++];
        if (e == 'n') plain += '\n';
        else if (e == 'r') plain += '\r';
        else if (e == 't') plain += '\t';
        else if (e == '\\' || e == '"') plain += e;
        else if (e == 'u' && i < line.size() && line[i] == '{') {
          size_t close = line.find('}', i);
          if (close == std::string::npos || close - i - 1 == 0 || close - i - 1 > 4) {
            why = "bad \\u{} escape";
            return false;
          }
          std::string hex = line.substr(i + 1, close - i - 1);
          if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            why = "bad \\u{} escape";
            return false;
          }
          if (!flush()) {
            why = "text is not UTF-8";
            return false;
          }
          t.pieces.push_back({true, uint32_t(std::strtoul(hex.c_str(), nullptr, 16))});
          i = close + 1;
        } else {
          why = std::string("unknown escape \\") + e;
          return false;
        }
      }
      if (!closed) {
        why = "text without its closing quote";
        return false;
      }
      if (!flush()) {
        why = "text is not UTF-8";
        return false;
      }
    } else {
      size_t end = line.find_first_of(" \t", i);
      if (end == std::string::npos) end = line.size();
      t.text = line.substr(i, end - i);
      i = end;
    }
    out.push_back(std::move(t));
  }
  return true;
}

bool number(const Token& t, uint32_t& v) {
  if (t.quoted || t.text.empty()) return false;
  const char* s = t.text.c_str();
  char* end = nullptr;
  errno = 0;
  unsigned long long x = std::strtoull(s, &end, 0);
  if (*end != '\0' || errno != 0 || x > 0xFFFFFFFFull || s[0] == '-' || s[0] == '+') return false;
  v = uint32_t(x);
  return true;
}

bool hex_bytes(const Token& t, std::vector<uint8_t>& out) {
  if (t.quoted || t.text.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < t.text.size(); i += 2) {
    char pair[3] = {t.text[i], t.text[i + 1], 0};
    if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
      return false;
    out.push_back(uint8_t(std::strtoul(pair, nullptr, 16)));
  }
  return true;
}

// Units of a quoted text in a set: characters encoded, \u{} units taken as they are.
bool text_units(const Token& t, uint32_t set, std::vector<uint16_t>& units, std::string& why) {
  units.clear();
  bool unicode = resolve_charset(set) == KVXCS_UNICODE;
  for (auto [raw, v] : t.pieces) {
    if (raw) {
      units.push_back(uint16_t(v));
    } else if (unicode && v > 0xFFFF) {
      units.push_back(uint16_t(0xD800 + ((v - 0x10000) >> 10)));
      units.push_back(uint16_t(0xDC00 + ((v - 0x10000) & 0x3FF)));
    } else {
      uint16_t u;
      if (!unicode_to_unit(set, v, u)) {
        char b[64];
        std::snprintf(b, sizeof b, "U+%04X has no character in set %s", unsigned(v), charset_name(set).c_str());
        why = b;
        return false;
      }
      units.push_back(u);
    }
  }
  return true;
}

// ---- Expansion of one line ---------------------------------------------------------------

// The expansion of one line: one member per kind of line, with the argument checks they
// share; each leaves its reason in why when the line is wrong.
class LineExpander {
 public:
  LineExpander(const std::vector<Token>& tok, State& st, Expansion& x, std::string& why)
      : tok_(tok), op_(tok[0].text), st_(st), x_(x), why_(why) {}

  bool section();
  bool text();
  bool bare();
  bool numbered();
  bool group();
  bool bookmark();
  bool table();
  bool cell();
  bool endrow();
  bool value();
  bool object();
  bool bitmap();
  bool palette();
  bool transparency();
  bool band();
  bool endbitmap();
  bool drawing();
  bool rect();
  bool enddrawing();
  bool item();
  bool record();

 private:
  bool fail(std::string why) {
    why_ = std::move(why);
    return false;
  }
  bool n(size_t i, uint32_t& v);
  bool count(size_t lo, size_t hi);
  bool colour(size_t i, uint32_t& v);
  bool colour_record(size_t i, uint32_t& n);
  bool sheet_section() const {
    return st_.section_type == KVXSECTION_SS || st_.section_type == KVXSECTION_DB;
  }
  bool number_cell();
  bool number_and_hex(uint32_t& a, std::vector<uint8_t>& bytes);

  const std::vector<Token>& tok_;
  const std::string& op_;
  State& st_;
  Expansion& x_;
  std::string& why_;
};

bool LineExpander::n(size_t i, uint32_t& v) {
  if (i >= tok_.size() || !number(tok_[i], v))
    return fail("argument " + std::to_string(i) + " of " + op_ + " must be a number");
  return true;
}

bool LineExpander::count(size_t lo, size_t hi) {
  if (tok_.size() - 1 < lo || tok_.size() - 1 > hi)
    return fail(op_ + " takes " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + "-" + std::to_string(hi)) +
                " arguments");
  return true;
}

// "<op> <number> <hex>": the number and the bytes.
bool LineExpander::number_and_hex(uint32_t& a, std::vector<uint8_t>& bytes) {
  if (!count(2, 2) || !n(1, a)) return false;
  if (!hex_bytes(tok_[2], bytes)) return fail(op_ + " bytes must be hex pairs");
  return true;
}

bool LineExpander::section() {
  if (!count(1, 5)) return false;
  x_.section = true;
  bool found = false;
  for (uint32_t i = 0; i < 9; ++i)
    if (tok_[1].text == kSectionWords[i] && kSectionWords[i][0]) x_.section_type = i, found = true;
  if (!found && !n(1, x_.section_type)) return false;
  size_t at = 2;
  if (tok_.size() > at && tok_[at].quoted) {
    if (!text_units(tok_[at], KVXCS_UNICODE, x_.section_name, why_)) return false;
    ++at;
  }
  if (tok_.size() > at) {
    if (tok_.size() != at + 3 || tok_[at].text != "date") return fail("section takes a quoted name and date <base> <flags>");
    if (!n(at + 1, x_.date_base) || !n(at + 2, x_.date_flags)) return false;
  }
  return true;
}

bool LineExpander::text() {
  if (!count(2, 2)) return false;
  uint32_t set = charset_from_name(tok_[1].text);
  if (set == 0 && !n(1, set)) return fail("unknown character set " + tok_[1].text);
  if (!tok_[2].quoted) return fail("the text is quoted");
  x_.text = true;
  x_.text_set = set;
  return text_units(tok_[2], set, x_.text_units, why_);
}

// Lines without arguments: para, footnote, endcell, endtable, end.
bool LineExpander::bare() {
  if (!count(0, 0)) return false;
  if (op_ == "para") x_.items.push_back({{KVXITEM_BREAK, KVXBREAK_PARAGRAPH, 0, 0}});
  if (op_ == "footnote") x_.items.push_back({{KVXITEM_FOOTNOTE, 1, 0, 0}});
  if (op_ == "endcell") x_.items.push_back({{KVXITEM_BREAK, KVXBREAK_CELL, 0, 0}});
  if (op_ == "endtable") {
    x_.items.push_back({{KVXITEM_TABLEEND, 0, 0, 0}});
    x_.after.push_back({KVXRANGE_NESTING, words({17, 0, 0, st_.next_item_id})});
  }
  if (op_ == "end") {
    if (st_.groups.empty()) return fail("end without an open group");
    x_.items.push_back({{KVXITEM_GROUPCLOSE, st_.groups.back(), 0, 0}});
    x_.group = -1;
  }
  return true;
}

// Lines of one number: break, field, string, columns, cells.
bool LineExpander::numbered() {
  uint32_t a = 0;
  if (!count(1, 1) || !n(1, a)) return false;
  if (op_ == "break") x_.items.push_back({{KVXITEM_BREAK, a, 0, 0}});
  if (op_ == "field") x_.items.push_back({{KVXITEM_FIELD, a, 0, 0}});
  if (op_ == "string") x_.items.push_back({{KVXITEM_STRING, a, 0, 0}});
  if (op_ == "columns") x_.items.push_back({{kSheetColumns, a, 0, 0}});
  if (op_ == "cells") x_.records.push_back({KVXRANGE_CELLRANGES, words({st_.next_item_id, st_.range_cells, a, 0})});
  return true;
}

bool LineExpander::group() {
  uint32_t a = 0, b = 0, c = 0;
  if (!count(2, 3) || !n(1, a) || !n(2, b) || (tok_.size() == 4 && !n(3, c))) return false;
  x_.items.push_back({{KVXITEM_GROUPOPEN, a, b, c}});
  x_.group = 1;
  return true;
}

bool LineExpander::bookmark() {
  if (!count(1, 1) || !tok_[1].quoted) return fail("bookmark takes a quoted name");
  std::vector<uint16_t> name;
  if (!text_units(tok_[1], KVXCS_UNICODE, name, why_)) return false;
  x_.records.push_back({KVXRANGE_NAMES, units_bytes(name)});
  x_.items.push_back({{KVXITEM_GROUPOPEN, KVXGROUP_BOOKMARK, st_.cursor[KVXRANGE_NAMES], uint32_t(name.size())}});
  x_.group = 1;
  return true;
}

bool LineExpander::table() {
  uint32_t a = 0, b = 0;
  if (!count(2, 2) || !n(1, a) || !n(2, b)) return false;
  x_.items.push_back({{KVXITEM_TABLESTART, a, b, 0}});
  x_.after.push_back({KVXRANGE_NESTING, words({16, 0, 0, st_.next_item_id})});
  return true;
}

// "cell <format>" in a sheet section: the next cell, a number shown in a format.
bool LineExpander::number_cell() {
  uint32_t c = 0;
  if (!n(1, c)) return false;
  if (st_.sheet_columns == 0) return fail("a sheet cell before columns");
  x_.items.push_back({{kNumberCell, st_.sheet_cell % st_.sheet_columns, st_.sheet_cell / st_.sheet_columns, c}});
  return true;
}

bool LineExpander::cell() {
  if (tok_.size() == 2 && sheet_section()) return number_cell();
  if (tok_.size() != 1 && !count(2, 2)) return false;
  uint32_t c = 1, d = 1;
  if (tok_.size() == 3 && (!n(1, c) || !n(2, d))) return false;
  if (c > 0xFFFF || d > 0xFFFF) return fail("spans above 65535");
  if (sheet_section()) {
    if (tok_.size() != 1) return fail("sheet cells have no spans");
    if (st_.sheet_columns == 0) return fail("a sheet cell before columns");
    x_.items.push_back({{kSheetCell, st_.sheet_cell % st_.sheet_columns, st_.sheet_cell / st_.sheet_columns, 0}});
    return true;
  }
  uint32_t spans = c | d << 16;
  x_.items.push_back({{kCellStart, st_.row, st_.col, spans}});
  x_.after.push_back({KVXRANGE_CELLS, words({kCellStart, st_.row, st_.col, spans})});
  return true;
}

bool LineExpander::endrow() {
  if (!count(0, 0)) return false;
  x_.items.push_back({{KVXITEM_BREAK, KVXBREAK_ROW, 0, 0}});
  x_.after.push_back({KVXRANGE_ROWS, words({kRowItem, st_.row, st_.row_first_cell, st_.cells - st_.row_first_cell})});
  return true;
}

bool LineExpander::value() {
  if (!count(1, 1) || tok_[1].quoted) return fail("value takes a number");
  char* end = nullptr;
  double v = std::strtod(tok_[1].text.c_str(), &end);
  if (*end != '\0' || tok_[1].text.empty() || !std::isfinite(v)) return fail("value takes a number");
  std::vector<uint8_t> rec = words({1, 0});
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  put_u32(rec, uint32_t(bits));
  put_u32(rec, uint32_t(bits >> 32));
  x_.records.push_back({KVXRANGE_VALUES, rec});
  x_.items.push_back({{KVXITEM_DATAVALUE, st_.cursor[KVXRANGE_VALUES], 0, 0}});
  return true;
}

bool LineExpander::object() {
  std::vector<uint8_t> bytes;
  uint32_t a = 0;
  if (!number_and_hex(a, bytes)) return false;
  x_.records.push_back({KVXRANGE_RECORDS, bytes});
  KVXOBJECTITEM rec{};
  rec.GraphicType = a;
  rec.DataFirst = st_.cursor[KVXRANGE_RECORDS];
  rec.DataLength = uint32_t(bytes.size());
  const auto* raw = reinterpret_cast<const uint8_t*>(&rec);
  x_.records.push_back({KVXRANGE_OBJECTS, std::vector<uint8_t>(raw, raw + sizeof rec)});
  x_.items.push_back({{KVXITEM_GRAPHIC, st_.cursor[KVXRANGE_OBJECTS], 0, 0}});
  return true;
}

// Pictures: bitmap sections and drawings (kvx_abi.h, picture content).
bool LineExpander::colour(size_t i, uint32_t& v) {
  std::vector<uint8_t> rgb;
  if (i >= tok_.size() || !hex_bytes(tok_[i], rgb) || rgb.size() != 3)
    return fail("argument " + std::to_string(i) + " of " + op_ + " must be a colour rrggbb");
  v = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
  return true;
}

// Colours from token i on as a range-8 record padded to whole units.
bool LineExpander::colour_record(size_t i, uint32_t& n) {
  std::vector<uint8_t> rec;
  for (n = 0; i + n < tok_.size(); ++n) {
    uint32_t v;
    if (!colour(i + n, v)) return false;
    put_u32(rec, v);
  }
  while (rec.size() % 16 != 0) rec.push_back(0);
  if (!rec.empty()) x_.records.push_back({KVXRANGE_PALETTES, rec});
  return true;
}

bool LineExpander::bitmap() {
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
  if (!count(5, 7) || !n(1, a) || !n(2, b) || !n(3, c) || !n(4, d) || !n(5, e)) return false;
  if (tok_.size() == 8 && (!n(6, f) || !n(7, g))) return false;
  if (tok_.size() == 7) return fail("bitmap units come in pairs");
  if (d > 0xFFFF || c > 0xFFFF) return fail("bits and palette size are 16-bit");
  x_.records.push_back({KVXRANGE_BMHEADERS, words({a, b, f, g})});
  x_.items.push_back({{KVXITEM_BMHEADER, st_.cursor[KVXRANGE_BMHEADERS], c | d << 16, e}});
  return true;
}

bool LineExpander::palette() {
  uint32_t count_colours;
  if (tok_.size() < 2) return fail("palette takes colours");
  if (!colour_record(1, count_colours)) return false;
  x_.items.push_back({{KVXITEM_BMPALETTE, st_.cursor[KVXRANGE_PALETTES], count_colours, 0}});
  return true;
}

bool LineExpander::transparency() {
  uint32_t a = 0, count_colours = 0;
  if (tok_.size() < 2 || !n(1, a)) return false;
  if (!colour_record(2, count_colours)) return false;
  x_.items.push_back({{KVXITEM_BMTRANSPARENCY, a, count_colours ? st_.cursor[KVXRANGE_PALETTES] : 0, count_colours}});
  return true;
}

bool LineExpander::band() {
  std::vector<uint8_t> bytes;
  uint32_t a = 0, b = 0;
  if (!count(3, 3) || !n(1, a) || !n(2, b)) return false;
  if (!hex_bytes(tok_[3], bytes)) return fail("band bytes must be hex pairs");
  while (bytes.size() % 16 != 0) bytes.push_back(0);
  if (!bytes.empty()) x_.records.push_back({KVXRANGE_PIXELS, bytes});
  x_.items.push_back({{KVXITEM_BMBAND, st_.cursor[KVXRANGE_PIXELS], a, b}});
  return true;
}

bool LineExpander::endbitmap() {
  if (!count(0, 0)) return false;
  x_.items.push_back({{KVXITEM_BREAK, 0, 0, 0}});
  return true;
}

bool LineExpander::drawing() {
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
  if (!count(6, 8) || !n(1, a) || !n(2, b) || !n(3, c) || !n(4, d) || !n(5, e) || !n(6, f)) return false;
  if (tok_.size() == 9 && (!n(7, g) || !n(8, h))) return false;
  if (tok_.size() == 8) return fail("drawing flags and mode come in a pair");
  x_.records.push_back({KVXRANGE_DRAWINGS, words({a, b, c, d, e, f, 0, 0})});
  x_.items.push_back({{KVXITEM_DRAWFRAME, st_.cursor[KVXRANGE_DRAWINGS], g, h}});
  return true;
}

// rect and gradient: display-list entries.
bool LineExpander::rect() {
  uint32_t a = 0, b = 0, c = 0, d = 0, c1, c2 = 0, dir = 0;
  bool rect = op_ == "rect";
  if (!count(rect ? 5 : 7, rect ? 5 : 7) || !n(1, a) || !n(2, b) || !n(3, c) || !n(4, d) || !colour(5, c1)) return false;
  if (!rect && (!colour(6, c2) || !n(7, dir))) return false;
  if (rect && (a > 0x7FFF || b > 0x7FFF || c > 0x7FFF || d > 0x7FFF)) return fail("rect corners above 32767");
  x_.records.push_back({KVXRANGE_DRAWINGS, rect ? words({KVXDRAWOP_RECT, c1, a | b << 16, c | d << 16})
                                                : words({KVXDRAWOP_GRADIENT, c1, c2, dir, a, b, c, d})});
  return true;
}

bool LineExpander::enddrawing() {
  if (!count(0, 0)) return false;
  x_.records.push_back({KVXRANGE_DRAWINGS, words({KVXDRAWOP_END, 0, 0, 0})});
  return true;
}

bool LineExpander::item() {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  if (!count(4, 5) || !n(1, a) || !n(2, b) || !n(3, c) || !n(4, d)) return false;
  if (a == KVXITEM_GROUPOPEN || a == KVXITEM_GROUPCLOSE) return fail("groups are opened with group and closed with end");
  if (tok_.size() == 6) {
    std::vector<uint8_t> bytes;
    if (!hex_bytes(tok_[5], bytes)) return fail("item bytes must be hex pairs");
    x_.records.push_back({KVXRANGE_RECORDS, bytes});
  }
  x_.items.push_back({{a, b, c, d}});
  return true;
}

bool LineExpander::record() {
  std::vector<uint8_t> bytes;
  uint32_t a = 0;
  if (!number_and_hex(a, bytes)) return false;
  x_.records.push_back({a, bytes});
  return true;
}

// Each line's word and the member that expands it.
constexpr std::pair<std::string_view, bool (LineExpander::*)()> kLineKinds[] = {
    {"section", &LineExpander::section},       {"text", &LineExpander::text},
    {"para", &LineExpander::bare},             {"footnote", &LineExpander::bare},
    {"endcell", &LineExpander::bare},          {"endtable", &LineExpander::bare},
    {"end", &LineExpander::bare},              {"break", &LineExpander::numbered},
    {"field", &LineExpander::numbered},        {"string", &LineExpander::numbered},
    {"columns", &LineExpander::numbered},      {"cells", &LineExpander::numbered},
    {"group", &LineExpander::group},           {"bookmark", &LineExpander::bookmark},
    {"table", &LineExpander::table},           {"cell", &LineExpander::cell},
    {"endrow", &LineExpander::endrow},         {"value", &LineExpander::value},
    {"object", &LineExpander::object},         {"bitmap", &LineExpander::bitmap},
    {"palette", &LineExpander::palette},       {"transparency", &LineExpander::transparency},
    {"band", &LineExpander::band},             {"endbitmap", &LineExpander::endbitmap},
    {"drawing", &LineExpander::drawing},       {"rect", &LineExpander::rect},
    {"gradient", &LineExpander::rect},         {"enddrawing", &LineExpander::enddrawing},
    {"item", &LineExpander::item},             {"record", &LineExpander::record},
};

bool expand(const std::vector<Token>& tok, State& st, Expansion& x, std::string& why) {
  const std::string& op = tok[0].text;
  LineExpander line(tok, st, x, why);
  for (const auto& [word, expand_line] : kLineKinds)
    if (op == word) return (line.*expand_line)();
  why = "unknown line " + op;
  return false;
}

// Moves the table and sheet state past an expansion (after it was applied).
void advance(State& st, const Expansion& x, const std::string& op) {
  if (x.section) {
    st = State{st.section_type, 0, 0, 0, 0, 0, 0, 0, {}, st.cursor, st.next_item_id};
    st.section_type = x.section_type;
  }
  if (op == "table") st.row = st.col = st.row_first_cell = st.cells = 0;
  if (op == "cell" && !x.items.empty() && x.items[0].w[0] == kCellStart) {
    st.col += x.items[0].w[3] & 0xFFFF;
    ++st.cells;
  }
  if (op == "cell" && !x.items.empty() && (x.items[0].w[0] == kSheetCell || x.items[0].w[0] == kNumberCell))
    ++st.sheet_cell;
  if (op == "endrow") {
    ++st.row;
    st.col = 0;
    st.row_first_cell = st.cells;
  }
  if (op == "columns") st.sheet_columns = x.items[0].w[1];
  if (op == "cells") st.range_cells += x.records[0].second.size() >= 12 ? uint32_t(x.records[0].second[8]) |
                                                                            uint32_t(x.records[0].second[9]) << 8 |
                                                                            uint32_t(x.records[0].second[10]) << 16 |
                                                                            uint32_t(x.records[0].second[11]) << 24
                                                                      : 0;
  if (x.group > 0) st.groups.push_back(x.items[0].w[1]);
  if (x.group < 0) st.groups.pop_back();
}

bool apply(ChunkBuilder& builder, State& st, const Expansion& x, std::string& why) {
  auto add_records = [&](const auto& list) {
    for (const auto& [range, bytes] : list) {
      uint32_t first = 0;
      if (!builder.append(range, bytes, &first)) return why = builder.error(), false;
      st.cursor[range] = first + uint32_t(bytes.size() / range_unit_size(range));
    }
    return true;
  };
  if (!add_records(x.records)) return false;
  if (x.section) {
    if (!builder.section(x.section_type, x.section_name, x.date_base, x.date_flags)) return why = builder.error(), false;
    st.cursor[KVXRANGE_NAMES] += uint32_t(x.section_name.size());
  }
  if (x.text) {
    if (!builder.text(x.text_set, x.text_units)) return why = builder.error(), false;
    st.cursor[KVXRANGE_TEXT] += uint32_t(x.text_units.size());
  }
  for (size_t i = 0; i < x.items.size(); ++i) {
    const Item& it = x.items[i];
    bool ok = (i == 0 && x.group > 0) ? builder.group_open(it.w[1], it.w[2], it.w[3])
              : (i == 0 && x.group < 0) ? builder.group_close()
                                        : builder.item(it.w[0], it.w[1], it.w[2], it.w[3]);
    if (!ok) return why = builder.error(), false;
  }
  if (!add_records(x.after)) return false;
  return true;
}

}  // namespace

bool is_chunk_script(const std::string& head) {
  std::string magic = kChunkScriptMagic;
  return head.compare(0, magic.size(), magic) == 0 &&
         (head.size() == magic.size() || head[magic.size()] == '\n' || head[magic.size()] == '\r');
}

KVXSTATUS read_chunk_script(const std::string& text, std::unique_ptr<ChunkModel>& model, std::string* error) {
  model.reset();
  ChunkBuilder builder;
  State st;
  // Lines as std::getline cuts them: at each "\n", a last line without one kept.
  size_t next_line = 0;
  auto getline = [&](std::string& out) {
    if (next_line >= text.size()) return false;
    const size_t end = std::min(text.find('\n', next_line), text.size());
    out.assign(text, next_line, end - next_line);
    next_line = end + 1;
    return true;
  };
  std::string line;
  size_t number_of_line = 0;
  uint32_t chunk = 0, in_chunk = 0;
  bool started = false;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number_of_line) + ": " + why;
    return KVXERR_BADFORMAT;
  };
  while (getline(line)) {
    ++number_of_line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number_of_line == 1) {
      if (line != kChunkScriptMagic) return fail("not a chunk script");
      continue;
    }
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<Token> tok;
    std::string why;
    if (!split_line(line, tok, why)) return fail(why);
    if (tok[0].quoted) return fail("a line starts with its name");
    // The id the next item gets (a new chunk at each section and every 65,536 items).
    st.next_item_id = in_chunk == 0x10000 ? (chunk + 1) << 16 : (chunk << 16 | in_chunk);
    Expansion x;
    if (!expand(tok, st, x, why)) return fail(why);
    if (x.section) {
      chunk = started ? chunk + 1 : 0;
      in_chunk = 0;
      started = true;
    }
    if (!apply(builder, st, x, why)) return fail(why);
    size_t n_items = x.items.size() + (x.text ? 1 : 0);
    for (size_t i = 0; i < n_items; ++i) {
      if (in_chunk == 0x10000) {
        ++chunk;
        in_chunk = 0;
      }
      ++in_chunk;
    }
    advance(st, x, tok[0].text);
  }
  if (number_of_line == 0) return fail("empty file");
  model = builder.finish();
  if (!model) return fail(builder.error());
  return KVX_OK;
}

namespace {

std::string num(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, v < 0x10000 ? "%u" : "0x%X", unsigned(v));
  return b;
}

std::string hex(const uint8_t* p, size_t n) {
  static const char* const digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

void put_utf8(std::string& out, uint32_t cp) {
  std::vector<uint16_t> u;
  if (cp > 0xFFFF) {
    u = {uint16_t(0xD800 + ((cp - 0x10000) >> 10)), uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF))};
  } else {
    u = {uint16_t(cp)};
  }
  std::string s;
  units_to_utf8(KVXCS_UNICODE, u, s);
  out += s;
}

// A quoted text of units in a set: characters that come back as the same unit are written
// as UTF-8, every other unit as \u{hhhh}.
std::string quote(uint32_t set, const uint16_t* units, size_t n) {
  std::string out = "\"";
  bool unicode = resolve_charset(set) == KVXCS_UNICODE;
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = 0;
    uint16_t back = 0;
    bool ok;
    if (unicode && units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + (uint32_t(units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      put_utf8(out, cp);
      ++i;
      continue;
    }
    ok = unit_to_unicode(set, units[i], cp) && unicode_to_unit(set, cp, back) && back == units[i] && cp >= 0x20 &&
         cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
    if (ok && (cp == '"' || cp == '\\')) {
      out += '\\';
      out += char(cp);
    } else if (ok) {
      put_utf8(out, cp);
    } else {
      char b[16];
      std::snprintf(b, sizeof b, "\\u{%04X}", unsigned(units[i]));
      out += b;
    }
  }
  return out + "\"";
}

class Writer {
 public:
  Writer(const ChunkModel& m, std::string& out) : m_(m), out_(out) {}

  bool run(std::string& why) {
    out_ = std::string(kChunkScriptMagic) + "\n";
    const auto& sections = m_.sections();
    size_t s = 0;
    uint32_t count = m_.unit_count(0);
    for (uint32_t i = 0; i <= count; ++i) {
      while (s < sections.size() && sections[s].first_index == i) {
        if (!section(s++, why)) return false;
      }
      if (i == count) break;
      st_.next_item_id = m_.id_at(0, i);
      cells_entry();
      if (!item(i, why)) return false;
    }
    for (uint32_t r = 2; r < KVXRANGE_COUNT; ++r) gap(r, m_.unit_count(r));
    return true;
  }

 private:
  const uint8_t* unit(uint32_t range, uint32_t index) const {
    return m_.bytes(range).data() + size_t(index) * range_unit_size(range);
  }

  // Writes the units of a range from its cursor up to index as record lines.
  void gap(uint32_t range, uint32_t index) {
    if (range == KVXRANGE_GROUPS || index <= st_.cursor[range]) return;
    uint32_t size = range_unit_size(range);
    uint32_t per_line = std::max<uint32_t>(1, 32 / size);
    for (uint32_t u = st_.cursor[range]; u < index; u += per_line) {
      uint32_t n = std::min(per_line, index - u);
      out_ += "record " + num(range) + " " + hex(unit(range, u), size_t(n) * size) + "\n";
    }
    st_.cursor[range] = index;
  }

  // True when the expansion's records lie in the model at the range cursors.
  bool records_match(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& list,
                     std::array<uint32_t, KVXRANGE_COUNT>& cursor) const {
    for (const auto& [range, bytes] : list) {
      if (range >= KVXRANGE_COUNT) return false;
      size_t at = size_t(cursor[range]) * range_unit_size(range);
      const std::vector<uint8_t>& b = m_.bytes(range);
      if (at + bytes.size() > b.size() || std::memcmp(b.data() + at, bytes.data(), bytes.size()) != 0) return false;
      cursor[range] += uint32_t(bytes.size() / range_unit_size(range));
    }
    return true;
  }

  // Tries a line: expands it and keeps it when it yields exactly the model's items from
  // index i (and its records at the cursors).
  bool try_line(const std::string& line, uint32_t i, uint32_t& used) {
    std::vector<Token> tok;
    std::string why;
    Expansion x;
    State probe = st_;
    if (!split_line(line, tok, why) || !expand(tok, probe, x, why)) return false;
    std::array<uint32_t, KVXRANGE_COUNT> cursor = st_.cursor;
    if (!records_match(x.records, cursor)) return false;
    std::vector<Item> items = x.items;
    if (x.text) {
      if (cursor[KVXRANGE_TEXT] + x.text_units.size() > m_.unit_count(KVXRANGE_TEXT)) return false;
      for (size_t k = 0; k < x.text_units.size(); ++k) {
        uint16_t u = uint16_t(unit(KVXRANGE_TEXT, cursor[KVXRANGE_TEXT] + uint32_t(k))[0] |
                              unit(KVXRANGE_TEXT, cursor[KVXRANGE_TEXT] + uint32_t(k))[1] << 8);
        if (u != x.text_units[k]) return false;
      }
      items.insert(items.begin(), Item{{KVXITEM_TEXT, x.text_set, cursor[KVXRANGE_TEXT], uint32_t(x.text_units.size())}});
      cursor[KVXRANGE_TEXT] += uint32_t(x.text_units.size());
    }
    for (size_t k = 0; k < items.size(); ++k) {
      if (i + k >= m_.unit_count(0)) return false;
      for (uint32_t w = 0; w < 4; ++w)
        if (m_.word(0, i + uint32_t(k), w) != items[k].w[w]) return false;
    }
    if (!records_match(x.after, cursor)) return false;
    if (x.group > 0 && (items[0].w[1] == KVXGROUP_STYLE || items[0].w[1] == KVXGROUP_PICTURE)) ++cursor[KVXRANGE_GROUPS];
    out_ += line + "\n";
    st_.cursor = cursor;
    advance(st_, x, tok[0].text);
    st_.cursor = cursor;
    used = uint32_t(items.size());
    return true;
  }

  bool section(size_t s, std::string& why) {
    uint32_t type = m_.word(KVXRANGE_SECTIONS, uint32_t(s), 0);
    uint32_t name_unit = m_.word(KVXRANGE_SECTIONS, uint32_t(s), 1);
    uint32_t name_len = m_.word(KVXRANGE_SECTIONS, uint32_t(s), 2);
    std::string line = "section ";
    line += type < 9 && kSectionWords[type][0] ? std::string(kSectionWords[type]) : num(type);
    if (name_len > 0) {
      if (name_unit < st_.cursor[KVXRANGE_NAMES] || name_unit + uint64_t(name_len) > m_.unit_count(KVXRANGE_NAMES))
        return why = "a section name out of order", false;
      gap(KVXRANGE_NAMES, name_unit);
      std::vector<uint16_t> name = units_at(KVXRANGE_NAMES, name_unit, name_len);
      line += " " + quote(KVXCS_UNICODE, name.data(), name.size());
    }
    uint32_t date_base = m_.word(KVXRANGE_SECTIONS, uint32_t(s), 4), date_flags = m_.word(KVXRANGE_SECTIONS, uint32_t(s), 5);
    if (date_base != 0 || date_flags != 0) line += " date " + num(date_base) + " " + num(date_flags);
    std::vector<Token> tok;
    Expansion x;
    if (!split_line(line, tok, why) || !expand(tok, st_, x, why)) return false;
    out_ += line + "\n";
    st_.cursor[KVXRANGE_NAMES] += name_len;
    ++st_.cursor[KVXRANGE_SECTIONS];
    advance(st_, x, "section");
    return true;
  }

  // A range-15 entry that starts at the next item becomes a "cells" line.
  void cells_entry() {
    uint32_t c = st_.cursor[KVXRANGE_CELLRANGES];
    if (c >= m_.unit_count(KVXRANGE_CELLRANGES)) return;
    if (m_.word(KVXRANGE_CELLRANGES, c, 0) != st_.next_item_id) return;
    uint32_t dummy = 0;
    try_line("cells " + num(m_.word(KVXRANGE_CELLRANGES, c, 2)), 0, dummy);
  }

  // The units of a 16-bit range from first on.
  std::vector<uint16_t> units_at(uint32_t range, uint32_t first, uint32_t n) const {
    std::vector<uint16_t> u(n);
    for (uint32_t k = 0; k < n; ++k) u[k] = uint16_t(unit(range, first + k)[0] | unit(range, first + k)[1] << 8);
    return u;
  }

  // A bookmark's group open as a "bookmark" line, kept when it builds the model again.
  bool bookmark(uint32_t& i, uint32_t b, uint32_t c) {
    if (b < st_.cursor[KVXRANGE_NAMES] || uint64_t(b) + c > m_.unit_count(KVXRANGE_NAMES)) return false;
    std::vector<uint16_t> u = units_at(KVXRANGE_NAMES, b, c);
    uint32_t saved = st_.cursor[KVXRANGE_NAMES];
    st_.cursor[KVXRANGE_NAMES] = b;
    uint32_t used = 0;
    std::string line = "bookmark " + quote(KVXCS_UNICODE, u.data(), u.size());
    st_.cursor[KVXRANGE_NAMES] = saved;
    // The gap goes out only when the line will be kept (it only appends to the
    // script, so the script is cut back to its length before it).
    State keep = st_;
    const size_t out_keep = out_.size();
    gap(KVXRANGE_NAMES, b);
    if (try_line(line, i, used)) {
      i += used - 1;
      return true;
    }
    st_ = keep;
    out_.resize(out_keep);
    return false;
  }

  // The "text" line of a text item whose units lie at or after the cursor; "" otherwise.
  std::string text_line(uint32_t set, uint32_t first, uint32_t n) {
    if (first < st_.cursor[KVXRANGE_TEXT] || uint64_t(first) + n > m_.unit_count(KVXRANGE_TEXT)) return "";
    gap(KVXRANGE_TEXT, first);
    std::vector<uint16_t> u = units_at(KVXRANGE_TEXT, first, n);
    std::string name = charset_name(set).empty() ? num(set) : charset_name(set);
    return "text " + name + " " + quote(set, u.data(), u.size());
  }

  // The "value" line of a data value at or after the cursor; "" otherwise.
  std::string value_line(uint32_t a) {
    if (a >= m_.unit_count(KVXRANGE_VALUES) || a < st_.cursor[KVXRANGE_VALUES] || m_.word(KVXRANGE_VALUES, a, 0) != 1)
      return "";
    uint64_t bits = uint64_t(m_.word(KVXRANGE_VALUES, a, 2)) | uint64_t(m_.word(KVXRANGE_VALUES, a, 3)) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    if (!std::isfinite(v)) return "";
    gap(KVXRANGE_VALUES, a);
    return "value " + shortest_number(v);
  }

  // The "object" line of an embedded object whose record and bytes lie at or after the
  // cursors; "" otherwise.
  std::string object_line(uint32_t a) {
    if (a >= m_.unit_count(KVXRANGE_OBJECTS) || a < st_.cursor[KVXRANGE_OBJECTS]) return "";
    uint32_t first = m_.word(KVXRANGE_OBJECTS, a, 1), len = m_.word(KVXRANGE_OBJECTS, a, 12);
    if (first < st_.cursor[KVXRANGE_RECORDS] || uint64_t(first) + len > m_.unit_count(KVXRANGE_RECORDS)) return "";
    gap(KVXRANGE_OBJECTS, a);
    gap(KVXRANGE_RECORDS, first);
    return "object " + num(m_.word(KVXRANGE_OBJECTS, a, 0)) + " " + hex(unit(KVXRANGE_RECORDS, first), len);
  }

  // The lines that may stand for an item {k, a, b, c}, the likeliest first (the raw
  // "item" line, which the caller adds, comes after them). "" stands for none.
  std::vector<std::string> guesses(uint32_t k, uint32_t a, uint32_t b, uint32_t c) {
    const bool bare = b == 0 && c == 0;
    switch (k) {
      case KVXITEM_TEXT: return {text_line(a, b, c)};
      case KVXITEM_BREAK:
        if (!bare) return {};
        return {a == KVXBREAK_PARAGRAPH ? "para" : a == KVXBREAK_CELL ? "endcell" : a == KVXBREAK_ROW ? "endrow" : "",
                "break " + num(a)};
      case KVXITEM_GROUPOPEN: return {"group " + num(a) + " " + num(b) + (c ? " " + num(c) : std::string())};
      case KVXITEM_GROUPCLOSE: return {"end"};
      case KVXITEM_FOOTNOTE: return {a == 1 && bare ? "footnote" : ""};
      case KVXITEM_FIELD: return {bare ? "field " + num(a) : ""};
      case KVXITEM_STRING: return {bare ? "string " + num(a) : ""};
      case kSheetColumns: return {bare ? "columns " + num(a) : ""};
      case KVXITEM_TABLESTART: return {c == 0 ? "table " + num(a) + " " + num(b) : ""};
      case KVXITEM_TABLEEND: return {"endtable"};
      case kCellStart:
        return {(c & 0xFFFF) == 1 && (c >> 16) == 1 ? "cell" : "cell " + num(c & 0xFFFF) + " " + num(c >> 16)};
      case kSheetCell: return {"cell"};
      case kNumberCell: return {"cell " + num(c)};
      case KVXITEM_DATAVALUE: return {value_line(a)};
      case KVXITEM_GRAPHIC: return {object_line(a)};
      default: return {};
    }
  }

  bool item(uint32_t& i, std::string& why) {
    uint32_t k = m_.word(0, i, 0), a = m_.word(0, i, 1), b = m_.word(0, i, 2), c = m_.word(0, i, 3);
    if (k == KVXITEM_GROUPOPEN && a == KVXGROUP_BOOKMARK && bookmark(i, b, c)) return true;
    std::vector<std::string> lines = guesses(k, a, b, c);
    if (k != KVXITEM_GROUPOPEN && k != KVXITEM_GROUPCLOSE) lines.push_back("item " + num(k) + " " + num(a) + " " + num(b) + " " + num(c));
    for (const std::string& line : lines) {
      uint32_t used = 0;
      if (!line.empty() && try_line(line, i, used)) {
        i += used - 1;
        return true;
      }
    }
    return why = "item " + num(m_.id_at(0, i)) + " cannot be written", false;
  }

  const ChunkModel& m_;
  std::string& out_;
  State st_;
};

}  // namespace

bool write_chunk_script(const ChunkModel& model, std::string& out, std::string* error) {
  std::string why;
  Writer w(model, out);
  if (!w.run(why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

}  // namespace kvx
