// Number formatting by format codes (see format_codes.h). The digit string is built from a
// 15-digit expansion rounded to the format's places; integer, fraction and exponent digits
// are then handed to the format's placeholders in order. Fractions are written by their
// own walk over the elements. The sheet writer's page and the indexer's sheet text both
// format cells through here.
#include "format_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "filters/sheet_numbers/cell_values.h"
#include "filters/sheet_numbers/dates.h"
#include "filters/sheet_numbers/floor_ceil.h"
#include "filters/sheet_numbers/format_parts.h"
#include "filters/sheet_numbers/locales.h"
#include "filters/sheet_numbers/numerals.h"

namespace pc {
namespace {

bool IsDateCode(uint32_t code) {
  return (code >= 0x120 && code <= kCodeMonthInitial) || (code >= kCodeEraYear && code <= kCodeSystemTime);
}
// Codes of a calendar date (not only the time of day).
bool IsCalendarCode(uint32_t code) {
  return (code >= 0x120 && code <= 0x128) || (code >= 0x133 && code <= 0x135) || code == kCodeMonthInitial ||
         (code >= kCodeEraYear && code <= kCodeSystemDate);
}

std::u16string Text30(const DateTimeContext& c, uint32_t id) {
  std::u16string s = c.texts ? c.texts(id) : std::u16string();
  if (s.size() > 30) s.resize(30);
  return s;
}

// Adds one to the digit string's last digit with carry through "9"s (skipping anything
// that is not a digit); true when the carry ran out of the first digit.
bool IncrementDigits(std::string* s, size_t end) {
  size_t i = end;
  while (i > 0) {
    --i;
    char& c = (*s)[i];
    if (c < '0' || c > '9') continue;
    if (c != '9') {
      ++c;
      return false;
    }
    c = '0';
  }
  return true;
}

// Splits a prepared digit string into its parts.
struct DigitParts {
  std::string integer, fraction, exponentSign, exponent;
};
DigitParts Split(const std::string& s) {
  DigitParts p;
  size_t e = s.find('E');
  std::string mantissa = s.substr(0, e);
  if (e != std::string::npos) {
    p.exponentSign = s.substr(e + 1, 1);
    p.exponent = s.substr(e + 2);
  }
  size_t dot = mantissa.find('.');
  p.integer = mantissa.substr(0, dot);
  if (dot != std::string::npos) p.fraction = mantissa.substr(dot + 1);
  return p;
}

// A "/" between numerator placeholders and a denominator (placeholders or literal digits)
// makes the format a fraction; any other "/" in a format without digit placeholders makes
// it General.
void FindFraction(CompiledNumberFormat* f) {
  const auto& el = f->elements;
  size_t slash = 0;
  while (slash < el.size() && el[slash] != u'/') ++slash;
  if (slash == el.size()) return;
  size_t start = slash;
  while (start > 0 && IsDigitElement(el[start - 1])) --start;
  size_t end = slash + 1;
  int denominator = 0;
  uint32_t fixed = 0;
  while (end < el.size() && IsDigitElement(el[end])) ++end, ++denominator;
  if (denominator == 0)
    while (end < el.size() && el[end] >= u'0' && el[end] <= u'9' && fixed < 10000) fixed = fixed * 10 + (el[end++] - u'0');
  if (start == slash || (denominator == 0 && fixed == 0)) {
    // Text such as "km/h" beside placeholders stays text; a format of nothing else is General.
    if (!(f->flags & kFmtDigits)) {
      *f = CompiledNumberFormat{};
      f->flags = kFmtGeneral;
      f->pointIndex = 0;
    }
    return;
  }
  f->flags = (f->flags & (kFmtColour | kFmtAttribute)) | kFmtFraction | kFmtDigits;
  f->slash = slash;
  f->numeratorStart = start;
  f->numeratorCount = int(slash - start);
  f->denominatorCount = denominator;
  f->fixedDenominator = fixed;
  f->wholeCount = 0;
  // The whole part: placeholders before the numerator with literal text between.
  if (start > 0 && !IsDigitElement(el[start - 1]))
    for (size_t i = 0; i < start; ++i) f->wholeCount += IsDigitElement(el[i]) ? 1 : 0;
}

}  // namespace

CompiledNumberFormat CompileNumberFormat(const std::vector<FormatItem>* items) {
  CompiledNumberFormat f;
  if (!items) {
    f.elements.push_back(kElementCode | 0x100);
    f.integerCount = 1;
    f.flags = kFmtGeneral | kFmtDigits;
    f.pointIndex = 1;
    return f;
  }
  bool seenPoint = false, seenExponent = false;
  for (const FormatItem& item : *items) {
    if (item.kind == 68 || f.elements.size() >= kMaxFormatElements) break;
    if (item.kind == 7) {
      for (char16_t c : item.text) {
        if (f.elements.size() >= kMaxFormatElements) break;
        f.elements.push_back(c);
      }
    } else if (item.kind == 24) {
      uint32_t code = item.field1 & 0xFFFF;
      if (code == kCodeLocaleEnglish || code == kCodeLocaleTaiwan) {
        f.locale = uint8_t(1 + (code == kCodeLocaleTaiwan ? int(SheetLocale::Taiwan) : int(SheetLocale::English)));
        continue;
      }
      if (code >= kCodeNumerals && code < kCodeNumerals + 6) {
        f.numerals = uint8_t(code - kCodeNumerals + 1);
        continue;
      }
      if (IsDigitCode(code)) {
        (seenExponent ? f.exponentCount : seenPoint ? f.fractionCount : f.integerCount)++;
        f.flags |= kFmtDigits;
      }
      if (code == 0x103 && !seenPoint) {
        seenPoint = true;
        f.pointIndex = f.elements.size();
      }
      if (code == 0x10B || code == kCodeExponentMinus) {
        seenExponent = true;
        f.flags |= kFmtScientific;
      }
      if (code == 0x104) f.flags |= kFmtPercent;
      if (code == 0x10D) f.flags |= kFmtGeneral | kFmtDigits;
      if (code == 0x132) f.flags |= kFmt24Hour;
      if (IsDateCode(code)) f.flags |= kFmtDateTime;
      if (IsCalendarCode(code)) f.flags |= kFmtCalendar;
      if (code == kCodeScale) {
        ++f.thousandsScale;
        continue;
      }
      f.elements.push_back(kElementCode | code);
    } else if (item.kind == 25) {
      f.attribute = item.field1;
      f.flags |= kFmtAttribute;
    } else if (item.kind == 60 && !(item.field1 & 1)) {
      f.colour = item.field2;
      f.flags |= kFmtColour;
    }
  }
  if (!seenPoint) f.pointIndex = f.elements.size();
  if (!(f.flags & kFmtDateTime)) FindFraction(&f);
  if (f.elements.empty()) f.flags |= kFmtGeneral;
  return f;
}

namespace {
bool ConditionHolds(uint32_t test, double value, double constant) {
  switch (test) {
    case 1: return value < constant;
    case 2: return value > constant;
    case 3: return value == constant;
    case 4: return value <= constant;
    case 5: return value >= constant;
    case 6: return value != constant;
    case 8: return true;
    default: return false;
  }
}
constexpr int kMaxSectionDepth = 4;
}  // namespace

const std::vector<FormatItem>* SelectFormatSection(const std::vector<FormatItem>* items, double value,
                                                   const FormatSectionResolver& resolve) {
  for (int depth = 0; items; ++depth) {
    const std::vector<FormatItem>* target = nullptr;
    bool found = false;
    for (size_t i = 0; i < items->size(); ++i) {
      const FormatItem& it = (*items)[i];
      if (it.kind == 68) break;
      if (it.kind != 128) continue;
      double constant = i + 1 < items->size() && (*items)[i + 1].kind == 224 ? (*items)[i + 1].number : 0;
      if (!ConditionHolds(it.field1 & 0xFFFF, value, constant)) continue;
      target = resolve ? resolve(it.field3, (it.field1 >> 16) & 1) : nullptr;
      found = true;
      break;
    }
    if (!found) return items;
    if (!target || depth >= kMaxSectionDepth) return nullptr;
    items = target;
  }
  return items;
}

int FUFormatTextCell(const std::vector<FormatItem>* items, const FormatSectionResolver& resolve, uint32_t* colour,
                     uint32_t* attribute) {
  if (!items) return 37;
  for (int depth = 0; depth <= kMaxSectionDepth; ++depth) {
    const std::vector<FormatItem>* next = nullptr;
    for (const FormatItem& it : *items) {
      if (it.kind == 68) return 0;
      if (it.kind == 25) *attribute = it.field1;
      if (it.kind == 60) *colour = it.field2;
      if (it.kind == 128 && (it.field1 & 0xFFFF) == 8) {
        next = resolve ? resolve(it.field3, false) : nullptr;
        if (next) break;
      }
    }
    if (!next) return 0;
    items = next;
  }
  return 0;
}

namespace {

// The double nearest m * 10^scale.
double ReadBack(uint64_t m, int scale) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llue%d", static_cast<unsigned long long>(m), scale);
  return std::strtod(buf, nullptr);
}

// The shortest digits that read back as a > 0, the nearest to a of that length. Below 15
// digits the rounding to 15 shows them (a normal double's neighbours lie closer than half
// a unit of the 15th digit), so the search starts there, or at one digit for the
// subnormal doubles, whose neighbours lie farther apart. At each length the correct
// rounding first, then the neighbour on a's other side, which reads back where the rounding
// does not beside a power of two (the doubles below it lie twice as close as those above).
// Seventeen digits always read back.
uint64_t ShortestDigits(double a, int* scale) {
  for (int n = a < std::numeric_limits<double>::min() ? 1 : 15;; ++n) {
    int exponent = 0;
    const uint64_t m = RoundedDigits(a, n, &exponent);
    *scale = exponent - n + 1;
    const double back = ReadBack(m, *scale);
    if (back == a) return m;
    const uint64_t other = back > a ? m - 1 : m + 1;
    if (ReadBack(other, *scale) == a || n == 17) return other;
  }
}

// The significant digits of a >= 0 (no trailing zeros; "0" for zero) and the count of
// digits before the decimal point: 15 significant digits, as spreadsheets keep them, or
// the shortest digits that read back as the same double where the format shows more.
void Expand(double a, bool many, std::string* digits, int* point) {
  *digits = "0";
  *point = 1;
  if (a == 0) return;
  int scale = 0;
  uint64_t m = 0;
  if (many) {
    m = ShortestDigits(a, &scale);
  } else {
    m = RoundedDigits(a, 15, &scale);
    scale -= 14;
  }
  *digits = std::to_string(m);
  *point = int(digits->size()) + scale;
  while (digits->size() > 1 && digits->back() == '0') digits->pop_back();
}

// Rounds the digits half away from zero to `keep` significant digits; fewer than none
// gives zero, none gives zero or one unit of the first place dropped.
void RoundDigits(std::string* digits, int* point, int keep) {
  if (keep >= int(digits->size())) return;
  bool up = keep >= 0 && (*digits)[size_t(keep)] >= '5';
  digits->resize(size_t(std::max(keep, 0)));
  if (up && IncrementDigits(digits, digits->size())) {
    digits->insert(0, "1");
    ++*point;
  }
  while (digits->size() > 1 && digits->back() == '0') digits->pop_back();
  if (digits->empty() || *digits == "0") {
    *digits = "0";
    *point = 1;
  }
}

}  // namespace

