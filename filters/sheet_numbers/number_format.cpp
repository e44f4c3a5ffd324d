// Display-type formatting of numeric cells (see number_format.h): dates and times by layout
// slots, and numbers expanded to 127 significant digits, rounded to the display type's
// places and dressed with sign, parentheses, currency, percent and thousands separators.
#include "number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "filters/sheet_numbers/cell_values.h"
#include "filters/sheet_numbers/dates.h"
#include "filters/sheet_numbers/floor_ceil.h"

namespace pc {
namespace {

std::string FieldText(const unsigned char* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && p[i]; ++i) s.push_back(char(p[i]));
  return s;
}

std::u16string Widen(const std::string& s) {
  std::u16string w;
  FUstrcatBtoW(&w, s);
  return w;
}

std::u16string Cut(std::u16string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

std::u16string Text(const DateTimeContext& c, uint32_t id) { return c.texts ? c.texts(id) : std::u16string(); }

template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

enum Component { kWeekday, kMonth, kDay, kYear, kTime, kComponents };

}  // namespace

NumberFormats ReadNumberFormatsRecord(const unsigned char record[32], const RecordTextDecoder& decode) {
  NumberFormats f;
  f.decimalSeparator = char(record[0]);
  f.thousandsSeparator = char(record[1]);
  f.dateSeparator = char(record[2]);
  f.timeSeparator = char(record[3]);
  auto text = [&](const unsigned char* p) { return decode ? decode(FieldText(p, 8)) : Widen(FieldText(p, 8)); };
  f.currency = text(record + 4);
  f.morning = text(record + 12);
  f.afternoon = text(record + 20);
  f.currencyPlacement = record[28];
  f.dateOrder = uint16_t(record[30] | (record[31] << 8));
  return f;
}

namespace {

// The date and time of day of value under a date (6), time (7) or both (5); 0, or the
// text id shown instead (an invalid date or time).
uint32_t SplitDateTimeValue(double value, int type, double dateBase, uint32_t dateFlags, double timeScale,
                            CivilDate* date, int* weekday, TimeOfDay* time) {
  if (type == 5 || type == 6) {
    double serial = dateBase + value;
    if (!(serial <= 4026531840.0 && serial >= -4026531840.0)) return kTextInvalidDate;
    *date = FUConvertJulianToDate(int64_t(serial), weekday, dateFlags);
    if (date->year < 0 || date->month < 1 || date->month > 12 || date->day < 1 || date->day > 31)
      return kTextInvalidDate;
    if (type == 5) FUConvertSecondsToTime(FUConvertJulianToSeconds(serial, nullptr), time);
    return 0;
  }
  // A whole value counts seconds; a fraction is part of a day. A negative or unbounded
  // time has no time of day.
  double scaled = value * timeScale;
  bool valid = std::isfinite(value) && std::isfinite(scaled) && value >= 0 && scaled >= 0 && value < 1e15;
  int64_t seconds = -1;
  if (valid) seconds = value == FloorWhole(value) ? int64_t(value) : FUConvertJulianToSeconds(scaled, nullptr);
  return FUConvertSecondsToTime(seconds, time) ? 0 : kTextInvalidTime;
}

// The slot of each component from the layout word, and the date separator the flags
// choose; the locale's date order renumbers the slots where the flags ask for it.
std::string LayoutPositions(uint16_t layout, uint32_t flags, const NumberFormats& nf, int position[kComponents]) {
  for (int i = 0; i < kComponents; ++i) position[i] = (layout >> (3 * i)) & 7;
  if (flags & 0x4000) {
    int next = 1;
    int renumbered[kComponents] = {};
    if (position[kWeekday]) renumbered[kWeekday] = next++;
    static const Component kOrders[3][3] = {{kMonth, kDay, kYear}, {kDay, kMonth, kYear}, {kYear, kMonth, kDay}};
    if (nf.dateOrder < 3)
      for (Component c : kOrders[nf.dateOrder])
        if (position[c]) renumbered[c] = next++;
    if (position[kTime]) renumbered[kTime] = next++;
    for (int i = 0; i < kComponents; ++i) position[i] = renumbered[i];
    return std::string(1, nf.dateSeparator);
  }
  if (flags & 0x100) return "/";
  if (flags & 0x200) return "-";
  if (flags & 0x400) return ".";
  if (flags & 0x800) return " ";
  return "";
}

// The time of day in the 24-hour, 12-hour or "h m s" form the flags choose.
std::u16string TimeText(const TimeOfDay& time, uint32_t flags, const NumberFormats& nf) {
  int h = time.hour, h12 = (time.hour + 11) % 12 + 1;
  const std::u16string& ampm = time.hour < 12 ? nf.morning : nf.afternoon;
  char sep = nf.timeSeparator;
  std::string t;
  switch (flags & 0x1E0000) {
    case 0x20000: t = Format("%i%c%.2i", h, sep, time.minute); break;
    case 0x40000: t = Format("%i%c%2.2i%c%2.2i", h, sep, time.minute, sep, time.second); break;
    case 0xA0000: return Widen(Format("%i%c%.2i ", h12, sep, time.minute)) + ampm;
    case 0xC0000: return Widen(Format("%i%c%2.2i%c%2.2i ", h12, sep, time.minute, sep, time.second)) + ampm;
    case 0x120000: t = Format("%ih%.2im", h, time.minute); break;
    case 0x140000: t = Format("%ih%2.2im%2.2is", h, time.minute, time.second); break;
    default: break;
  }
  return Widen(t);
}

// The day, month, year and weekday texts the flags ask for.
void DateTexts(const CivilDate& date, int weekday, uint32_t flags, const DateTimeContext& context,
               std::u16string text[kComponents]) {
  if (flags & 0x200000) text[kDay] = Widen(Format("%i", date.day));
  if (flags & 0x1000) {
    text[kMonth] = Text(context, kTextMonth1 + uint32_t(date.month));
  } else if (flags & 0x2000) {
    text[kMonth] = Text(context, kTextMonth2 + uint32_t(date.month));
  } else if (flags & 0x4000) {
    text[kMonth] = Widen(Format("%i", date.month));
  }
  if ((flags & 0x8000) || date.year < 1900 || date.year > 1999) {
    text[kYear] = Widen(Format("%4.4i", date.year));
  } else if (flags & 0x10000) {
    text[kYear] = Widen(Format("%2.2i", date.year % 100));
  }
  if (flags & 0x400000) {
    text[kWeekday] = Text(context, kTextWeekday1 + uint32_t(weekday));
  } else if (flags & 0x800000) {
    text[kWeekday] = Text(context, kTextWeekday2 + uint32_t(weekday));
  }
}

// The components in slot order, each cut to 19 characters; a date part followed by a date
// part is joined by the separator, anything else by a blank.
std::u16string JoinComponents(const int position[kComponents], const std::u16string text[kComponents],
                              const std::string& separator) {
  auto isDatePart = [&](int pos) {
    return pos >= 1 && pos <= 5 && (position[kMonth] == pos || position[kDay] == pos || position[kYear] == pos);
  };
  std::u16string out;
  for (int pos = 1; pos <= 5; ++pos) {
    for (int c = 0; c < kComponents; ++c) {
      if (position[c] != pos || text[c].empty()) continue;
      out += Cut(text[c], 19);
      bool datePart = c == kMonth || c == kDay || c == kYear;
      out += datePart && isDatePart(pos + 1) ? Widen(separator) : u" ";
    }
  }
  return Cut(out, 100);
}

}  // namespace

std::u16string FUFormatDateTime(double value, int type, uint32_t flags, uint16_t layout, double dateBase,
                                uint32_t dateFlags, double timeScale, const DateTimeContext& context) {
  const NumberFormats& nf = context.formats;
  bool hasDate = type == 5 || type == 6, hasTime = type == 5 || type == 7;
  if (!hasDate && !hasTime) return u"";
  CivilDate date;
  int weekday = 0;
  TimeOfDay time;
  if (uint32_t failed = SplitDateTimeValue(value, type, dateBase, dateFlags, timeScale, &date, &weekday, &time))
    return Cut(Text(context, failed), 79);

  int position[kComponents];
  const std::string separator = LayoutPositions(layout, flags, nf, position);
  if (!context.keepTwelveHour && nf.morning.empty() && nf.afternoon.empty()) flags &= ~0x80000u;

  std::u16string text[kComponents];
  if (hasTime) text[kTime] = TimeText(time, flags, nf);
  if (hasDate) DateTexts(date, weekday, flags, context, text);
  return JoinComponents(position, text, separator);
}

uint64_t RoundedDigits(double a, int n, int* exponent) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", n - 1, a);
  uint64_t m = 0;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') m = m * 10 + uint64_t(*p - '0');
  *exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  return m;
}

