// The ODS reader: an OpenDocument spreadsheet through ZipPackage and libxml2. Each
// table:table is an ss section with the ODF date base (serial 0 = 30 December 1899, no
// leap-day flag); rows and cells with their repeat counts (repeats of empty rows and
// cells take no room; repeats of filled ones are capped); strings as text, booleans as
// TRUE and FALSE; float, percentage, currency, date and time values as data values (dates
// and times turned into serials) in the number format of their cell style's data style
// (a cell without a style takes its row's default cell style, else its column's),
// compiled from the number:*-style elements with their style:map conditions. A package
// whose manifest holds encryption data is refused with KVXERR_ENCRYPTED.
//
// Cost: repeats of empty rows and cells only move the position, so a sheet costs what its
// filled cells cost in the sheet writer (sheet_writer.h), wherever they stand. A filled
// row or cell gives at most kMaxRepeat copies, and all copies of a document together at
// most kCopiesPerByte per byte of content.xml; so the cells are at most the cell elements
// plus 64 per byte, and the time at most kMaxRepeat walks of each row. Copies past either
// limit, and filled cells past row 1,048,576 or column 16,384, are left out and the
// document is marked cut.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>

#include "filters/framework/readers/office_common.h"
#include "filters/framework/readers/reader.h"
#include "filters/framework/readers/sheet_writer.h"
#include "filters/framework/readers/zip_package.h"
#include "filters/sheet_numbers/locales.h"

