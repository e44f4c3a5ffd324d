// Fractions and the date and time parts of format-code formatting (see format_parts.h).
#include "filters/sheet_numbers/format_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "filters/sheet_numbers/floor_ceil.h"

namespace pc {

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
    else if ((e & 0xFFFF) == 0x109) out += nf.currency;
  }
  return out;
}

namespace {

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

}  // namespace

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

}  // namespace pc
