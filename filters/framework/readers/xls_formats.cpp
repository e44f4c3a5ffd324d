// Format records and number cells of an .xls workbook, BIFF8 or BIFF5 (see xls_formats.h).
#include "filters/framework/readers/xls_formats.h"

#include <algorithm>
#include <cstring>

#include "filters/framework/readers/xls_biff.h"
#include "filters/sheet_numbers/locales.h"
#include "platform/le.h"

namespace kvx::readers {

namespace {

constexpr uint16_t kFormat = 0x041E, kXf = 0x00E0;
constexpr uint16_t kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kFormula = 0x0006;
// Text cells: shared string, inline string, rich inline string.
constexpr uint16_t kLabelSst = 0x00FD, kLabel = 0x0204, kRString = 0x00D6;

const unsigned char* bytes_of(std::string_view s, size_t at) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// An RK number: a 30-bit integer or the high 30 bits of a double, divided by 100 when bit 0
// says so.
double rk_value(uint32_t rk) {
  double v;
  // With bit 1 set, the top 30 bits are a signed integer (the shift keeps the sign); with it
  // clear, they are the top of a double whose low 32 bits are zero. For example, 0x192 gives 100
  // and 0x193 gives 1.00.
  if (rk & 2) {
    v = double(int32_t(rk) >> 2);
  } else {
    uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, 8);
  }
  return rk & 1 ? v / 100 : v;
}

}  // namespace

const char* builtin_excel_format(uint32_t id) {
  // The locale is asked on every call, so ids 14 and 22 follow what pc::LocaleFromEnvironment
  // reports at that moment.
  const bool taiwan = pc::LocaleFromEnvironment() == pc::SheetLocale::Taiwan;
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    // Currency and accounting in the en-US locale, as Excel writes them.
    case 5: return "$#,##0_);($#,##0)";
    case 6: return "$#,##0_);[Red]($#,##0)";
    case 7: return "$#,##0.00_);($#,##0.00)";
    case 8: return "$#,##0.00_);[Red]($#,##0.00)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?" "?/?" "?";
    case 14: return taiwan ? "yyyy/m/d" : "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return taiwan ? "yyyy/m/d hh:mm" : "m/d/yyyy h:mm";
    // The East Asian ids as Taiwanese Excel means them (ECMA-376 Part 1, 18.8.30, zh-TW).
    case 27:
    case 36:
    case 50:
    case 57: return "[$-404]e/m/d";
    case 28:
    case 29:
    case 51:
    case 54:
    case 58: return "[$-404]e\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";  // e"年"m"月"d"日"
    case 30: return "m/d/yy";
    case 31: return "yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";  // yyyy"年"m"月"d"日"
    case 32: return "hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"";  // hh"時"mm"分"
    case 33: return "hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"ss\"\xE7\xA7\x92\"";  // hh"時"mm"分"ss"秒"
    case 34:
    case 52:
    case 55:  // 上午/下午hh"時"mm"分"
      return "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"";
    case 35:
    case 53:
    case 56:  // 上午/下午hh"時"mm"分"ss"秒"
      return "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"ss\"\xE7\xA7\x92\"";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
  }
}

