// Chinese numerals of sheet cells in the Taiwan locale: the kinds a format code names
// ("[DBNum1]" to "[DBNum3]", or the kind in the top byte of its language code), applied to
// a number's text and to each number of a date or time. Pure functions over 16-bit text;
// called by the format-code formatter (format_codes.cpp).
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The kinds: DBNum1 一千二百三十四, DBNum2 壹仟貳佰參拾肆, DBNum3 １２３４ (full-width digits);
// and digit by digit, as a language code's top byte 0x21-0x23 names them: 一二三四,
// 壹貳參肆, １２３４. In dates and times the digit kinds are the DBNum kinds.
enum NumeralKind : uint8_t {
  kNumeralsNone = 0,
  kNumeralsLower = 1,
  kNumeralsUpper = 2,
  kNumeralsFullWidth = 3,
  kDigitsLower = 4,
  kDigitsUpper = 5,
  kDigitsFullWidth = 6,
};

// A number's text in numerals: each run of digits (with the thousands separator between
// them, and the decimal separator and the fraction's digits after them) becomes the
// integer in words (DBNum1 and 2; 〇 or 零 for zero), digit by digit (the digit kinds), or
// in full-width digits with full-width separators (the grouping dropped by words and by
// the digit kinds 4 and 5); the decimal separator becomes "．" (點 in DBNum2 and its digit
// kind) and the fraction is written digit by digit. A minus sign becomes "－" unless the
// text is General's. Other characters stay.
std::u16string NumberInNumerals(const std::u16string& text, NumeralKind kind, bool general, char16_t decimalSeparator,
                                char16_t thousandsSeparator);

// What a number of a date or time is: a year of the calendar (written digit by digit), a
// day, month or era year (in words below 100, with 十 for ten, else digit by digit), or an
// hour, minute or second (in words, with 一十 for ten).
enum class DateField : uint8_t { Year, Calendar, Clock };
// The field's text (its digits as the format writes them) in numerals; value is its number.
std::u16string DateFieldInNumerals(const std::string& text, int value, DateField field, NumeralKind kind);

}  // namespace pc
