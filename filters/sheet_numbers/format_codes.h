// Number formatting by format codes: a format's items (literal text, element codes, colour
// and attribute words) compiled into format elements, the value prepared as a digit string
// (17 significant digits, conversion noise cleaned), and the elements written one by one:
// digit placeholders, separators, sign, percent, currency, exponent, literal text, date and
// time parts, General, and the East Asian ones (the ROC era, Chinese numerals, the
// system's long date and time). Builds on number_format (locale record, framework texts),
// locales, numerals and dates; called by the sheet and database writer for cells whose
// format is a code list.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filters/sheet_numbers/number_format.h"

namespace pc {

// One item of a format as the reader hands it over: kind 7 literal text, 24 element code
// (field1), 25 attribute word (field1), 60 colour (field2 when field1 bit 0 is clear),
// 68 end. Other kinds are passed over.
// Kind 128 is a condition: field1 low 16 bits the test (1 <, 2 >, 3 =, 4 <=, 5 >=, 6 !=,
// 8 always), bit 16 how the target is found, field3 the target; the item after it holds
// the constant (kind 224, its value read into number).
struct FormatItem {
  uint32_t kind = 0;
  uint32_t field1 = 0, field2 = 0;
  std::u16string text;
  uint32_t field3 = 0;
  double number = 0;
};

// Finds the section a condition names (byGroupTag: after the group tag 0x20130000 whose
// field 2 is the target; else the style-item range of the target); nullptr when none.
using FormatSectionResolver = std::function<const std::vector<FormatItem>*(uint32_t target, bool byGroupTag)>;

// The items to format a value with: a condition that holds sends the value to its section,
// at most four sections deep (deeper, or a section that cannot be found: nullptr, the
// default General format).
const std::vector<FormatItem>* SelectFormatSection(const std::vector<FormatItem>* items, double value,
                                                   const FormatSectionResolver& resolve);

// The colour and attribute word of a text cell's format: kind 25 gives the attribute, kind
// 60 the colour (field 2), kind 68 ends; a condition with test 8 continues in its section
// (at most four deep). 37 when there are no items.
int FUFormatTextCell(const std::vector<FormatItem>* items, const FormatSectionResolver& resolve, uint32_t* colour,
                     uint32_t* attribute);

inline constexpr uint32_t kFmtGeneral = 0x001, kFmtScientific = 0x002, kFmtDateTime = 0x004, kFmtPercent = 0x008,
                          kFmtDigits = 0x010, kFmt24Hour = 0x020, kFmtColour = 0x040, kFmtAttribute = 0x080,
                          kFmtCalendar = 0x100, kFmtFraction = 0x200;
// Framework text shown for a cell that holds no number.
inline constexpr uint32_t kTextNoNumber = 0x10106;
inline constexpr size_t kMaxFormatElements = 256;
inline constexpr uint32_t kElementCode = 0x80000000u;

struct CompiledNumberFormat {
  std::vector<uint32_t> elements;  // bit 31: element code in the low bits; else a character
  size_t pointIndex = 0;           // index of the decimal-point element, or the count
  int fractionCount = 0, integerCount = 0, exponentCount = 0;
  uint32_t colour = 0, attribute = 0, flags = 0;
  // Fractions (kFmtFraction): the "/" element, the placeholders of the numerator before it
  // and of the denominator after it (or a denominator written as literal digits), and the
  // placeholders before the numerator, apart from it by literal text, for the whole part.
  size_t slash = 0, numeratorStart = 0;
  int numeratorCount = 0, denominatorCount = 0, wholeCount = 0;
  uint32_t fixedDenominator = 0;
  int thousandsScale = 0;  // scaling commas: the value is divided by 1000 for each
  // The locale the format names (0: the framework's; else 1 + SheetLocale) and the kind of
  // numerals it asks for (NumeralKind; only the Taiwan locale writes them).
  uint8_t locale = 0, numerals = 0;
};

// Element codes past the framework's own set, written by the spreadsheet readers: a
// scaling comma (the value divided by 1000), an exponent that shows its sign only when
// negative ("E-"), elapsed hours, minutes and seconds ("[h]", "[mm]": the whole count,
// not wrapped at a day or an hour; one digit at least or two), the one-letter morning and
// afternoon marks ("A/P", "a/p") and the month's initial ("mmmmm").
inline constexpr uint32_t kCodeScale = 0x10E, kCodeExponentMinus = 0x10F, kCodeElapsedHour = 0x136,
                          kCodeElapsedHour2 = 0x137, kCodeElapsedMinute = 0x138, kCodeElapsedMinute2 = 0x139,
                          kCodeElapsedSecond = 0x13A, kCodeElapsedSecond2 = 0x13B, kCodeAmPmLetter = 0x13C,
                          kCodeAmPmLetterLower = 0x13D, kCodeMonthInitial = 0x13E;
// And the codes of East Asian formats: the locale a format names (they write nothing and
// apply to the whole format), the kind of numerals (the DBNum kinds 1-3 and the digit
// kinds 4-6 of numerals.h, from kCodeNumerals + 0), the ROC era's year ("e", "ee") and
// name ("g", "gg"; "ggg" the long name), and the locale's long date and long time (the
// system's, which Excel shows for "[$-F800]" and "[$-F400]").
inline constexpr uint32_t kCodeLocaleEnglish = 0x140, kCodeLocaleTaiwan = 0x141, kCodeNumerals = 0x142,
                          kCodeEraYear = 0x148, kCodeEraYear2 = 0x149, kCodeEra = 0x14A, kCodeEraLong = 0x14B,
                          kCodeSystemDate = 0x14C, kCodeSystemTime = 0x14D;

// Compiles items up to the first kind 68 (or 256 elements). nullptr or no items: General.
// A "/" with digit placeholders before it and placeholders or digits after it makes a
// fraction ("# ?/?", "?/8"); any other "/" outside a date is text, or makes a format of no
// digit placeholders General.
CompiledNumberFormat CompileNumberFormat(const std::vector<FormatItem>* items);

// Formats value under a compiled format; *colour keeps its value unless the format gives
// one, *attribute receives the format's attribute word. At most min(capacity - 1, 255)
// characters. exponentFlags bit 1 allows a one-digit exponent. Digits are rounded half away
// from zero at the format's last place (fraction placeholders, or the units without
// them); a value that rounds to zero loses its sign. General writes GeneralNumberText.
// A format that names a locale other than the context's takes that locale's record and
// names (locales.h); in the Taiwan locale its numerals turn the number's digits, or each
// number of a date or time, into Chinese numerals (numerals.h).
std::u16string FUFormatNumber(const CompiledNumberFormat& format, double value, double dateBase, uint32_t dateFlags,
                              uint32_t exponentFlags, uint32_t* colour, uint32_t* attribute, size_t capacity,
                              const DateTimeContext& context);

// A sheet cell's format: the items of section n at [n - 1] (a section may be empty).
using FormatSections = std::vector<std::vector<FormatItem>>;

// Formats a sheet cell's value the one way the page and the index both show it: the
// section the first section's conditions choose (a condition naming a section by group
// tag takes it from `format`, any other target through `other`; none, or no format:
// General), the value without its sign in any section but the first (or a copy of the
// first that its own condition names: the sections' texts say what the sign is), written
// by FUFormatNumber with one-digit exponents allowed. *colour keeps its value unless the format names one.
std::u16string FormatSheetValue(const FormatSections* format, const FormatSectionResolver& other, double value,
                                double dateBase, uint32_t dateFlags, uint32_t* colour, const DateTimeContext& context);

// The prepared digit string of a value ("1234.5", "1.0E+25"), as the formatter builds it:
// 15 significant digits (the shortest digits that read back as the same double when the
// format has more than 15 placeholders), rounded to the format's places.
std::string PrepareDigitString(double value, const CompiledNumberFormat& format, uint32_t exponentFlags);

}  // namespace pc
