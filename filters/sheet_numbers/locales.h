// The two locales a sheet cell is shown in: English (the United States) and Taiwan. Each
// has its number-format record (separators, currency, morning and afternoon texts, date
// order), its weekday and month names by the framework's text ids, its name, and the
// ROC era's names. The locale that runs the program is read from the environment
// (LC_ALL, LC_TIME, LANG: zh_TW* is Taiwan, anything else English); a cell's format may
// name another by its language code. The framework builds its locale record and texts from
// these tables, and the number formatters (format_codes, number_format) take them for a
// cell whose format names a locale other than the framework's.
#pragma once
#include <cstdint>
#include <string>

#include "filters/sheet_numbers/number_format.h"

namespace pc {

// The locale that runs the program: the first of LC_ALL, LC_TIME and LANG that is set and
// not empty; Taiwan when it starts with "zh_TW" (or "zh-TW"), else English.
SheetLocale LocaleFromEnvironment();

// The locale's number-format record.
NumberFormats LocaleFormats(SheetLocale locale);

// The locale's weekday and month names by framework text id (kTextWeekday1 + 0..6,
// kTextWeekday2 + 0..6, kTextMonth1 + 1..12, kTextMonth2 + 1..12); "" for any other id.
std::u16string LocaleName(SheetLocale locale, uint32_t id);

// The locale's name as the framework gives it (framework text kTextLocaleName): "en-US"
// or "zh-TW"; and back (anything but "zh-TW" is English).
const char* LocaleTag(SheetLocale locale);
SheetLocale LocaleOfTag(const std::u16string& tag);

// The ROC era of a Gregorian year: from 1912 on "民國" and the year counted from 1912 as
// 1; before it "民國前" and the years before 1912 (1911 is 1). longName: "中華民國…".
struct EraYear {
  std::u16string name;
  int year = 0;
};
EraYear RocEra(int gregorianYear, bool longName);

}  // namespace pc
