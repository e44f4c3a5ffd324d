// Display-type formatting of numeric cells: the locale record of number formats, dates and
// times under a date-time layout (FUFormatDateTime) and numbers by display type (General,
// currency, percent, scientific, fixed, date, time, boolean, DOS date; FUFormatNumber35).
// Builds on the calendar conversions (dates) and cell values (cell_values); framework
// texts (month and weekday names, invalid-date texts) come through a lookup the caller
// gives. Called by the sheet and database writer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace pc {

// The framework's number-format record (32 bytes; see ReadNumberFormatsRecord), its texts
// decoded.
struct NumberFormats {
  char decimalSeparator = '.';
  char thousandsSeparator = ',';
  char dateSeparator = '/';
  char timeSeparator = ':';
  std::u16string currency = u"$";
  std::u16string morning = u"AM";
  std::u16string afternoon = u"PM";
  uint8_t currencyPlacement = 1;  // bit 0: symbol before the number; bit 1: a blank between
  uint16_t dateOrder = 0;         // 0 month day year, 1 day month year, 2 year month day
};
// The 8-bit texts of the record as 16-bit text (the framework's are ASCII or Big5).
using RecordTextDecoder = std::function<std::u16string(const std::string& bytes)>;
// Reads the 32-byte record; texts stop at their NUL or at the end of their field and are
// decoded by decode (without one, each byte is a character).
NumberFormats ReadNumberFormatsRecord(const unsigned char record[32], const RecordTextDecoder& decode = nullptr);

// Framework text ids used by the formatters.
inline constexpr uint32_t kTextWeekday1 = 0x100C8, kTextWeekday2 = 0x100CF;
inline constexpr uint32_t kTextMonth1 = 0x100DB, kTextMonth2 = 0x100EF;
inline constexpr uint32_t kTextInvalidDate = 0x10104, kTextInvalidTime = 0x10105;
inline constexpr uint32_t kTextTrue = 0x10107, kTextFalse = 0x10108;
// The name of the locale the framework runs in ("en-US", "zh-TW").
inline constexpr uint32_t kTextLocaleName = 0x10110;
using FrameworkTexts = std::function<std::u16string(uint32_t id)>;

// The locales a cell is shown in (locales.h holds their tables).
enum class SheetLocale : uint8_t { English = 0, Taiwan = 1 };

struct DateTimeContext {
  NumberFormats formats;
  FrameworkTexts texts;
  bool keepTwelveHour = false;  // the framework's date-format option bit 1
  // The locale of formats and texts: a cell whose format names another locale takes that
  // locale's own record and names.
  SheetLocale locale = SheetLocale::English;
};

// Writes a date (type 6), a time (type 7) or both (type 5) under the format flags and the
// layout word of five 3-bit slots. At most 100 characters.
std::u16string FUFormatDateTime(double value, int type, uint32_t formatFlags, uint16_t layout, double dateBase,
                                uint32_t dateFlags, double timeScale, const DateTimeContext& context);

// A number in General, as spreadsheets show it: 15 significant digits at most, trailing
// zeros dropped, in fixed form while it has at most 11 integer digits and is not below
// 1E-9, else as a mantissa with an exponent of at least two digits ("1E+25",
// "1.23456789012E+11"). The decimal separator is "."; 0 is "0"; an infinity "INF" or
// "-INF", as spreadsheets show a formula's overflow.
std::string GeneralNumberText(double value);

// a > 0 rounded to n significant digits (1 to 17; "%.*e" rounds correctly): the digits as
// a number, and the power of ten of the first one in *exponent. Only the digits are read
// from the printed text, so the locale's decimal point does not matter.
uint64_t RoundedDigits(double a, int n, int* exponent);

// Day 0 of display type 9: 31 December 1979.
inline constexpr double kDosDateBase = 2444239;

// Formats a cell under a display-type format: General, currency, percent, scientific,
// fixed, date, time, boolean.
// Formats value under display type (high 16 bits of the format word) with decimals or date
// layout (low 16 bits) and the format flags; *colour becomes 0xFF for a negative value
// shown in red. The text is cut to capacity - 1 characters.
std::u16string FUFormatNumber35(uint32_t formatWord, uint32_t formatFlags, double value, double dateBase,
                                uint32_t dateFlags, uint32_t* colour, size_t capacity, const DateTimeContext& context);

}  // namespace pc
