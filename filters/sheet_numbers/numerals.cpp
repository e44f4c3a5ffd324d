// Chinese numerals of sheet cells (see numerals.h): digits, the integer in words by groups
// of four digits (萬, 億, 兆), and the number texts and date fields built of them.
#include "filters/sheet_numbers/numerals.h"

#include <algorithm>

namespace pc {
namespace {

// 〇一二三四五六七八九 and 零壹貳參肆伍陸柒捌玖.
constexpr char16_t kLowerDigits[] = u"\u3007\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D";
constexpr char16_t kUpperDigits[] = u"\u96F6\u58F9\u8CB3\u53C3\u8086\u4F0D\u9678\u67D2\u634C\u7396";
// 十百千 and 拾佰仟 within a group; 萬 億 兆 for the groups.
constexpr char16_t kLowerUnits[] = u"\u5341\u767E\u5343";
constexpr char16_t kUpperUnits[] = u"\u62FE\u4F70\u4EDF";
constexpr char16_t kGroupUnits[] = u"\u842C\u5104\u5146";
constexpr char16_t kFullWidthPoint = u'\uFF0E', kFullWidthComma = u'\uFF0C', kFullWidthMinus = u'\uFF0D';
constexpr char16_t kUpperPoint = u'\u9EDE';  // 點

bool Upper(NumeralKind k) { return k == kNumeralsUpper || k == kDigitsUpper; }
bool FullWidth(NumeralKind k) { return k == kNumeralsFullWidth || k == kDigitsFullWidth; }

char16_t Digit(NumeralKind kind, char d) {
  const int n = d - '0';
  if (FullWidth(kind)) return char16_t(0xFF10 + n);
  return Upper(kind) ? kUpperDigits[n] : kLowerDigits[n];
}

std::u16string DigitByDigit(const std::string& digits, NumeralKind kind) {
  std::u16string out;
  for (char d : digits) out += d >= '0' && d <= '9' ? Digit(kind, d) : char16_t(static_cast<unsigned char>(d));
  return out;
}

// The integer of a digit string in words: groups of four digits from the right, each with
// its unit (萬, 億, 兆); one zero for the zeros between two digits written (and before a
// group below a thousand that follows a written one). shortTen: ten to nineteen begin with
// 十, not 一十. Past sixteen digits, digit by digit.
std::u16string InWords(std::string digits, NumeralKind kind, bool shortTen) {
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) return std::u16string(1, Digit(kind, '0'));
  if (digits.size() > 16) return DigitByDigit(digits, kind);
  const char16_t* units = Upper(kind) ? kUpperUnits : kLowerUnits;
  const size_t groups = (digits.size() + 3) / 4;
  digits.insert(0, groups * 4 - digits.size(), '0');
  std::u16string out;
  for (size_t g = 0; g < groups; ++g) {
    const std::string group = digits.substr(g * 4, 4);
    if (group == "0000") continue;
    bool zero = !out.empty() && group[0] == '0';
    bool wrote = false;
    for (size_t p = 0; p < 4; ++p) {
      const char d = group[p];
      if (d == '0') {
        zero = zero || wrote;
        continue;
      }
      if (zero) out += Digit(kind, '0');
      zero = false;
      const size_t unit = 3 - p;  // 0 ones, 1 tens, 2 hundreds, 3 thousands
      if (!(shortTen && d == '1' && unit == 1 && out.empty())) out += Digit(kind, d);
      if (unit > 0) out += units[unit - 1];
      wrote = true;
    }
    const size_t groupUnit = groups - 1 - g;
    if (groupUnit > 0) out += kGroupUnits[groupUnit - 1];
  }
  return out;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::u16string NumberInNumerals(const std::u16string& text, NumeralKind kind, bool general, char16_t decimalSeparator,
                                char16_t thousandsSeparator) {
  if (kind == kNumeralsNone) return text;
  const bool words = kind == kNumeralsLower || kind == kNumeralsUpper;
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (c == u'-') {
      out += general ? u'-' : kFullWidthMinus;
      ++i;
      continue;
    }
    if (!IsDigit(c)) {
      out += c;
      ++i;
      continue;
    }
    // The integer: digits, with separators between them.
    std::string integer;
    std::u16string grouped;  // the integer as written, for the full-width kinds
    while (i < text.size() &&
           (IsDigit(text[i]) || (text[i] == thousandsSeparator && i + 1 < text.size() && IsDigit(text[i + 1])))) {
      if (IsDigit(text[i])) integer += char(text[i]);
      grouped += text[i] == thousandsSeparator ? kFullWidthComma : Digit(kind, char(text[i]));
      ++i;
    }
    out += words ? InWords(integer, kind, false) : FullWidth(kind) ? grouped : DigitByDigit(integer, kind);
    if (i + 1 < text.size() && text[i] == decimalSeparator && IsDigit(text[i + 1])) {
      out += Upper(kind) ? kUpperPoint : kFullWidthPoint;
      std::string fraction;
      for (++i; i < text.size() && IsDigit(text[i]); ++i) fraction += char(text[i]);
      out += DigitByDigit(fraction, kind);
    }
  }
  return out;
}

std::u16string DateFieldInNumerals(const std::string& text, int value, DateField field, NumeralKind kind) {
  if (kind == kNumeralsNone) return std::u16string(text.begin(), text.end());
  if (FullWidth(kind) || field == DateField::Year || value < 0 || (field == DateField::Calendar && value >= 100))
    return DigitByDigit(text, kind);
  return InWords(std::to_string(value), kind, field == DateField::Calendar);
}

}  // namespace pc