std::string PrepareDigitString(double value, const CompiledNumberFormat& format, uint32_t exponentFlags) {
  double a = std::fabs(value);
  if (format.flags & kFmtPercent) a *= 100;
  if (format.flags & kFmtGeneral) return GeneralNumberText(a);
  std::string digits;
  int point = 1;
  Expand(a, format.integerCount + format.fractionCount > 15, &digits, &point);
  bool zero = digits == "0";
  bool scientific = format.flags & kFmtScientific;
  std::string integer, fraction;
  int exponent = 0;
  if (!scientific) {
    if (!(format.flags & kFmtDateTime)) RoundDigits(&digits, &point, point + format.fractionCount);
    if (point <= 0) {
      integer = "0";
      fraction = std::string(size_t(-point), '0') + digits;
    } else {
      std::string padded = digits;
      if (padded.size() < size_t(point)) padded.append(size_t(point) - padded.size(), '0');
      integer = padded.substr(0, size_t(point));
      fraction = padded.substr(size_t(point));
    }
  } else {
    // Keep the exponent a multiple of the integer placeholders, flooring negative ones.
    int n = format.integerCount;
    auto shift = [&](int e) {
      int moved = n > 1 && !zero ? e % n : 0;
      return moved < 0 ? moved + n : moved;
    };
    exponent = zero ? 0 : point - 1;
    int moved = shift(exponent);
    RoundDigits(&digits, &point, 1 + moved + format.fractionCount);
    zero = digits == "0";
    if (!zero && point - 1 != exponent) {  // a carry added a digit: 9.99 to 10.0
      exponent = point - 1;
      moved = shift(exponent);
    }
    if (zero) exponent = moved = 0;
    std::string padded = digits;
    if (padded.size() < size_t(1 + moved)) padded.append(size_t(1 + moved) - padded.size(), '0');
    integer = padded.substr(0, size_t(1 + moved));
    fraction = padded.substr(size_t(1 + moved));
    exponent -= moved;
  }
  std::string s = integer + "." + fraction;
  if (exponent != 0 || scientific) {
    int e = std::abs(exponent);
    s += exponent < 0 ? "E-" : "E+";
    if (e < 10 && !((exponentFlags & 2) && format.exponentCount < 2)) s += "0";
    s += std::to_string(e);
  }
  return s;
}