std::string GeneralNumberText(double value) {
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : "";
  int exponent = 0;
  std::string digits = std::to_string(RoundedDigits(std::fabs(value), 15, &exponent));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  if (exponent >= 11 || exponent < -9) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + Format("E%c%.2i", exponent < 0 ? '-' : '+', std::abs(exponent));
  }
  int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) return out + "0." + std::string(size_t(-point), '0') + digits;
  if (digits.size() <= size_t(point)) return out + digits + std::string(size_t(point) - digits.size(), '0');
  return out + digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
}

namespace {

double FlagScale(uint32_t flags) {
  switch (flags & 0xF0) {
    case 0x10: return 0.01;
    case 0x20: return 5000;
    case 0x30: return 500;
    case 0x40: return 0.05;
    case 0x50: return 0.005;
    case 0x60: return 0.0005;
    case 0x70: return 0.00005;
    case 0x80: return 0.0625;
    case 0x90: return 0.015625;
    case 0xA0: return 0.0001;
    default: return 1;
  }
}

}  // namespace

namespace {

// Display types 5 to 9: a date, time or both, a truth value, or a DOS date, at most 80
// characters.
std::u16string DateOrTruthText(int type, uint32_t flags, double value, int decimals, double dateBase,
                               uint32_t dateFlags, const DateTimeContext& context) {
  std::u16string s;
  if (type == 8) {
    bool truth = std::isfinite(value) && std::trunc(value) != 0;
    s = Text(context, truth ? kTextTrue : kTextFalse);
  } else if (type == 9) {
    FUConvertDosDateToSODate(&value);
    s = FUFormatDateTime(value, 5, flags, uint16_t(decimals), kDosDateBase, 0, 1, context);
  } else {
    s = FUFormatDateTime(value, type, flags, uint16_t(decimals), dateBase, dateFlags, 1, context);
  }
  return Cut(s, 80);
}

// |v| as 127 significant digits, with *point the digits before the decimal point; false
// for a value too large or too small to place.
bool ExpandDigits(double v, std::string* digits, int* point) {
  char expanded[200];
  std::snprintf(expanded, sizeof expanded, "%.126e", std::fabs(v));
  for (const char* p = expanded; *p && *p != 'e'; ++p)
    if (*p != '.') digits->push_back(*p);
  if (v != 0) *point = std::atoi(std::strchr(expanded, 'e') + 1) + 1;
  return !(*point > 126 || *point < -126);
}

// The mantissa rounded to decimals places and the exponent of at least two digits.
std::string ScientificDigits(const std::string& digits, int decimals, int point, char dot) {
  std::string mantissa;
  if (FURoundCopy(&mantissa, digits, size_t(decimals) + 1)) {
    mantissa = "1" + mantissa.substr(0, size_t(decimals));
    ++point;
  }
  if (decimals > 0) FUInsertCh(&mantissa, dot, 1);
  return mantissa + Format(point >= 1 ? "E+%2.2i" : "E%2.2i", point - 1);
}

// The digits rounded to decimals places in fixed form; a value below one has a single
// zero before its point.
std::string FixedDigits(const std::string& digits, int decimals, int point, char dot) {
  std::string number;
  if (point < 1) {
    number = "0";
    int zeros = -point;
    if (zeros >= decimals) {
      number.append(size_t(decimals), '0');
      if (zeros == decimals && digits[0] > '4') number.back() = '1';
    } else {
      number.append(size_t(zeros), '0');
      std::string rest;
      if (FURoundCopy(&rest, digits, size_t(decimals - zeros))) number.back() = '1';
      number += rest;
    }
    if (decimals != 0) FUInsertCh(&number, dot, 1);
    return number;
  }
  if (point + decimals > 127) decimals = 0;
  if (FURoundCopy(&number, digits, size_t(point + decimals))) {
    number = "1" + number;
    ++point;
  }
  if (decimals > 0) FUInsertCh(&number, dot, size_t(point));
  return number;
}

// The thousands separator between each three digits of the first run of digits.
void GroupThousands(std::u16string& out, char separator) {
  size_t begin = 0;
  while (begin < out.size() && !(out[begin] >= u'0' && out[begin] <= u'9')) ++begin;
  size_t end = begin;
  while (end < out.size() && out[end] >= u'0' && out[end] <= u'9') ++end;
  for (size_t at = end; at >= begin + 4; at -= 3) out.insert(out.begin() + std::ptrdiff_t(at - 3), char16_t(uint8_t(separator)));
}

}  // namespace

