// Tests of the sheet locales: which locale the environment names (LC_ALL, then LC_TIME,
// then LANG; zh_TW* is Taiwan), the Taiwan record and names, and the ROC era.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "filters/sheet_numbers/locales.h"

namespace {

// Sets the three variables for one case and puts the old values back after.
class Environment {
 public:
  Environment(const char* all, const char* time, const char* lang) {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.emplace_back(v ? v : "", v != nullptr);
    }
    set("LC_ALL", all);
    set("LC_TIME", time);
    set("LANG", lang);
  }
  ~Environment() {
    for (size_t i = 0; i < 3; ++i) set(kNames[i], saved_[i].second ? saved_[i].first.c_str() : nullptr);
  }

 private:
  static void set(const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_TIME", "LANG"};
  std::vector<std::pair<std::string, bool>> saved_;
};

TEST(SheetLocales, TheEnvironmentDecides) {
  struct Case {
    const char *all, *time, *lang;
    pc::SheetLocale want;
  } cases[] = {
      {nullptr, nullptr, nullptr, pc::SheetLocale::English},
      {nullptr, nullptr, "zh_TW.UTF-8", pc::SheetLocale::Taiwan},
      {nullptr, nullptr, "zh_TW.Big5", pc::SheetLocale::Taiwan},
      {nullptr, nullptr, "zh_CN.UTF-8", pc::SheetLocale::English},
      {nullptr, "zh_TW", "en_US.UTF-8", pc::SheetLocale::Taiwan},  // LC_TIME before LANG
      {"C", "zh_TW", "zh_TW", pc::SheetLocale::English},           // LC_ALL before both
      {"", "", "zh_TW.UTF-8", pc::SheetLocale::Taiwan},            // empty ones are passed over
      {"zh_TW.UTF-8", nullptr, "C", pc::SheetLocale::Taiwan},
  };
  for (const Case& c : cases) {
    Environment e(c.all, c.time, c.lang);
    EXPECT_EQ(pc::LocaleFromEnvironment(), c.want) << (c.all ? c.all : "-") << " " << (c.time ? c.time : "-") << " "
                                                   << (c.lang ? c.lang : "-");
  }
}

TEST(SheetLocales, TaiwanRecordAndNames) {
  const pc::NumberFormats f = pc::LocaleFormats(pc::SheetLocale::Taiwan);
  EXPECT_EQ(f.currency, u"NT$");
  EXPECT_EQ(f.morning, u"\u4E0A\u5348");    // 上午
  EXPECT_EQ(f.afternoon, u"\u4E0B\u5348");  // 下午
  EXPECT_EQ(f.dateOrder, 2);
  EXPECT_EQ(pc::LocaleName(pc::SheetLocale::Taiwan, pc::kTextWeekday1 + 6), u"\u661F\u671F\u65E5");  // 星期日
  EXPECT_EQ(pc::LocaleName(pc::SheetLocale::Taiwan, pc::kTextMonth1 + 11), u"\u5341\u4E00\u6708");    // 十一月
  EXPECT_EQ(pc::LocaleName(pc::SheetLocale::Taiwan, pc::kTextMonth1 + 10), u"\u5341\u6708");          // 十月
  EXPECT_EQ(pc::LocaleName(pc::SheetLocale::Taiwan, pc::kTextMonth2 + 12), u"12\u6708");              // 12月
  EXPECT_EQ(pc::LocaleName(pc::SheetLocale::English, pc::kTextWeekday2 + 2), u"Wed");
  EXPECT_EQ(pc::LocaleName(pc::SheetLocale::English, pc::kTextTrue), u"");
  EXPECT_EQ(pc::LocaleOfTag(u"zh-TW"), pc::SheetLocale::Taiwan);
  EXPECT_EQ(pc::LocaleOfTag(u"#10110#"), pc::SheetLocale::English);
}

TEST(SheetLocales, RocEra) {
  // 1912 is the first year of the ROC; the years before it count back from 1911 as 1.
  EXPECT_EQ(pc::RocEra(2024, false).year, 113);
  EXPECT_EQ(pc::RocEra(2024, false).name, u"\u6C11\u570B");                    // 民國
  EXPECT_EQ(pc::RocEra(1912, true).name, u"\u4E2D\u83EF\u6C11\u570B");          // 中華民國
  EXPECT_EQ(pc::RocEra(1912, true).year, 1);
  EXPECT_EQ(pc::RocEra(1911, false).year, 1);
  EXPECT_EQ(pc::RocEra(1911, false).name, u"\u6C11\u570B\u524D");               // 民國前
  EXPECT_EQ(pc::RocEra(1899, true).name, u"\u4E2D\u83EF\u6C11\u570B\u524D");    // 中華民國前
  EXPECT_EQ(pc::RocEra(1899, true).year, 13);
}

}  // namespace
