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

namespace pc {
namespace {

bool IsDigitCode(uint32_t code) { return code >= 0x100 && code <= 0x102; }
bool IsDateCode(uint32_t code) { return code >= 0x120 && code <= kCodeMonthInitial; }
bool IsElapsedCode(uint32_t code) { return code >= kCodeElapsedHour && code <= kCodeElapsedSecond2; }

std::u16string Widen(const std::string& s) {
  std::u16string w;
  FUstrcatBtoW(&w, s);
  return w;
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

bool IsDigitElement(uint32_t e) { return (e & kElementCode) && IsDigitCode(e & 0xFFFF); }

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
      if ((code >= 0x120 && code <= 0x128) || (code >= 0x133 && code <= 0x135) || code == kCodeMonthInitial)
        f.flags |= kFmtCalendar;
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

std::string Localised(std::string s, char decimalSeparator) {
  for (char& c : s)
    if (c == '.') c = decimalSeparator;
  return s;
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

// A fraction: the whole part (where the format has one), then the numerator and the
// denominator nearest the value (or over the fixed denominator), each placeholder written
// as spreadsheets do: "0" pads with zeros, "?" with blanks, "#" with nothing; the
// denominator's blanks follow its digits. With no fraction left, the numerator, "/" and
// denominator become blanks.
std::u16string FormatFraction(const CompiledNumberFormat& format, double value, const NumberFormats& nf) {
  double a = std::fabs(value);
  // From 1E13 on (numerators of at most 18 digits) a fraction is written in General.
  if (a >= 1e13) return Widen(Localised(GeneralNumberText(value), nf.decimalSeparator));
  bool hasWhole = format.wholeCount > 0;
  double whole = hasWhole ? FloorWhole(a) : 0;
  double rest = a - whole;
  uint64_t numerator = 0, denominator = 1;
  if (format.fixedDenominator) {
    denominator = format.fixedDenominator;
    numerator = uint64_t(FloorWhole(rest * double(denominator) + 0.5));
  } else {
    // The nearest fraction with at most the denominator's digits (the smallest such
    // denominator on a tie).
    uint64_t most = 9;
    for (int k = 1; k < std::min(format.denominatorCount, 4); ++k) most = most * 10 + 9;
    double best = 2;
    for (uint64_t d = 1; d <= most; ++d) {
      double n = FloorWhole(rest * double(d) + 0.5);
      double error = std::fabs(rest - n / double(d));
      if (error < best) {
        best = error;
        numerator = uint64_t(n);
        denominator = d;
      }
      if (error == 0) break;
    }
  }
  if (hasWhole && numerator == denominator) whole += 1, numerator = 0;
  bool blankFraction = hasWhole && numerator == 0;
  std::string wholeText;
  if (hasWhole) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    wholeText = whole == 0 ? (numerator == 0 ? "0" : "") : buf;
  }
  bool negative = value < 0 && (whole != 0 || numerator != 0);
  std::string numText = std::to_string(numerator), denText = std::to_string(denominator);
  if (blankFraction) numText.clear();

  const auto& el = format.elements;
  std::u16string out = negative ? u"-" : u"";
  // Writes the digits of text right-aligned over count placeholders starting at `first`.
  auto rightAligned = [&](size_t first, size_t end, const std::string& text, int count) {
    int placed = 0;
    for (size_t i = first; i < end; ++i) {
      if (!IsDigitElement(el[i])) {
        out += blankFraction && i >= format.numeratorStart ? u' ' : char16_t(el[i]);
        continue;
      }
      int slot = placed++;
      int lead = count - int(text.size());  // placeholders before the first digit
      uint32_t code = el[i] & 0xFFFF;
      if (slot == 0 && lead < 0) {
        out += Widen(text.substr(0, size_t(-lead) + 1));
      } else if (slot >= lead) {
        out += char16_t(text[size_t(slot - std::max(lead, 0) + std::max(-lead, 0))]);
      } else if (blankFraction && first >= format.numeratorStart) {
        out += u' ';
      } else if (code == 0x100) {
        out += u'0';
      } else if (code == 0x102) {
        out += u' ';
      }
    }
  };
  size_t wholeEnd = format.numeratorStart;
  while (wholeEnd > 0 && !IsDigitElement(el[wholeEnd - 1])) --wholeEnd;
  if (hasWhole) {
    // Literal text before the whole part's first placeholder, then its digits.
    rightAligned(0, wholeEnd, wholeText, format.wholeCount);
    for (size_t i = wholeEnd; i < format.numeratorStart; ++i) out += char16_t(el[i]);
  } else {
    for (size_t i = 0; i < format.numeratorStart; ++i) out += char16_t(el[i]);
  }
  rightAligned(format.numeratorStart, format.slash, numText, format.numeratorCount);
  out += blankFraction ? u' ' : u'/';
  size_t i = format.slash + 1;
  if (format.fixedDenominator) {
    for (; i < el.size() && el[i] >= u'0' && el[i] <= u'9'; ++i) out += blankFraction ? u' ' : char16_t(el[i]);
  } else {
    int placed = 0;
    for (; i < el.size() && IsDigitElement(el[i]); ++i, ++placed) {
      uint32_t code = el[i] & 0xFFFF;
      if (blankFraction) out += u' ';
      else if (placed == 0) out += Widen(denText.size() > size_t(format.denominatorCount) ? denText : denText.substr(0, 1));
      else if (size_t(placed) < denText.size() && denText.size() <= size_t(format.denominatorCount)) out += char16_t(denText[size_t(placed)]);
      else if (code == 0x100) out += u'0';
      else if (code == 0x102) out += u' ';
    }
  }
  for (; i < el.size(); ++i) {
    uint32_t e = el[i];
    if (!(e & kElementCode)) out += char16_t(e);
    else if ((e & 0xFFFF) == 0x104) out += u'%';
    else if ((e & 0xFFFF) == 0x109) out += Widen(nf.currency);
  }
  return out;
}

// The date and time parts a date format shows of one value.
struct DateTimeParts {
  CivilDate date;
  int weekday = 0;
  TimeOfDay time;
  // Fractions of a second: the digit placeholders after a date format's point, rounded
  // with the time (Excel shows at most three; more are written as zeros).
  std::string secondFraction;
  bool elapsed = false;
  double elapsedHours = 0, elapsedMinutes = 0, elapsedSeconds = 0;
};

// Elapsed time counts the whole value, its days included; false past what it can count.
bool SplitElapsedTime(double value, int places, int64_t unit, DateTimeParts* p) {
  double ticks = FloorWhole(std::fabs(value) * 86400.0 * double(unit) + 0.5);
  if (!(ticks < 9e15)) return false;
  int64_t t = int64_t(ticks);
  int64_t seconds = t / unit;
  int64_t rest = t % unit;
  p->elapsedSeconds = double(seconds);
  p->elapsedMinutes = double(seconds / 60);
  p->elapsedHours = double(seconds / 3600);
  p->time.hour = int((seconds / 3600) % 24);
  p->time.minute = int((seconds / 60) % 60);
  p->time.second = int(seconds % 60);
  if (places > 0) {
    p->secondFraction = std::to_string(rest + unit).substr(1);
  }
  return true;
}

// The calendar date and weekday of the serial dateBase + value (a calendar format only);
// false for a serial or date out of the calendar's range.
bool SplitCalendarDate(const CompiledNumberFormat& format, double value, double dateBase, uint32_t dateFlags,
                       DateTimeParts* p) {
  double serial = dateBase + value;
  if (!(format.flags & kFmtCalendar)) serial -= FloorWhole(serial);
  if (!(serial <= 4026531840.0 && serial >= -4026531840.0)) return false;
  bool lowered = false;
  if ((dateFlags & 1) && serial > double(kLeapDay1900)) {
    serial -= 1;
    lowered = true;
  }
  if (format.flags & kFmtCalendar) {
    int64_t whole = int64_t(FloorWhole(serial));
    p->date = FUj2g(whole);
    if (p->date.year < 0 || p->date.month < 1 || p->date.month > 12 || p->date.day < 1 || p->date.day > 31)
      return false;
    p->weekday = FUWeekday((dateFlags & 1) && !lowered ? whole - 1 : whole);
  }
  if ((dateFlags & 1) && (format.flags & kFmtCalendar) && FloorWhole(serial) == dateBase) {
    // Serial 0 in Excel's 1900 calendar: the day before 1 January 1900 is its day 0.
    p->date.day = 0;
    p->date.month = 1;
    p->date.year = 1900;
  }
  return true;
}

// The date and time parts of value under a date format: 0, or the text id shown instead
// (an invalid time or date).
uint32_t SplitDateTime(const CompiledNumberFormat& format, double value, double dateBase, uint32_t dateFlags,
                       DateTimeParts* p) {
  const int places = std::min(format.fractionCount, 3);
  int64_t unit = 1;
  for (int k = 0; k < places; ++k) unit *= 10;
  for (uint32_t e : format.elements) p->elapsed |= (e & kElementCode) && IsElapsedCode(e & 0xFFFF);
  if (p->elapsed && !SplitElapsedTime(value, places, unit, p)) return kTextInvalidTime;
  if (!SplitCalendarDate(format, value, dateBase, dateFlags, p)) return kTextInvalidDate;
  if (!p->elapsed) {
    // The time of day, rounded to the places shown (a second without them); a time that
    // rounds up to midnight shows 00:00:00.
    const int64_t perDay = 86400 * unit;
    int64_t t = int64_t(FloorWhole((value - FloorWhole(value)) * double(perDay) + 0.5));
    if (t >= perDay || t < 0) t = 0;
    FUConvertSecondsToTime(t / unit, &p->time);
    if (places > 0) p->secondFraction = std::to_string(t % unit + unit).substr(1);
  }
  return 0;
}

std::string TwoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%2.2i", n);
  return b;
}

std::string FourDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%4.4i", n);
  return b;
}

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