std::u16string FUFormatNumber35(uint32_t formatWord, uint32_t flags, double value, double dateBase,
                                uint32_t dateFlags, uint32_t* colour, size_t capacity, const DateTimeContext& context) {
  const NumberFormats& nf = context.formats;
  int type = int(formatWord >> 16);
  int decimals = int(formatWord & 0xFFFF);
  double factor = FlagScale(flags);
  if (type == 2) factor *= 100;
  auto fit = [&](std::u16string s) { return Cut(std::move(s), capacity ? capacity - 1 : 0); };

  if (type >= 5 && type <= 9) return fit(DateOrTruthText(type, flags, value, decimals, dateBase, dateFlags, context));

  double v = value * factor;
  // A value past the double's range (a formula's overflow) is shown as the spreadsheets do.
  if (std::isinf(v)) return fit(v < 0 ? u"-INF" : u"INF");
  if (!std::isfinite(v)) return u"";
  bool negative = v < 0;
  // 127 significant digits with the point position (digits before the point); General
  // (type 0) writes digits of its own and needs none of these.
  std::string digits;
  int point = 1;
  if (type != 0 && !ExpandDigits(v, &digits, &point)) return u"";

  bool parens = flags & 0x5;
  std::u16string out;
  if (negative) {
    out += parens ? u"(" : u"-";
    if (flags & 0x6) *colour = 0xFF;
  }
  if (type == 1 && (nf.currencyPlacement & 1)) {
    out += nf.currency;
    if (nf.currencyPlacement & 2) out += u' ';
  }
  if (decimals > 126) decimals = 126;  // digits stay within the 127 expanded
  const char dot = '.';
  // General: the digits a reader sees in a spreadsheet, the same text as format code General.
  std::string number = type == 0   ? GeneralNumberText(std::fabs(v))
                       : type == 3 ? ScientificDigits(digits, decimals, point, dot)
                                   : FixedDigits(digits, decimals, point, dot);
  for (char& c : number)
    if (c == dot) c = nf.decimalSeparator;
  out += Widen(number);

  if (flags & 0x8) GroupThousands(out, nf.thousandsSeparator);
  if (type == 2) out += u"%";
  if (negative && parens) out += u")";
  if (type == 1 && !(nf.currencyPlacement & 1)) {
    if (nf.currencyPlacement & 2) out += u" ";
    out += nf.currency;
  }
  return fit(out);
}

}  // namespace pc