namespace {

// Writes one value through a compiled format's elements, one element at a time: 8-bit text
// while digits are placed, with the wide text parts (framework texts, literals) collected
// in order; a rounded fraction carries through both.
struct ElementWriter {
  const CompiledNumberFormat& format;
  const DateTimeContext& context;
  const NumberFormats& nf;
  const DateTimeParts& dt;
  const double value;
  const bool negative;
  const bool dateFormat;
  DigitParts parts;
  std::string out;  // 8-bit while digits are placed; wide text parts collected in order
  std::u16string wide;
  std::vector<bool> literal;  // per unit of wide: literal text, which a carry passes over
  size_t secondPos = 0;       // the next digit of the second's fraction
  bool afterSecondPoint = false;
  size_t intPos = 0, fracPos = 0, expPos = 0;
  int intUsed = 0, fracUsed = 0, expUsed = 0;
  bool grouping = false, inFraction = false, inExponent = false;
  NumeralKind numerals;  // the numerals of dates and times (none outside the Taiwan locale)

  ElementWriter(const CompiledNumberFormat& f, const DateTimeContext& c, const DateTimeParts& d, double v, bool minus,
                DigitParts digits, NumeralKind kind)
      : format(f), context(c), nf(c.formats), dt(d), value(v), negative(minus), dateFormat(f.flags & kFmtDateTime),
        parts(std::move(digits)), numerals(kind) {}