bool XlsFormats::read(std::string_view file) {
  BiffWorkbook book;
  if (!book.open(file)) return false;
  const std::string_view s = book.stream();
  biff_records(s, 0, [&](uint16_t type, std::string_view body) {
    if (type == kFormat && body.size() >= 3) {
      // BIFF8: a 16-bit length and a flags byte; BIFF5: an 8-bit length.
      std::string code;
      // BIFF8 has the index at 0, a 16-bit length at 2 and the string from its flags byte at 4;
      // BIFF5 has a length byte at 2 and the text from 3. A code running past the body is dropped,
      // and a later record with the same number replaces an earlier one.
      const bool read = book.biff8() ? body.size() >= 5 && book.string(body, 4, biff16(body, 2), code)
                                     : book.string(body, 3, uint8_t(body[2]), code);
      if (read) codes_[biff16(body, 0)] = code;
    } else if (type == kXf && body.size() >= 4) {
      // XF records are indexed by their order in the globals part, and each gives its format
      // number in the word at offset 2.
      xf_formats_.push_back(biff16(body, 2));
    }
    return true;
  });
  date1904_ = book.date1904();
  biff5_ = !book.biff8();
  for (const auto& [offset, name] : book.sheets()) {
    if (offset >= s.size() || s.size() - offset < 8 || biff16(s, offset) != kBiffBof) continue;
    names_.push_back(name);
    std::vector<Stored>& cells = sheets_[name];
    // Each record becomes one Stored entry, duplicates included, so cell() can choose the last; a
    // cell past the limit or beyond column 0xFF returns false and ends this sheet's records,
    // keeping what came before.
    auto keep = [&](uint32_t row, uint32_t column, uint16_t xf, double v, bool text = false) {
      if (cells_ >= kMaxCells || row > 0xFFFF || column > 0xFF) return false;
      cells.push_back({row << 8 | column, xf, text, v});
      ++cells_;
      return true;
    };
    biff_records(s, offset, [&](uint16_t type, std::string_view body) {
      const unsigned char* p = bytes_of(body, 0);
      // NUMBER, RK and the fixed part of FORMULA share the row at 0, the column at 2 and the XF
      // index at 4.
      if (type == kNumber && body.size() >= 14) {
        double v;
        std::memcpy(&v, p + 6, 8);  // IEEE little-endian, as the host's
        return keep(qm::le::get16(p), qm::le::get16(p + 2), qm::le::get16(p + 4), v);
      }
      if (type == kRk && body.size() >= 10)
        return keep(qm::le::get16(p), qm::le::get16(p + 2), qm::le::get16(p + 4), rk_value(qm::le::get32(p + 6)));
      if (type == kMulRk && body.size() >= 6) {
        uint32_t row = qm::le::get16(p), column = qm::le::get16(p + 2);
        // Each 6-byte entry is an XF index and an RK; the loop needs 8 bytes, so the closing
        // 2-byte last-column field is never read as an entry: a 24-byte body gives entries at 4,
        // 10 and 16.
        for (size_t at = 4; body.size() - at >= 8; at += 6, ++column)
          if (!keep(row, column, qm::le::get16(p + at), rk_value(qm::le::get32(p + at + 2)))) return false;
        return true;
      }
      // A formula's result is a double unless bytes 12-13 are 0xFFFF.
      if (type == kFormula && body.size() >= 14 && !(p[12] == 0xFF && p[13] == 0xFF)) {
        double v;
        std::memcpy(&v, p + 6, 8);
        return keep(qm::le::get16(p), qm::le::get16(p + 2), qm::le::get16(p + 4), v);
      }
      // A formula whose result is a text (kind 0 in a result marked 0xFFFF), and text cells.
      if (type == kFormula && body.size() >= 14 && p[6] == 0)
        return keep(qm::le::get16(p), qm::le::get16(p + 2), qm::le::get16(p + 4), 0, true);
      if ((type == kLabelSst || type == kLabel || type == kRString) && body.size() >= 6)
        return keep(qm::le::get16(p), qm::le::get16(p + 2), qm::le::get16(p + 4), 0, true);
      return true;
    });
    // The stable sort keeps record order within a key, so a cell's last record stays last among
    // its equals.
    std::stable_sort(cells.begin(), cells.end(), [](const Stored& a, const Stored& b) { return a.key < b.key; });
  }
  return true;
}

std::vector<uint32_t> XlsFormats::numbers(const std::string& sheet) const {
  std::vector<uint32_t> keys;
  auto it = sheets_.find(sheet);
  if (it != sheets_.end())
    for (const Stored& c : it->second)
      if (!c.text && (keys.empty() || keys.back() != c.key)) keys.push_back(c.key);
  return keys;
}

XlsFormats::Cell XlsFormats::cell(const std::string& sheet, uint32_t row, uint32_t column) const {
  Cell out;
  auto it = sheets_.find(sheet);
  // Places beyond the key's 16-bit row or 8-bit column cannot be stored, so they are never found.
  if (it == sheets_.end() || row > 0xFFFF || column > 0xFF) return out;
  uint32_t key = row << 8 | column;
  // The last record of a cell counts, as in Excel.
  auto at = std::upper_bound(it->second.begin(), it->second.end(), key,
                             [](uint32_t k, const Stored& c) { return k < c.key; });
  // upper_bound lands after the last entry of the key; the one before it, if its key matches, is
  // the cell's last record.
  if (at == it->second.begin() || (at - 1)->key != key) return out;
  const Stored& c = *(at - 1);
  // An XF index past the XF records read leaves the cell not found.
  if (c.xf >= xf_formats_.size()) return out;
  uint16_t number = xf_formats_[c.xf];
  auto custom = codes_.find(number);
  out.found = true;
  out.text = c.text;
  out.value = c.value;
  // A FORMAT record overrides the built-in code of the same number, and a number with neither
  // gives General.
  out.code = custom != codes_.end() ? custom->second : builtin_excel_format(number);
  return out;
}

}  // namespace kvx::readers