namespace kvx::readers {

namespace {

constexpr uint32_t kMaxRepeat = 1024;    // copies of one filled cell or row
constexpr uint32_t kMaxRows = SheetWriter::kMaxRows;  // rows of a sheet, repeats counted
constexpr uint64_t kCopiesPerByte = 64;  // copies of filled cells per byte of content.xml

uint32_t repeat_of(const xmlNode* n, const char* name, uint32_t cap) {
  std::string v = xml_attr(n, name);
  if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return 1;
  return std::clamp<uint32_t>(uint32_t(std::stoul(v)), 1, cap);
}

int64_t julian_day(int64_t y, int64_t m, int64_t d) {
  int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// "2024-01-15" or "2024-01-15T10:30:00.5" as a serial of the ODF date base.
bool date_serial(const std::string& s, double& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  int n = std::sscanf(s.c_str(), "%5d-%2d-%2dT%2d:%2d:%lf", &y, &mo, &d, &h, &mi, &sec);
  if (n < 3 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  out = double(julian_day(y, mo, d) - int64_t(kDateBaseOdf)) + (h * 3600 + mi * 60 + sec) / 86400.0;
  return std::isfinite(out);
}

// "PT10H30M05S" (days and fractions allowed) as a fraction of a day.
bool time_serial(const std::string& s, double& out) {
  if (!s.starts_with("PT") && !s.starts_with("-PT") && !s.starts_with("P")) return false;
  double total = 0, num = 0, frac = 0, scale = 0;
  bool in_time = false, have = false;
  for (size_t i = s[0] == '-' ? 2 : 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == 'T') in_time = true;
    else if (c >= '0' && c <= '9') {
      if (scale > 0) frac += (c - '0') * (scale /= 10);
      else num = num * 10 + (c - '0');
      have = true;
    } else if (c == '.') scale = 1;
    else {
      double v = num + frac;
      if (c == 'D') total += v * 86400;
      else if (c == 'H' && in_time) total += v * 3600;
      else if (c == 'M' && in_time) total += v * 60;
      else if (c == 'S' && in_time) total += v;
      else return false;
      num = frac = scale = 0;
    }
  }
  out = (s[0] == '-' ? -total : total) / 86400.0;
  return have && std::isfinite(out);
}

// The text of a cell's paragraphs, joined by line ends.
void cell_text(const xmlNode* n, std::string& out, int depth) {
  for (const xmlNode* c = n->children; c && depth < 64; c = c->next) {
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
      out += reinterpret_cast<const char*>(c->content);
    else if (xml_is(c, "s")) out.append(repeat_of(c, "c", 1000), ' ');
    else if (xml_is(c, "tab")) out += '\t';
    else if (xml_is(c, "line-break")) out += '\n';
    else if (xml_is(c, "p") || xml_is(c, "h")) {
      if (!out.empty()) out += '\n';
      cell_text(c, out, depth + 1);
    } else if (xml_is(c, "annotation") || xml_is(c, "note-citation")) {
    } else if (c->type == XML_ELEMENT_NODE) cell_text(c, out, depth + 1);
  }
}

// The elements of a number style's parts (section_of below).
void add_code(FormatSection& sec, uint32_t code) { sec.elements.push_back(kElement | code); }
void add_text(FormatSection& sec, const std::string& utf8) {
  for (uint16_t u : utf16(utf8)) sec.elements.push_back(u);
}

// "# ?/?": whole-part placeholders where the style gives integer digits, then the
// numerator's and the denominator's ("/8" for a fixed denominator).
void fraction_elements(const xmlNode* c, FormatSection& sec) {
  std::string mind = xml_attr(c, "min-integer-digits");
  if (!mind.empty()) {
    uint32_t digits = std::min(uint32_t(std::atoi(mind.c_str())), 30u);
    if (digits == 0) add_code(sec, kFmtDigit);
    for (uint32_t k = 0; k < digits; ++k) add_code(sec, kFmtZero);
    add_text(sec, " ");
  }
  for (uint32_t k = std::clamp(repeat_of(c, "min-numerator-digits", 9), 1u, 9u); k > 0; --k) add_code(sec, kFmtBlank);
  add_text(sec, "/");
  std::string fixed = xml_attr(c, "denominator-value");
  if (!fixed.empty() && std::atoi(fixed.c_str()) > 0) {
    add_text(sec, std::to_string(std::atoi(fixed.c_str())));
  } else {
    std::string most = xml_attr(c, "max-denominator-value");
    uint32_t digits = most.empty() ? repeat_of(c, "min-denominator-digits", 9)
                                   : uint32_t(std::to_string(std::max(std::atoi(most.c_str()), 1)).size());
    for (uint32_t k = std::clamp(digits, 1u, 9u); k > 0; --k) add_code(sec, kFmtBlank);
  }
}

// A number or a scientific number: its integer digits (grouped or not), its places, its
// scaling and its exponent.
void number_elements(const xmlNode* c, FormatSection& sec) {
  uint32_t places = repeat_of(c, "decimal-places", 15);
  if (xml_attr(c, "decimal-places").empty() || xml_attr(c, "decimal-places") == "0") places = 0;
  std::string minp = xml_attr(c, "min-decimal-places");
  uint32_t min_places = minp.empty() ? places : std::min(places, uint32_t(std::atoi(minp.c_str())));
  std::string mind = xml_attr(c, "min-integer-digits");
  uint32_t digits = mind.empty() ? 0 : std::min(uint32_t(std::atoi(mind.c_str())), 30u);
  bool grouping = xml_attr(c, "grouping") == "true";
  if (grouping) {
    uint32_t total = std::max<uint32_t>(digits, 4);
    for (uint32_t k = total; k > 0; --k) {
      add_code(sec, k <= digits ? kFmtZero : kFmtDigit);
      if (k == 4) add_code(sec, kFmtThousands);
    }
  } else {
    // An exponent interval of n shows up to n integer digits ("##0.0E+0").
    uint32_t interval = xml_is(c, "scientific-number") ? std::min(repeat_of(c, "exponent-interval", 30), 30u) : 0;
    for (uint32_t k = std::max(digits, 1u); k < interval; ++k) add_code(sec, kFmtDigit);
    if (digits == 0) add_code(sec, kFmtDigit);
    for (uint32_t k = 0; k < digits; ++k) add_code(sec, kFmtZero);
  }
  if (places > 0) {
    add_code(sec, kFmtPoint);
    // Optional places show blanks where the style replaces them by a blank ("?").
    uint32_t optional = xml_attr(c, "decimal-replacement") == " " ? kFmtBlank : kFmtDigit;
    for (uint32_t k = 0; k < places; ++k) add_code(sec, k < min_places ? kFmtZero : optional);
  }
  // A display factor of 1000 per scaling comma ("0.0," shows 1500 as 1.5).
  for (double factor = std::atof(xml_attr(c, "display-factor").c_str()); factor >= 999.5 && sec.elements.size() < 250;
       factor /= 1000)
    add_code(sec, kFmtScale);
  if (xml_is(c, "scientific-number")) {
    add_code(sec, xml_attr(c, "forced-exponent-sign") == "false" ? kFmtExponentMinus : kFmtExponent);
    for (uint32_t k = std::max<uint32_t>(repeat_of(c, "min-exponent-digits", 4), 1); k > 0; --k) add_code(sec, kFmtZero);
  }
}

// A part of a date or a time; false when c is none. The first time unit of a style that
// counts elapsed time is counted whole; *has_hour is set by an hour.
bool date_time_elements(const xmlNode* c, bool& elapsed, bool& has_hour, FormatSection& sec) {
  const bool long_style = xml_attr(c, "style") == "long";
  if (xml_is(c, "year")) {
    // A year of the ROC calendar is the era's year ("e").
    if (xml_attr(c, "calendar") == "ROC") add_code(sec, long_style ? kFmtEraYear2 : kFmtEraYear);
    else add_code(sec, long_style ? kFmtYear4 : kFmtYear2);
  } else if (xml_is(c, "era")) {
    add_code(sec, long_style ? kFmtEraLong : kFmtEra);
  } else if (xml_is(c, "month")) {
    bool textual = xml_attr(c, "textual") == "true";
    add_code(sec, textual ? (long_style ? kFmtMonthName : kFmtMonthName2) : (long_style ? kFmtMonth2 : kFmtMonth));
  } else if (xml_is(c, "day")) {
    add_code(sec, long_style ? kFmtDay2 : kFmtDay);
  } else if (xml_is(c, "day-of-week")) {
    add_code(sec, long_style ? kFmtWeekday : kFmtWeekday2);
  } else if (xml_is(c, "hours")) {
    add_code(sec, elapsed ? (long_style ? kFmtElapsedHour2 : kFmtElapsedHour) : long_style ? kFmtHour2 : kFmtHour);
    elapsed = false;
    has_hour = true;
  } else if (xml_is(c, "minutes")) {
    add_code(sec, elapsed ? (long_style ? kFmtElapsedMinute2 : kFmtElapsedMinute) : long_style ? kFmtMinute2 : kFmtMinute);
    elapsed = false;
  } else if (xml_is(c, "seconds")) {
    add_code(sec, elapsed ? (long_style ? kFmtElapsedSecond2 : kFmtElapsedSecond) : kFmtSecond);
    elapsed = false;
    // Fractions of the second: a point and a zero placeholder for each place.
    uint32_t places = std::min(uint32_t(std::atoi(xml_attr(c, "decimal-places").c_str())), 9u);
    if (places > 0) add_code(sec, kFmtPoint);
    for (uint32_t k = 0; k < places; ++k) add_code(sec, kFmtZero);
  } else {
    return false;
  }
  return true;
}

class OdsReader : public OfficeReader<SheetWriter> {
 public:
  using OfficeReader::OfficeReader;

  KVXSTATUS run() {
    XmlDoc doc;
    size_t content_size = 0;
    if (const KVXSTATUS st = read_main_part(zip_, "content.xml", doc, &content_size); st != KVX_OK) return st;
    copies_left_ = kCopiesPerByte * content_size;
    XmlDoc styles_doc = read_xml_part(zip_, "styles.xml");
    if (styles_doc) load_styles(xmlDocGetRootElement(styles_doc.get()));
    load_styles(xmlDocGetRootElement(doc.get()));
    xmlNode* body = xml_child(xmlDocGetRootElement(doc.get()), "body");
    xmlNode* sheet = body ? xml_child(body, "spreadsheet") : nullptr;
    for (xmlNode* t = sheet ? sheet->children : nullptr; t; t = t->next) {
      if (!xml_is(t, "table")) continue;
      w_.begin(utf16(xml_attr(t, "name")), kDateBaseOdf, 0);
      column_styles_.clear();
      uint32_t column = 0;
      columns(t, column, 0);
      uint32_t row = 0;
      rows(t, row, 0);
      if (!w_.end()) break;
    }
    return w_.sheets() > 0 ? KVX_OK : KVXERR_BADFORMAT;
  }

 private:
  void load_styles(xmlNode* root) {
    for (xmlNode* group = root ? root->children : nullptr; group; group = group->next) {
      if (!xml_is(group, "styles") && !xml_is(group, "automatic-styles")) continue;
      for (xmlNode* s = group->children; s; s = s->next) {
        std::string name = xml_attr(s, "name");
        if (xml_is(s, "style")) {
          cell_styles_[name] = {xml_attr(s, "parent-style-name"), xml_attr(s, "data-style-name")};
        } else if (s->type == XML_ELEMENT_NODE &&
                   std::string_view(reinterpret_cast<const char*>(s->name)).ends_with("-style")) {
          number_styles_[name] = s;
        }
      }
    }
  }

  std::string data_style_of(const std::string& cell_style) const {
    std::string at = cell_style;
    for (int step = 0; step < 16 && !at.empty(); ++step) {
      auto it = cell_styles_.find(at);
      if (it == cell_styles_.end()) return {};
      if (!it->second.second.empty()) return it->second.second;
      at = it->second.first;
    }
    return {};
  }

  // One number style as a format section; its maps become further sections with their
  // conditions (one level deep).
  FormatSection section_of(const xmlNode* style) const {
    FormatSection sec;
    bool percent = xml_is(style, "percentage-style");
    bool has_hour = false, has_ampm = false;
    // A time style that does not truncate on overflow counts its first unit whole ("[h]").
    bool elapsed = xml_attr(style, "truncate-on-overflow") == "false";
    for (const xmlNode* c = style->children; c && sec.elements.size() < 255; c = c->next) {
      if (xml_is(c, "number") && xml_attr(c, "decimal-places").empty() && xml_attr(c, "grouping") != "true") {
        // LibreOffice's General: a number with no decimal places given.
        add_code(sec, kFmtGeneral);
      } else if (xml_is(c, "fraction")) {
        fraction_elements(c, sec);
      } else if (xml_is(c, "number") || xml_is(c, "scientific-number")) {
        number_elements(c, sec);
      } else if (xml_is(c, "text")) {
        std::string t = xml_text(c);
        size_t pct = percent ? t.find('%') : std::string::npos;
        if (pct != std::string::npos) {
          add_text(sec, t.substr(0, pct));
          add_code(sec, kFmtPercent);
          add_text(sec, t.substr(pct + 1));
        } else {
          add_text(sec, t);
        }
      } else if (xml_is(c, "currency-symbol")) {
        // An empty symbol is the locale's own.
        std::string symbol = xml_text(c);
        if (symbol.empty()) add_code(sec, kFmtCurrency);
        else add_text(sec, symbol);
      } else if (date_time_elements(c, elapsed, has_hour, sec)) {
        // A part of a date or a time, added.
      } else if (xml_is(c, "am-pm")) {
        add_code(sec, kFmtAmPm);
        has_ampm = true;
      } else if (xml_is(c, "boolean") || xml_is(c, "text-content")) {
        add_code(sec, kFmtGeneral);
      } else if (xml_is(c, "text-properties")) {
        std::string colour = xml_attr(c, "color");
        if (colour.size() == 7 && colour[0] == '#') {
          uint32_t rgb = uint32_t(std::strtoul(colour.c_str() + 1, nullptr, 16));
          sec.colour = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
        }
      }
    }
    if (has_hour && !has_ampm) sec.elements.insert(sec.elements.begin(), kElement | kFmt24Hour);
    if (sec.elements.empty()) sec.elements.push_back(kElement | kFmtGeneral);
    east_asian(style, sec);
    return sec;
  }

  // The East Asian parts of a style: its language (zh-TW the Taiwan locale, any other
  // English; none: the locale that runs the program, as LibreOffice reads such a style in
  // its own locale), its numerals (number:transliteration-format 一, 壹 or １: in words when
  // long, digit by digit when short), and a date in the locale's own form
  // (number:format-source="language"): in Taiwan the year in four digits, the month and day
  // without a zero before them, and a date with its weekday the locale's long date.
  static void east_asian(const xmlNode* style, FormatSection& sec) {
    const std::string language = xml_attr(style, "language");
    const bool taiwan = language.empty() ? pc::LocaleFromEnvironment() == pc::SheetLocale::Taiwan
                                         : language == "zh" && xml_attr(style, "country") == "TW";
    if (xml_attr(style, "format-source") == "language" && taiwan) {
      bool weekday = false, year = false, month = false, day = false;
      for (uint32_t& e : sec.elements) {
        const uint32_t code = e & kElement ? e & ~kElement : 0;
        weekday |= code == kFmtWeekday || code == kFmtWeekday2;
        year |= code == kFmtYear4 || code == kFmtYear2;
        month |= code == kFmtMonth || code == kFmtMonth2;
        day |= code == kFmtDay || code == kFmtDay2;
        if (code == kFmtYear2) e = kElement | kFmtYear4;
        if (code == kFmtMonth2) e = kElement | kFmtMonth;
        if (code == kFmtDay2) e = kElement | kFmtDay;
      }
      if (weekday && year && month && day) sec.elements.assign(1, kElement | kFmtSystemDate);
    }
    const std::string numerals = xml_attr(style, "transliteration-format");
    const bool words = xml_attr(style, "transliteration-style") != "short";
    // 一, 壹 and １ in UTF-8.
    const uint32_t kind = numerals == "\xE4\xB8\x80"   ? 0
                          : numerals == "\xE5\xA3\xB9" ? 1
                          : numerals == "\xEF\xBC\x91" ? 2
                                                       : 3;
    if (kind < 3) sec.elements.insert(sec.elements.begin(), kElement | (kFmtNumerals + kind + (words ? 0 : 3)));
    if (!language.empty()) sec.elements.insert(sec.elements.begin(), kElement | (taiwan ? kFmtLocaleTaiwan : kFmtLocaleEnglish));
  }

  // "value()<0" and the like as a test and its constant.
  static bool condition(const std::string& text, uint32_t& test, double& constant) {
    size_t at = text.find("value()");
    if (at == std::string::npos) return false;
    std::string rest = text.substr(at + 7);
    static const std::pair<const char*, uint32_t> kOps[] = {{"<=", 4}, {">=", 5}, {"!=", 6}, {"<", 1}, {">", 2}, {"=", 3}};
    for (auto [op, t] : kOps)
      if (rest.starts_with(op)) {
        test = t;
        constant = std::atof(rest.c_str() + std::strlen(op));
        return true;
      }
    return false;
  }

  uint32_t format_of(const std::string& data_style, const char* fallback) {
    auto it = number_styles_.find(data_style);
    NumberFormat f;
    if (it != number_styles_.end()) {
      // The maps' sections come first in the style's own order, each with its condition;
      // the style itself last, taken when no condition holds (as "[<=10]0.0;0" reads).
      for (const xmlNode* c = it->second->children; c && f.sections.size() < 3; c = c->next) {
        if (!xml_is(c, "map")) continue;
        auto target = number_styles_.find(xml_attr(c, "apply-style-name"));
        uint32_t test = 0;
        double constant = 0;
        if (target == number_styles_.end() || !condition(xml_attr(c, "condition"), test, constant)) continue;
        FormatSection sec = section_of(target->second);
        sec.test = test;
        sec.constant = constant;
        f.sections.push_back(sec);
      }
      // A text style is for text cells: a number that meets none of its maps is General.
      if (xml_is(it->second, "text-style")) f.sections.push_back(FormatSection{{kElement | kFmtGeneral}, 0xFFFFFFFFu, 0, 0});
      else f.sections.push_back(section_of(it->second));
    } else if (fallback) {
      f = compile_excel_format(fallback);
    } else {
      return 0;
    }
    return w_.format(f);
  }

  // The columns' default cell styles, as runs {first column past the run, style}: a cell
  // without a style of its own takes its row's default, else its column's.
  void columns(xmlNode* parent, uint32_t& column, int depth) {
    for (xmlNode* c = parent->children; c && depth < 8 && column < SheetWriter::kMaxColumns; c = c->next) {
      if (xml_is(c, "table-columns") || xml_is(c, "table-header-columns") || xml_is(c, "table-column-group")) {
        columns(c, column, depth + 1);
      } else if (xml_is(c, "table-column")) {
        column = uint32_t(std::min<uint64_t>(uint64_t(column) + repeat_of(c, "number-columns-repeated", SheetWriter::kMaxColumns),
                                             SheetWriter::kMaxColumns));
        column_styles_.emplace_back(column, xml_attr(c, "default-cell-style-name"));
      }
    }
  }

  std::string column_style(uint32_t column) const {
    auto it = std::upper_bound(column_styles_.begin(), column_styles_.end(), column,
                               [](uint32_t col, const auto& run) { return col < run.first; });
    return it == column_styles_.end() ? std::string() : it->second;
  }

  // Whether copy k (from 0) of a filled cell or row may be made; an extra one (not the
  // element's own cell) takes one from the document's allowance. Notes the cut when not.
  bool copy(uint32_t k, bool extra) {
    if (k >= kMaxRepeat || (extra && copies_left_ == 0)) {
      w_.cut("repeated cells past their limit left out");
      return false;
    }
    if (extra) --copies_left_;
    return true;
  }

  void rows(xmlNode* parent, uint32_t& row, int depth) {
    if (depth >= 8) return w_.cut("row groups nested past 8 levels left out");
    for (xmlNode* r = parent->children; r; r = r->next) {
      if (xml_is(r, "table-header-rows") || xml_is(r, "table-rows") || xml_is(r, "table-row-group")) {
        rows(r, row, depth + 1);
        continue;
      }
      if (!xml_is(r, "table-row")) continue;
      uint32_t repeat = repeat_of(r, "number-rows-repeated", kMaxRows);
      bool filled = false;
      for (xmlNode* c = r->children; c && !filled; c = c->next)
        filled = xml_is(c, "table-cell") && (xml_has_attr(c, "value-type") || xml_child(c, "p"));
      if (!filled) {
        row = uint32_t(std::min<uint64_t>(uint64_t(row) + repeat, kMaxRows));
        continue;
      }
      for (uint32_t k = 0; k < repeat && copy(k, k > 0); ++k) {
        if (row >= kMaxRows) return w_.cut("cells beyond row 1048576 left out");
        cells(r, row++, k > 0);
      }
    }
  }

  // The cells of one row; those of a row's copy count as copies.
  void cells(xmlNode* r, uint32_t row, bool row_copy) {
    uint32_t col = 0;
    for (xmlNode* c = r->children; c; c = c->next) {
      bool covered = xml_is(c, "covered-table-cell");
      if (!covered && !xml_is(c, "table-cell")) continue;
      uint32_t repeat = repeat_of(c, "number-columns-repeated", SheetWriter::kMaxColumns);
      bool filled = !covered && (xml_has_attr(c, "value-type") || xml_child(c, "p"));
      if (!filled) {
        col = uint32_t(std::min<uint64_t>(uint64_t(col) + repeat, SheetWriter::kMaxColumns));
        continue;
      }
      std::string style = xml_attr(c, "style-name");
      if (style.empty()) style = xml_attr(r, "default-cell-style-name");
      if (style.empty()) style = column_style(col);
      SheetCell cell = cell_of(c, style);
      for (uint32_t k = 0; k < repeat && copy(k, row_copy || k > 0); ++k) {
        if (col >= SheetWriter::kMaxColumns) return w_.cut("cells beyond column 16384 left out");
        w_.set(row, col++, cell);
      }
    }
  }

  SheetCell cell_of(xmlNode* c, const std::string& cell_style) {
    SheetCell out;
    std::string type = xml_attr(c, "value-type");
    std::string style = data_style_of(cell_style);
    double v = 0;
    bool numeric = type == "float" || type == "percentage" || type == "currency";
    if (numeric && std::isfinite(v = std::atof(xml_attr(c, "value").c_str()))) {
      out.number = true;
      out.value = v;
      out.format = format_of(style, type == "percentage" ? "0%" : nullptr);
    } else if (type == "date" && date_serial(xml_attr(c, "date-value"), v)) {
      out.number = true;
      out.value = v;
      out.format = format_of(style, "yyyy-mm-dd");
    } else if (type == "time" && time_serial(xml_attr(c, "time-value"), v)) {
      out.number = true;
      out.value = v;
      out.format = format_of(style, "hh:mm:ss");
    } else if (type == "boolean") {
      std::string b = xml_attr(c, "boolean-value");
      out.text = utf16(b == "true" || b == "1" ? "TRUE" : "FALSE");
    } else {
      std::string text;
      cell_text(c, text, 0);
      out.text = utf16(text);
    }
    return out;
  }

  std::map<std::string, std::pair<std::string, std::string>> cell_styles_;  // parent, data style
  std::map<std::string, const xmlNode*> number_styles_;
  std::vector<std::pair<uint32_t, std::string>> column_styles_;  // of the sheet being read
  uint64_t copies_left_ = 0;
};

}  // namespace

KVXSTATUS read_ods(std::string_view bytes, ChunkBuilder& out) {
  return read_office_package<OdsReader>(bytes, OfficePackage::kOdf, out);
}

}  // namespace kvx::readers