  void Flush() {
    std::u16string placed = Widen(out);
    wide += placed;
    literal.insert(literal.end(), placed.size(), false);
    out.clear();
  }
  void AddLiteral(const std::u16string& text) {
    Flush();
    wide += text;
    literal.insert(literal.end(), text.size(), true);
  }
  // Carries one into the digits already placed in wide; false when it runs out of the
  // first of them, which *first then names (wide.size() when there is none).
  bool CarryIntoWide(size_t* first) {
    *first = wide.size();
    for (size_t i = wide.size(); i > 0;) {
      --i;
      if (literal[i] || wide[i] < u'0' || wide[i] > u'9') continue;
      *first = i;
      if (wide[i] != u'9') {
        ++wide[i];
        return true;
      }
      wide[i] = u'0';
    }
    return false;
  }
  void RoundFraction() {
    if (fracPos < parts.fraction.size() && parts.fraction[fracPos] > '4') {
      // The carry runs through the placed digits, passing over literal text between them.
      size_t firstPlaced = 0;
      if (IncrementDigits(&out, out.size()) && !CarryIntoWide(&firstPlaced)) {
        if (firstPlaced < wide.size()) {
          wide.insert(firstPlaced, 1, u'1');
          literal.insert(literal.begin() + long(firstPlaced), false);
        } else {
          size_t first = out.find_first_of("0123456789");
          if (first != std::string::npos) out.insert(first, "1");
        }
      }
      fracPos = parts.fraction.size();
    }
  }
  std::u16string Text(uint32_t id) const { return Text30(context, id); }

  // A literal character; integer digits beyond the placeholders go before it.
  void PlaceLiteral(uint32_t e) {
    int remaining = format.integerCount - intUsed;
    if (!dateFormat && !inFraction && !inExponent && intUsed > 0 && int(parts.integer.size() - intPos) > remaining) {
      size_t surplus = parts.integer.size() - intPos - size_t(remaining);
      out += parts.integer.substr(intPos, surplus);
      intPos += surplus;
    }
    AddLiteral(std::u16string(1, char16_t(e)));
  }

