// The parts of format-code formatting that stand apart from the element writer
// (format_codes.cpp): fractions, the date and time parts of a value, and the small helpers
// both share. Internal to the sheet numbers library.
#pragma once
#include <cstdint>
#include <string>

#include "filters/sheet_numbers/cell_values.h"
#include "filters/sheet_numbers/dates.h"
#include "filters/sheet_numbers/format_codes.h"

namespace pc {

inline bool IsDigitCode(uint32_t code) { return code >= 0x100 && code <= 0x102; }
inline bool IsElapsedCode(uint32_t code) { return code >= kCodeElapsedHour && code <= kCodeElapsedSecond2; }
inline bool IsDigitElement(uint32_t e) { return (e & kElementCode) && IsDigitCode(e & 0xFFFF); }

inline std::u16string Widen(const std::string& s) {
  std::u16string w;
  FUstrcatBtoW(&w, s);
  return w;
}

inline std::string Localised(std::string s, char decimalSeparator) {
  for (char& c : s)
    if (c == '.') c = decimalSeparator;
  return s;
}

// A fraction: the whole part (where the format has one), then the numerator and the
// denominator nearest the value (or over the fixed denominator), each placeholder written
// as spreadsheets do: "0" pads with zeros, "?" with blanks, "#" with nothing; the
// denominator's blanks follow its digits. With no fraction left, the numerator, "/" and
// denominator become blanks.
std::u16string FormatFraction(const CompiledNumberFormat& format, double value, const NumberFormats& nf);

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

// The date and time parts of value under a date format: 0, or the text id shown instead
// (an invalid time or date).
uint32_t SplitDateTime(const CompiledNumberFormat& format, double value, double dateBase, uint32_t dateFlags,
                       DateTimeParts* p);

std::string TwoDigits(int n);
std::string FourDigits(int n);

}  // namespace pc