  ElementWriter(const CompiledNumberFormat& f, const DateTimeContext& c, const DateTimeParts& d, double v, bool minus,
                DigitParts digits)
      : format(f), context(c), nf(c.formats), dt(d), value(v), negative(minus), dateFormat(f.flags & kFmtDateTime),
        parts(std::move(digits)) {}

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
      case 0x109: out += nf.currency; break;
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

  // The date and time codes; anything else is passed over.
  void PlaceDateCode(uint32_t code) {
    const CivilDate& date = dt.date;
    const TimeOfDay& time = dt.time;
    const uint32_t weekday = uint32_t(dt.weekday), month = uint32_t(date.month);
    switch (code) {
      case 0x120: AddLiteral(Text(kTextWeekday2 + weekday)); break;
      case 0x133: AddLiteral(Text(kTextWeekday1 + weekday)); break;
      case 0x121: out += std::string(date.day < 10 ? "0" : "") + std::to_string(date.day); break;
      case 0x122: out += std::to_string(date.day); break;
      case 0x123: out += std::string(date.month < 10 ? "0" : "") + std::to_string(date.month); break;
      case 0x124: out += std::to_string(date.month); break;
      case 0x125: AddLiteral(Text(kTextMonth1 + month)); break;
      case 0x126: AddLiteral(Text(kTextMonth2 + month)); break;
      case 0x127: out += FourDigits(date.year); break;
      case 0x128: out += TwoDigits(date.year % 100); break;
      case 0x129:
      case 0x12A: {
        int h = time.hour;
        if (!(format.flags & kFmt24Hour)) h = h > 12 ? h - 12 : h == 0 ? 12 : h;
        if (code == 0x129 && h < 10) out += '0';
        out += std::to_string(h);
        break;
      }
      case 0x12B:
      case 0x12C:
        if (code == 0x12B && time.minute < 10) out += '0';
        out += std::to_string(time.minute);
        break;
      case 0x12D:
        if (time.second < 10) out += '0';
        out += std::to_string(time.second);
        break;
      case 0x12F: out += time.hour < 12 ? nf.morning : nf.afternoon; break;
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
      default:
        if (IsElapsedCode(code)) PlaceElapsed(code);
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

std::u16string FUFormatNumber(const CompiledNumberFormat& format, double value, double dateBase, uint32_t dateFlags,
                              uint32_t exponentFlags, uint32_t* colour, uint32_t* attribute, size_t capacity,
                              const DateTimeContext& context) {
  const NumberFormats& nf = context.formats;
  size_t cap = std::min<size_t>(capacity ? capacity - 1 : 0, 255);
  auto fit = [&](std::u16string s) {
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
  ElementWriter writer(format, context, dt, value, negative, Split(work));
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