  // A digit placeholder: "0" pads with zero, "?" with a blank, "#" with nothing.
  void PlaceDigit(uint32_t code) {
    char pad = code == 0x100 ? '0' : code == 0x102 ? ' ' : '\0';
    if (dateFormat) {
      // A date format's placeholders show the second's fraction after its point.
      if (afterSecondPoint && secondPos < dt.secondFraction.size()) out += dt.secondFraction[secondPos++];
      else if (afterSecondPoint || pad) out += afterSecondPoint ? '0' : pad;
    } else if (inExponent) {
      int left = int(parts.exponent.size() - expPos), places = format.exponentCount - expUsed;
      ++expUsed;
      if (left < places) {
        if (pad) out += pad;
      } else if (expPos < parts.exponent.size()) {
        out += parts.exponent[expPos++];
      }
    } else if (inFraction) {
      ++fracUsed;
      if (fracPos < parts.fraction.size()) {
        out += parts.fraction[fracPos++];
      } else if (pad) {
        out += pad;
      }
      if (fracUsed == format.fractionCount) RoundFraction();
    } else {
      int left = int(parts.integer.size() - intPos), places = format.integerCount - intUsed;
      ++intUsed;
      if (left < places) {
        if (pad) out += pad;
      } else if (places == 1) {
        out += parts.integer.substr(intPos);
        intPos = parts.integer.size();
      } else {
        out += parts.integer[intPos++];
      }
    }
  }

  // The decimal point: the rest of the integer digits, grouped where the format groups.
  void PlaceDecimalPoint() {
    if (dateFormat) {
      out += '.';
      afterSecondPoint = true;
      return;
    }
    if (!inFraction) {
      out += parts.integer.substr(intPos);
      intPos = parts.integer.size();
      if (grouping) {
        size_t first = out.find_first_of("0123456789");
        if (first != std::string::npos)
          for (size_t at = out.size(); at > first + 3;) {
            at -= 3;
            out.insert(at, 1, nf.thousandsSeparator);
          }
      }
      inFraction = true;
    }
    out += nf.decimalSeparator;
  }

  // "E+" or "E-": the rest of the integer digits, the rounded fraction, the sign and the
  // exponent's digits beyond its placeholders.
  void PlaceExponent(uint32_t code) {
    if (!inFraction) {
      out += parts.integer.substr(intPos);
      intPos = parts.integer.size();
    }
    RoundFraction();
    out += 'E';
    if (parts.exponentSign == "-") out += '-';
    else if (code == 0x10B) out += '+';
    if (int(parts.exponent.size()) > format.exponentCount) {
      size_t extra = parts.exponent.size() - size_t(format.exponentCount);
      out += parts.exponent.substr(0, extra);
      expPos = extra;
    }
    inExponent = true;
    inFraction = false;
  }

  // The number codes; false for a code of the date side. *i passes over an element the
  // code takes as its argument.
  bool PlaceNumberCode(uint32_t code, size_t* i) {
    const auto& el = format.elements;
    switch (code) {
      case 0x103: PlaceDecimalPoint(); break;
      case 0x104: out += '%'; break;
      case 0x105:
        if (negative && !(format.flags & kFmtDigits)) out += '-';
        out += Localised(GeneralNumberText(std::fabs(value)), nf.decimalSeparator);
        break;
      case 0x106:
        for (char& c : parts.integer) c = '*';
        for (char& c : parts.fraction) c = '*';
        break;
      case 0x107:
        if (*i + 1 < el.size()) out += char(el[++*i] & 0xFF);
        break;
      case 0x108:
        if (*i + 1 < el.size()) {
          char c = char(el[++*i] & 0xFF);
          if (value > 0) out.append(size_t(std::min(CeilWhole(value), 255.0)), c);
        }
        break;
      case 0x109: AddLiteral(nf.currency); break;
      case 0x10A: grouping = true; break;
      case 0x10B:
      case kCodeExponentMinus: PlaceExponent(code); break;
      case 0x10C: AddLiteral(Text(value == 0 ? kTextFalse : kTextTrue)); break;
      case 0x10D: out += Localised(GeneralNumberText(value), nf.decimalSeparator); break;
      default: return false;
    }
    return true;
  }

  // An elapsed hour, minute or second: the first elapsed unit counts the whole time; the
  // units after it the rest.
  void PlaceElapsed(uint32_t code) {
    double count = code <= kCodeElapsedHour2 ? dt.elapsedHours : code <= kCodeElapsedMinute2 ? dt.elapsedMinutes : dt.elapsedSeconds;
    char b[400];
    std::snprintf(b, sizeof b, "%.0f", count);
    if ((code - kCodeElapsedHour) % 2 == 1 && count < 10) out += '0';
    out += b;
  }

  // The short date in the locale's order of day, month and year.
  void PlaceShortDate() {
    std::string d = std::to_string(dt.date.day), m = std::to_string(dt.date.month);
    std::string y = TwoDigits(dt.date.year % 100);
    std::string sep(1, nf.dateSeparator);
    out += nf.dateOrder == 1 ? d + sep + m + sep + y : nf.dateOrder == 2 ? y + sep + m + sep + d : m + sep + d + sep + y;
  }

