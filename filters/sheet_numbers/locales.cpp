// The English and Taiwan locales of sheet cells (see locales.h): their records and names,
// the locale of the environment, and the ROC era.
#include "filters/sheet_numbers/locales.h"

#include <cstdlib>
#include <cstring>

namespace pc {
namespace {

// Weekday 0 is Monday, as the formatters count them.
const char16_t* const kEnglishWeekdays[] = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                                            u"Friday", u"Saturday", u"Sunday"};
const char16_t* const kEnglishMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                          u"July",    u"August",   u"September", u"October", u"November", u"December"};
// 一 二 三 四 五 六 日: the weekdays' short names; the long ones are 星期 and the short.
const char16_t kTaiwanWeekdays[] = u"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u65E5";
// 一 .. 十: the numerals of the month names (十一月 and 十二月 put 十 before 一 and 二).
const char16_t kTaiwanNumerals[] = u"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341";
constexpr char16_t kWeekWord[] = u"\u661F\u671F";  // 星期
constexpr char16_t kMonthWord = u'\u6708';         // 月
constexpr char16_t kTen = u'\u5341';               // 十

std::u16string TaiwanName(uint32_t id) {
  if (id >= kTextWeekday1 && id < kTextWeekday1 + 7) return kWeekWord + std::u16string(1, kTaiwanWeekdays[id - kTextWeekday1]);
  if (id >= kTextWeekday2 && id < kTextWeekday2 + 7) return std::u16string(1, kTaiwanWeekdays[id - kTextWeekday2]);
  if (id >= kTextMonth1 + 1 && id <= kTextMonth1 + 12) {
    // 一月 .. 十二月
    uint32_t m = id - kTextMonth1;
    std::u16string name;
    if (m >= 10) name += kTen;
    if (m != 10) name += kTaiwanNumerals[(m - 1) % 10];
    return name + kMonthWord;
  }
  // 1月 .. 12月
  if (id >= kTextMonth2 + 1 && id <= kTextMonth2 + 12) {
    std::u16string name;
    for (char c : std::to_string(id - kTextMonth2)) name += char16_t(c);
    return name + kMonthWord;
  }
  return u"";
}

std::u16string EnglishName(uint32_t id) {
  if (id >= kTextWeekday1 && id < kTextWeekday1 + 7) return kEnglishWeekdays[id - kTextWeekday1];
  if (id >= kTextWeekday2 && id < kTextWeekday2 + 7) return std::u16string(kEnglishWeekdays[id - kTextWeekday2], 3);
  if (id >= kTextMonth1 + 1 && id <= kTextMonth1 + 12) return kEnglishMonths[id - kTextMonth1 - 1];
  if (id >= kTextMonth2 + 1 && id <= kTextMonth2 + 12) return std::u16string(kEnglishMonths[id - kTextMonth2 - 1], 3);
  return u"";
}

}  // namespace

SheetLocale LocaleFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    return std::strncmp(v, "zh_TW", 5) == 0 || std::strncmp(v, "zh-TW", 5) == 0 ? SheetLocale::Taiwan
                                                                                 : SheetLocale::English;
  }
  return SheetLocale::English;
}

NumberFormats LocaleFormats(SheetLocale locale) {
  NumberFormats f;
  if (locale == SheetLocale::Taiwan) {
    f.currency = u"NT$";
    f.morning = u"\u4E0A\u5348";    // 上午
    f.afternoon = u"\u4E0B\u5348";  // 下午
    f.dateOrder = 2;
  }
  return f;
}

std::u16string LocaleName(SheetLocale locale, uint32_t id) {
  return locale == SheetLocale::Taiwan ? TaiwanName(id) : EnglishName(id);
}

const char* LocaleTag(SheetLocale locale) { return locale == SheetLocale::Taiwan ? "zh-TW" : "en-US"; }

SheetLocale LocaleOfTag(const std::u16string& tag) {
  return tag == u"zh-TW" ? SheetLocale::Taiwan : SheetLocale::English;
}

EraYear RocEra(int gregorianYear, bool longName) {
  EraYear e;
  if (longName) e.name = u"\u4E2D\u83EF";  // 中華
  e.name += u"\u6C11\u570B";                // 民國
  if (gregorianYear >= 1912) {
    e.year = gregorianYear - 1911;
  } else {
    e.name += u'\u524D';  // 前
    e.year = 1912 - gregorianYear;
  }
  return e;
}

}  // namespace pc