  // A number of a date or time, in the format's numerals where it has them.
  void PlaceField(const std::string& text, int number, DateField field) {
    if (numerals == kNumeralsNone) out += text;
    else AddLiteral(DateFieldInNumerals(text, number, field, numerals));
  }
  void PlaceYear() { PlaceField(FourDigits(dt.date.year), dt.date.year, DateField::Year); }
  void PlaceNumber(int n, bool twoDigits, DateField field) {
    PlaceField((twoDigits && n < 10 ? "0" : "") + std::to_string(n), n, field);
  }
  bool Taiwan() const { return context.locale == SheetLocale::Taiwan; }

  // The era's year ("e": the ROC year in Taiwan, the year elsewhere) and name.
  void PlaceEra(uint32_t code) {
    if (!Taiwan()) {
      if (code == kCodeEraYear || code == kCodeEraYear2) PlaceYear();
      return;
    }
    EraYear era = RocEra(dt.date.year, code == kCodeEraLong);
    if (code == kCodeEraYear || code == kCodeEraYear2) PlaceNumber(era.year, false, DateField::Calendar);
    else AddLiteral(era.name);
  }

  // The locale's long date: "2024年1月1日 星期一", "Monday, January 1, 2024".
  void PlaceSystemDate() {
    const uint32_t weekday = uint32_t(dt.weekday), month = uint32_t(dt.date.month);
    if (Taiwan()) {
      PlaceYear();
      AddLiteral(u"\u5E74");  // 年
      PlaceNumber(dt.date.month, false, DateField::Calendar);
      AddLiteral(u"\u6708");  // 月
      PlaceNumber(dt.date.day, false, DateField::Calendar);
      AddLiteral(u"\u65E5 " + Text(kTextWeekday1 + weekday));  // 日
      return;
    }
    AddLiteral(Text(kTextWeekday1 + weekday) + u", " + Text(kTextMonth1 + month) + u" ");
    PlaceNumber(dt.date.day, false, DateField::Calendar);
    AddLiteral(u", ");
    PlaceYear();
  }

  // The locale's long time: "18:00:00" in Taiwan, "06:00:00 PM" elsewhere.
  void PlaceSystemTime() {
    const TimeOfDay& time = dt.time;
    const int hour = Taiwan() ? time.hour : (time.hour + 11) % 12 + 1;
    const std::u16string separator(1, char16_t(uint8_t(nf.timeSeparator)));
    PlaceNumber(hour, true, DateField::Clock);
    AddLiteral(separator);
    PlaceNumber(time.minute, true, DateField::Clock);
    AddLiteral(separator);
    PlaceNumber(time.second, true, DateField::Clock);
    if (!Taiwan()) AddLiteral(u" " + (time.hour < 12 ? nf.morning : nf.afternoon));
  }

  // The date and time codes; anything else is passed over.
  void PlaceDateCode(uint32_t code) {
    const CivilDate& date = dt.date;
    const TimeOfDay& time = dt.time;
    const uint32_t weekday = uint32_t(dt.weekday), month = uint32_t(date.month);
    switch (code) {
      case 0x120: AddLiteral(Text(kTextWeekday2 + weekday)); break;
      case 0x133: AddLiteral(Text(kTextWeekday1 + weekday)); break;
      case 0x121:
      case 0x122: PlaceNumber(date.day, code == 0x121, DateField::Calendar); break;
      case 0x123:
      case 0x124: PlaceNumber(date.month, code == 0x123, DateField::Calendar); break;
      case 0x125: AddLiteral(Text(kTextMonth1 + month)); break;
      case 0x126: AddLiteral(Text(kTextMonth2 + month)); break;
      case 0x127: PlaceYear(); break;
      case 0x128: PlaceField(TwoDigits(date.year % 100), date.year % 100, DateField::Year); break;
      case 0x129:
      case 0x12A: {
        int h = time.hour;
        if (!(format.flags & kFmt24Hour)) h = h > 12 ? h - 12 : h == 0 ? 12 : h;
        PlaceNumber(h, code == 0x129, DateField::Clock);
        break;
      }
      case 0x12B:
      case 0x12C: PlaceNumber(time.minute, code == 0x12B, DateField::Clock); break;
      case 0x12D: PlaceNumber(time.second, true, DateField::Clock); break;
      case 0x12F: AddLiteral(time.hour < 12 ? nf.morning : nf.afternoon); break;
      case kCodeAmPmLetter: out += time.hour < 12 ? 'A' : 'P'; break;
      case kCodeAmPmLetterLower: out += time.hour < 12 ? 'a' : 'p'; break;
      case kCodeMonthInitial: AddLiteral(Text(kTextMonth1 + month).substr(0, 1)); break;
      case 0x130: out += nf.dateSeparator; break;
      case 0x131: out += nf.timeSeparator; break;
      case 0x134:
        AddLiteral(Text(kTextWeekday1 + weekday) + u"," + Text(kTextMonth1 + month) + u" " +
                   Widen(std::to_string(date.day)) + u", ");
        out += FourDigits(date.year);
        break;
      case 0x135: PlaceShortDate(); break;
      case kCodeSystemDate: PlaceSystemDate(); break;
      case kCodeSystemTime: PlaceSystemTime(); break;
      default:
        if (code >= kCodeEraYear && code <= kCodeEraLong) PlaceEra(code);
        else if (IsElapsedCode(code)) PlaceElapsed(code);
        break;
    }
  }

  // Every element in order, then the integer digits no placeholder took (a format without
  // a decimal point).
  std::u16string Write() {
    if (dateFormat ? dt.elapsed && value < 0 &&
                         !(dt.elapsedSeconds == 0 && dt.secondFraction.find_first_not_of('0') == std::string::npos)
                   : negative && (format.flags & kFmtDigits) && !(format.flags & kFmtGeneral))
      out += '-';
    const auto& el = format.elements;
    for (size_t i = 0; i < el.size(); ++i) {
      uint32_t e = el[i];
      uint32_t code = e & 0xFFFF;
      if (!(e & kElementCode)) PlaceLiteral(e);
      else if (IsDigitCode(code)) PlaceDigit(code);
      else if (!PlaceNumberCode(code, &i)) PlaceDateCode(code);
    }
    if (!inFraction && !inExponent && intPos < parts.integer.size() && intUsed > 0) out += parts.integer.substr(intPos);
    Flush();
    return wide;
  }
};

}  // namespace

namespace {

// The context of the locale a format names, where it is not the framework's: that
// locale's record and names (other texts still the framework's).
const DateTimeContext& NamedLocale(const CompiledNumberFormat& format, const DateTimeContext& context,
                                   DateTimeContext* named) {
  if (format.locale == 0 || SheetLocale(format.locale - 1) == context.locale) return context;
  const SheetLocale locale = SheetLocale(format.locale - 1);
  named->formats = LocaleFormats(locale);
  named->locale = locale;
  named->keepTwelveHour = context.keepTwelveHour;
  named->texts = [locale, &context](uint32_t id) {
    std::u16string name = LocaleName(locale, id);
    return name.empty() && context.texts ? context.texts(id) : name;
  };
  return *named;
}

}  // namespace

std::u16string FUFormatNumber(const CompiledNumberFormat& format, double value, double dateBase, uint32_t dateFlags,
                              uint32_t exponentFlags, uint32_t* colour, uint32_t* attribute, size_t capacity,
                              const DateTimeContext& framework) {
  DateTimeContext named;
  const DateTimeContext& context = NamedLocale(format, framework, &named);
  const NumberFormats& nf = context.formats;
  // Numerals are the Taiwan locale's; a number's digits are turned into them once written.
  const NumeralKind numerals = context.locale == SheetLocale::Taiwan ? NumeralKind(format.numerals) : kNumeralsNone;
  size_t cap = std::min<size_t>(capacity ? capacity - 1 : 0, 255);
  auto fit = [&](std::u16string s) {
    if (numerals != kNumeralsNone && !(format.flags & kFmtDateTime))
      s = NumberInNumerals(s, numerals, format.flags & kFmtGeneral, char16_t(uint8_t(nf.decimalSeparator)),
                           char16_t(uint8_t(nf.thousandsSeparator)));
    if (s.size() > cap) s.resize(cap);
    return s;
  };
  if (format.flags & kFmtColour) *colour = format.colour;
  if (attribute && (format.flags & kFmtAttribute)) *attribute = format.attribute;
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  if ((bits >> 48) == 0xFFFF || std::isnan(value)) return fit(Text30(context, kTextNoNumber));
  // A value past the double's range (a formula's overflow) is shown as the spreadsheets do.
  if (std::isinf(value)) return fit(value < 0 ? u"-INF" : u"INF");
  // Scaling commas divide by a thousand each (dates and times are never scaled).
  if (format.thousandsScale > 0 && !(format.flags & kFmtDateTime)) {
    static constexpr double kThousands[] = {1e3, 1e6, 1e9, 1e12, 1e15};
    value /= kThousands[std::min(format.thousandsScale, 5) - 1];
  }

  if ((format.flags & kFmtGeneral) && format.elements.size() < 2)
    return fit(Widen(Localised(GeneralNumberText(value), nf.decimalSeparator)));
  if (format.flags & kFmtFraction) return fit(FormatFraction(format, value, nf));
  std::string work = PrepareDigitString(value, format, exponentFlags);
  // A value that rounds to zero is shown without its sign.
  bool negative = value < 0 && work.substr(0, work.find('E')).find_first_not_of("0.") != std::string::npos;

  DateTimeParts dt;
  if (format.flags & kFmtDateTime) {
    if (uint32_t failed = SplitDateTime(format, value, dateBase, dateFlags, &dt)) return fit(Text30(context, failed));
  }
  ElementWriter writer(format, context, dt, value, negative, Split(work), numerals);
  // A zero integer part is written only by "0" placeholders, except that a mantissa shows
  // at least one digit ("#.##E+00" of 0 is "0.E+00").
  if (writer.parts.integer == "0" && !((format.flags & kFmtScientific) && format.integerCount > 0))
    writer.parts.integer.clear();
  return fit(writer.Write());
}

namespace {

// Items equal apart from conditions and their constants.
bool SameShownItems(const std::vector<FormatItem>& a, const std::vector<FormatItem>& b) {
  auto shown = [](const std::vector<FormatItem>& v) {
    std::vector<const FormatItem*> out;
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i].kind == 128) {
        if (i + 1 < v.size() && v[i + 1].kind == 224) ++i;
        continue;
      }
      out.push_back(&v[i]);
    }
    return out;
  };
  auto x = shown(a), y = shown(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i]->kind != y[i]->kind || x[i]->field1 != y[i]->field1 || x[i]->field2 != y[i]->field2 ||
        x[i]->field3 != y[i]->field3 || x[i]->text != y[i]->text)
      return false;
  return true;
}

// Whether a negative value keeps its sign in the section the first section's conditions
// choose for it: only in a copy of the first section, which the writer puts last (the
// highest target of the conditions) for the first section's own condition. A "below 0"
// condition names the section for negative numbers, whose text says what the sign is.
bool KeepsSign(const std::vector<FormatItem>& first, const std::vector<FormatItem>& chosen, double value) {
  uint32_t highest = 0, target = 0;
  bool negatives = false, found = false;
  for (size_t i = 0; i < first.size(); ++i) {
    const FormatItem& it = first[i];
    if (it.kind == 68) break;
    if (it.kind != 128) continue;
    highest = std::max(highest, it.field3);
    double constant = i + 1 < first.size() && first[i + 1].kind == 224 ? first[i + 1].number : 0;
    if (!found && ConditionHolds(it.field1 & 0xFFFF, value, constant)) {
      found = true;
      target = it.field3;
      negatives = (it.field1 & 0xFFFF) == 1 && constant == 0;
    }
  }
  return found && !negatives && target == highest && SameShownItems(chosen, first);
}

}  // namespace

std::u16string FormatSheetValue(const FormatSections* format, const FormatSectionResolver& other, double value,
                                double dateBase, uint32_t dateFlags, uint32_t* colour, const DateTimeContext& context) {
  const std::vector<FormatItem>* first = format && !format->empty() && !(*format)[0].empty() ? &(*format)[0] : nullptr;
  FormatSectionResolver resolve = [&](uint32_t target, bool byGroupTag) -> const std::vector<FormatItem>* {
    if (!byGroupTag) return other ? other(target, false) : nullptr;
    if (target == 0 || target > format->size() || (*format)[target - 1].empty()) return nullptr;
    return &(*format)[target - 1];
  };
  const std::vector<FormatItem>* items = first ? SelectFormatSection(first, value, resolve) : nullptr;
  // A negative value keeps its sign in the first section (or a copy of it that the first
  // section's own condition names); any other section's text says what the sign is, also
  // where it reads as the first ("0;0" shows -2 as 2).
  if (items && value < 0 && items != first && !KeepsSign(*first, *items, value)) value = -value;
  uint32_t attribute = 0;
  return FUFormatNumber(CompileNumberFormat(items), value, dateBase, dateFlags, 2, colour, &attribute, 256, context);
}

}  // namespace pc
