// Sheet numbers on both roads, against what LibreOffice 7.4 shows for the same cells: each
// case is a cell (format code, value) as the readers' sheet writer keeps it; the index road
// is the model's plain text (model_text), the page road the sheet writer's cell formatting
// over the same model (FormatCellNumber, reading the format group as the page does). The
// expected texts are LibreOffice's CSV "as shown" of numfmt.xlsx (made from
// make_numfmt_fixture.py's cases); where ours differs on purpose the case says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "filters/framework/chunk_script.h"
#include "filters/framework/kvx_strings.h"
#include "filters/framework/readers/sheet_writer.h"
#include "filters/framework/readers/text_decode.h"
#include "filters/pagecast/sheet_source.h"
#include "filters/sheet_numbers/locales.h"

namespace {

using kvx::readers::kDateBase1900;
using kvx::readers::kDateFlagLeapDay;

// The page's view of a one-sheet model: items of section 0, data values, text runs,
// groups, the section's dates and the framework's texts and record in the locale of the
// environment.
class ModelSource : public pc::SheetSource {
 public:
  explicit ModelSource(const kvx::ChunkModel& m) : m_(m) {
    const pc::SheetLocale locale = pc::LocaleFromEnvironment();
    context_.locale = locale;
    context_.formats = pc::LocaleFormats(locale);
    context_.texts = [locale](uint32_t id) {
      std::u16string s = pc::LocaleName(locale, id);
      if (s.empty())
        for (char c : kvx::framework_text(id)) s.push_back(char16_t(static_cast<unsigned char>(c)));
      return s;
    };
  }
  KVXSTATUS item(uint32_t stream, uint32_t id, uint32_t words[4]) override {
    uint32_t index = 0;
    std::memset(words, 0, 16);
    if (stream != 0) return KVXERR_BADPARAM;
    if (!m_.index_of(0, id, index)) return KVXERR_BADPARAM;
    if (index >= m_.sections()[0].end_index) return KVX_OK;
    for (uint32_t k = 0; k < 4; ++k) words[k] = m_.word(0, index, k);
    return KVX_OK;
  }
  KVXSTATUS itemId(uint32_t, uint32_t index, uint32_t* id) override {
    if (index >= m_.unit_count(0)) return KVXERR_BADPARAM;
    *id = m_.id_at(0, index);
    return KVX_OK;
  }
  KVXSTATUS nextId(uint32_t, uint32_t id, uint32_t* next) override {
    uint32_t index = 0;
    if (!m_.index_of(0, id, index) || index + 1 >= m_.unit_count(0)) return KVXERR_BADPARAM;
    *next = m_.id_at(0, index + 1);
    return KVX_OK;
  }
  KVXSTATUS sectionInfo(uint32_t, uint32_t* first, uint32_t* last) override {
    *first = m_.id_at(0, m_.sections()[0].first_index);
    *last = m_.id_at(0, m_.sections()[0].end_index - 1);
    return KVX_OK;
  }
  KVXSTATUS value(uint32_t unit, unsigned char bytes[16]) override {
    if (unit >= m_.unit_count(KVXRANGE_VALUES)) return KVXERR_BADPARAM;
    std::memcpy(bytes, m_.bytes(KVXRANGE_VALUES).data() + size_t(unit) * 16, 16);
    return KVX_OK;
  }
  KVXSTATUS text(uint32_t first, uint32_t count, std::u16string* out) override {
    const auto& t = m_.bytes(KVXRANGE_TEXT);
    out->clear();
    for (uint32_t k = 0; k < count && first + k < m_.unit_count(KVXRANGE_TEXT); ++k)
      out->push_back(char16_t(t[size_t(first + k) * 2] | t[size_t(first + k) * 2 + 1] << 8));
    return KVX_OK;
  }
  uint32_t group(uint32_t code, uint32_t idWord) override {
    for (uint32_t i = m_.sections()[0].first_index; i < m_.sections()[0].end_index; ++i)
      if (m_.word(0, i, 0) == KVXITEM_GROUPOPEN && m_.word(0, i, 1) == code && m_.word(0, i, 2) == idWord)
        return m_.id_at(0, i);
    return pc::kNoItem;
  }
  void dates(uint32_t, uint32_t* base, uint32_t* flags) override {
    *base = m_.word(KVXRANGE_SECTIONS, 0, 4);
    *flags = m_.word(KVXRANGE_SECTIONS, 0, 5);
  }
  const pc::DateTimeContext& context() override { return context_; }

 private:
  const kvx::ChunkModel& m_;
  pc::DateTimeContext context_;
};

struct Case {
  const char* code;
  double value;
  const char* shown;  // LibreOffice's text
  const char* ours;   // nullptr: LibreOffice's; else ours, for the reason given beside it
};

std::string Utf8(const std::u16string& s) {
  std::string out;
  kvx::readers::append_utf16_as_utf8(s, out);
  return out;
}

// The locale of the environment for one test: LC_ALL set, and put back after.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* value) {
    if (const char* old = std::getenv("LC_ALL")) old_ = old, had_ = true;
    ::setenv("LC_ALL", value, 1);
  }
  ~ScopedLocale() {
    if (had_) ::setenv("LC_ALL", old_.c_str(), 1);
    else ::unsetenv("LC_ALL");
  }

 private:
  std::string old_;
  bool had_ = false;
};

void CheckRoads(const std::vector<Case>& cases, const char* locale = "C") {
  ScopedLocale scoped(locale);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " of " + std::to_string(c.value));
    kvx::ChunkBuilder b;
    kvx::readers::SheetWriter w(b);
    w.begin({'S'}, kDateBase1900, kDateFlagLeapDay);
    kvx::readers::SheetCell cell;
    cell.number = true;
    cell.value = c.value;
    cell.format = w.format(kvx::readers::compile_excel_format(c.code));
    w.set(0, 0, cell);
    ASSERT_TRUE(w.end()) << w.error();
    auto m = b.finish();
    ASSERT_TRUE(m);
    std::string expected = c.ours ? c.ours : c.shown;
    EXPECT_EQ(kvx::model_text(*m), expected) << "index";
    ModelSource src(*m);
    pc::FormatCache cache;
    uint32_t colour = 0;
    EXPECT_EQ(Utf8(pc::FormatCellNumber(cache, src, cell.format, c.value, kDateBase1900, kDateFlagLeapDay, &colour,
                                        src.context())),
              expected)
        << "page";
  }
}

TEST(SheetNumberRoads, Rounding) {
  CheckRoads({
      {"0", 2.5, "3", nullptr},
      {"0", 99.995, "100", nullptr},
      {"0", -2.5, "-3", nullptr},
      {"0", 0.5, "1", nullptr},
      {"0", 0.4, "0", nullptr},
      {"0.00", 99.995, "100.00", nullptr},
      {"0.00", 1.005, "1.01", nullptr},  // 15 significant digits, then halves up
      {"0.00", 2.675, "2.68", nullptr},
      {"0.00", -0.001, "0.00", nullptr},  // rounds to zero: no sign
      {"0%", 123.456, "12346%", nullptr},
      {"0%", 0.005, "1%", nullptr},
      // The 15 significant digits round after the percent scale, as Excel keeps numbers;
      // LibreOffice rounds the scaled double, 100.49999999999999.
      {"0%", 1.005, "100%", "101%"},
      {"0.0%", -0.5, "-50.0%", nullptr},
      // A thousands element without a decimal point writes no separators: the number
      // stays one word in the index.
      {"#,##0", 1234567.5, "1,234,568", "1234568"},
      {"#,##0", 999.5, "1,000", "1000"},
      {"#,##0.00", 1234567.891, "1,234,567.89", nullptr},
      {"#,##0.00", -0.005, "-0.01", nullptr},
      {"000", 5.5, "006", nullptr},
      {"#.##", 3.14159, "3.14", nullptr},
      {"#.##", 10, "10", "10."},  // Excel keeps the point where no place is left
      {"#.##", 0.5, ".5", nullptr},
      {"???.??", 0.5, "   .5 ", nullptr},
      {"0.000", 2.0004999, "2.000", nullptr},
  });
}

TEST(SheetNumberRoads, DatesAndWeekdays) {
  CheckRoads({
      {"yyyy-mm-dd", 44927, "2023-01-01", nullptr},
      {"yyyy-mm-dd", 61, "1900-03-01", nullptr},
      {"dddd", 44927, "Sunday", nullptr},
      {"dddd", 44928, "Monday", nullptr},
      {"dddd", 44929, "Tuesday", nullptr},
      {"dddd", 44930, "Wednesday", nullptr},
      {"dddd", 44931, "Thursday", nullptr},
      {"dddd", 44932, "Friday", nullptr},
      {"dddd", 44933, "Saturday", nullptr},
      {"ddd d mmm yyyy", 44927, "Sun 1 Jan 2023", nullptr},
      {"ddd d mmm yyyy", 45350, "Wed 28 Feb 2024", nullptr},
      {"mmmm d, yyyy", 45306, "January 15, 2024", nullptr},
      {"d-mmm-yy", 45306, "15-Jan-24", nullptr},
      {"hh:mm:ss", 0.4375, "10:30:00", nullptr},
      // LibreOffice cuts the seconds; Excel rounds 86399.9 seconds to the next midnight.
      {"hh:mm:ss", 0.999999, "23:59:59", "00:00:00"},
      {"h:mm AM/PM", 0.75, "6:00 PM", nullptr},
      {"h:mm AM/PM", 0.25, "6:00 AM", nullptr},
      {"yyyy-mm-dd hh:mm", 45306.4375, "2024-01-15 10:30", nullptr},
      {"mm/dd/yyyy", 36526, "01/01/2000", nullptr},
  });
}

TEST(SheetNumberRoads, Fractions) {
  CheckRoads({
      {"# ?/?", 1.75, "1 3/4", nullptr},
      {"# ?/?", 1234567.891, "1234567 8/9", nullptr},
      {"# ?/?", 0.5, " 1/2", nullptr},
      {"# ?/?", 2, "2    ", nullptr},
      {"# ?/?", -1.75, "-1 3/4", nullptr},
      {"# ?/?", 0.1, " 1/9", nullptr},
      {"# ?\?/?\?", 3.14159, "3 14/99", nullptr},
      {"# ?\?/?\?", 0.3333333, "  1/3 ", nullptr},
      {"?/?", 0.75, "3/4", nullptr},
      {"?/?", 1.25, "5/4", nullptr},
      {"# ?/8", 2.3, "2 2/8", nullptr},
      {"# ?/8", 0.5, " 4/8", nullptr},
  });
}

TEST(SheetNumberRoads, Conditions) {
  CheckRoads({
      {"[>=100]\"big\";\"small\"", 50, "small", nullptr},
      {"[>=100]\"big\";\"small\"", 150, "big", nullptr},
      {"[<0]\"neg\";[>0]\"pos\";\"zero\"", -1, "neg", nullptr},
      {"[<0]\"neg\";[>0]\"pos\";\"zero\"", 1, "pos", nullptr},
      {"[<0]\"neg\";[>0]\"pos\";\"zero\"", 0, "zero", nullptr},
      {"[<=10]0.0;0", 5, "5.0", nullptr},
      {"[<=10]0.0;0", 50, "50", nullptr},
      {"[<=10]0.0;0", -5, "-5.0", nullptr},
      {"[>=100]0;\"x\"0.0", -5, "x5.0", nullptr},
      {"[>=100]0;\"x\"0.0", 150, "150", nullptr},
      {"0.0;(0.0);\"zero\"", -3.25, "(3.3)", nullptr},
      {"0.0;(0.0);\"zero\"", 0, "zero", nullptr},
      {"0.0;(0.0);\"zero\"", 3.25, "3.3", nullptr},
      {"[>1000]#,##0.00;0.0", 1234.567, "1,234.57", nullptr},
      {"[>1000]#,##0.00;0.0", 12.34, "12.3", nullptr},
  });
}

TEST(SheetNumberRoads, General) {
  CheckRoads({
      {"General", 1.5, "1.5", nullptr},
      {"General", 123.456, "123.456", nullptr},
      {"General", 12345678901, "12345678901", nullptr},
      // Excel's General: exponent form past 11 integer digits, two exponent digits; the
      // mantissa keeps every digit a search needs.
      {"General", 1e25, "1E+025", "1E+25"},
      {"General", 123456789012, "123456789012", "1.23456789012E+11"},
      {"General", 0.1 + 0.2, "0.3", nullptr},
      {"General", 0.333333333333333, "0.333333333333333", nullptr},
      {"General", 1e-10, "1E-10", nullptr},
      {"General", -0.000123, "-0.000123", nullptr},
      {"General", 3.14159265358979, "3.14159265358979", nullptr},
      {"General", -7, "-7", nullptr},
  });
}

TEST(SheetNumberRoads, Exponent) {
  CheckRoads({
      {"0.00E+00", 12345, "1.23E+04", nullptr},
      {"0.00E+00", 0.000123, "1.23E-04", nullptr},
      {"0.00E+00", -99990000000, "-1.00E+11", nullptr},
      {"##0.0E+0", 12345, "12.3E+3", nullptr},
      {"##0.0E+0", 0.00012345, "123.5E-6", nullptr},
      {"0E+0", 5, "5E+0", nullptr},
      {"0E+0", 12345, "1E+4", nullptr},
      {"0.###E+000", 1234.5, "1.235E+003", nullptr},
  });
}

}  // namespace

namespace {

TEST(SheetNumberRoads, FractionsOfASecond) {
  const double second = 1.0 / 86400;
  CheckRoads({
      {"hh:mm:ss.000", 0.5, "12:00:00.000", nullptr},
      {"h:mm:ss.00", 0.5 + 1.5 * second, "12:00:01.50", nullptr},
      {"ss.00", 12.3456 * second, "12.35", nullptr},
      {"mm:ss.0", 59.96 * second, "01:00.0", nullptr},  // the rounding carries into the minute
      {"hh:mm:ss.0", 0.25 + 0.04 * second, "06:00:00.0", nullptr},
      {"[ss].00", 0.25, "21600.00", nullptr},
  });
}

TEST(SheetNumberRoads, ElapsedTime) {
  CheckRoads({
      {"[h]:mm:ss", 1.75, "42:00:00", nullptr},
      {"[mm]:ss", 0.5, "720:00", nullptr},
      {"[h]:mm", 2.5 / 24, "2:30", nullptr},
      {"[hh]:mm", 2.5 / 24, "02:30", nullptr},
      {"[ss]", 0.5, "43200", nullptr},
      {"[h]:mm:ss", 100.5, "2412:00:00", nullptr},
      // Excel shows a negative time as #####; LibreOffice's signed count keeps the value.
      {"[h]:mm:ss", -1.75, "-42:00:00", nullptr},
  });
}

TEST(SheetNumberRoads, ScalingCommas) {
  const char* kUnits = "[<1000]0;[<1000000]0.0,\"K\";0.0,,\"M\"";
  CheckRoads({
      {"0.0,", 1500, "1.5", nullptr},
      {"0,", 999, "1", nullptr},
      {"0.00,,", 1234567, "1.23", nullptr},
      {kUnits, 500, "500", nullptr},
      {kUnits, 2500, "2.5K", nullptr},
      {kUnits, 2500000, "2.5M", nullptr},
      {"#,##0,", 1234567, "1,235", "1235"},  // no separators without a decimal point, as above
  });
}

TEST(SheetNumberRoads, FixedDenominators) {
  CheckRoads({
      {"?/100", 0.5, "50/100", nullptr},
      {"# ?/10", 1.3, "1 3/10", nullptr},
      {"# ?\?/100", 2.25, "2 25/100", nullptr},
      {"# ?/16", 0.5, " 8/16", nullptr},
      // The numerator rounds halves away from zero, as every place does; LibreOffice to even.
      {"?/100", 0.125, "12/100", "13/100"},
      {"0/4", 0.125, "0/4", "1/4"},
  });
}

TEST(SheetNumberRoads, SectionsAndSigns) {
  CheckRoads({
      {"0;0", -2, "2", nullptr},
      {"0.0;0.0;\"z\"", -1.5, "1.5", nullptr},
      {"0;0", 2, "2", nullptr},
      {"[>=0]0;0", -2, "2", nullptr},  // LibreOffice's own form of "0;0" in its .ods files
      {"[>=0]0;0", 2, "2", nullptr},
      // A lone text section is for text: a number shows in General.
      {"\"pre \"@", 5, "5", nullptr},
      {"0.0;-0.0;0;\"t:\"@", -2.25, "-2.3", nullptr},
  });
}

TEST(SheetNumberRoads, CodeLetters) {
  CheckRoads({
      // Excel writes the letter in the case the code gives; LibreOffice always in lower case.
      {"h:mm A/P", 0.75, "6:00 p", "6:00 P"},
      {"h:mm a/p", 0.25, "6:00 a", nullptr},
      {"mmmmm", 45306, "J", nullptr},
      {"mmmmm yyyy", 44958, "F 2023", nullptr},
      {"0.00E-00", 12345, "1.23E04", nullptr},
      {"0.00E-00", 0.000123, "1.23E-04", nullptr},
      {"#.##E+00", 0, "0E+00", "0.E+00"},  // the point kept, as for "#.##" above
      {"#.##E+00", 12345, "1.23E+04", nullptr},
  });
}

TEST(SheetNumberRoads, Edges) {
  CheckRoads({
      // Excel's calendar, kept before March 1900, counts serial 0 as day 0 of January 1900.
      {"yyyy-mm-dd", 0.5, "1899-12-30", "1900-01-00"},
      {"hh:mm", 0.5, "12:00", nullptr},
      {"0.00", std::numeric_limits<double>::infinity(), "INF", nullptr},
      {"General", -std::numeric_limits<double>::infinity(), "-INF", nullptr},
  });
}

// A sheet as a Taiwanese office writes it, in the Taiwan locale: LibreOffice's text under
// a zh-TW profile (bench/sheet_formats.py --taiwan). Where Excel is followed, why.
TEST(SheetNumberRoads, TaiwanEraWeekdaysAndNames) {
  CheckRoads({
      {"[$-404]e/m/d", 45292, "113/1/1", nullptr},
      {"[$-404]e/m/d", 1234.5, "9/5/18", nullptr},  // 1903: the ninth year before the ROC
      {"e/m/d", 45292, "113/1/1", nullptr},         // the locale's own
      {"[$-404]ggge\"年\"m\"月\"d\"日\"", 45292, "中華民國113年1月1日", nullptr},
      {"[$-404]ggge\"年\"m\"月\"d\"日\"", 4383, "中華民國前1年12月31日", nullptr},
      {"[$-404]gge\"年\"", 4384, "民國1年", nullptr},
      {"[$-404]ee", 45292, "113", nullptr},
      {"[$-404]aaaa", 45292, "星期一", nullptr},
      {"[$-404]aaa", 45292, "一", nullptr},
      {"dddd", 45298, "星期日", nullptr},
      {"[$-404]mmmm", 45291, "十二月", nullptr},
      {"[$-404]mmm", 45291, "12月", nullptr},
      {"[$-404]mmmmm", 45291, "十", nullptr},
      {"[$-404]yyyy\"年\"m\"月\"d\"日\" dddd", 45292, "2024年1月1日 星期一", nullptr},
      {"[$-409]dddd", 45292, "Monday", nullptr},
      {"[$-F800]dddd, mmmm dd, yyyy", 45292, "2024年1月1日 星期一", nullptr},
      {"[$-F400]h:mm:ss AM/PM", 0.75, "18:00:00", nullptr},
      {"yyyy/m/d", 45292, "2024/1/1", nullptr},
  }, "zh_TW.UTF-8");
}

TEST(SheetNumberRoads, TaiwanMorningAndAfternoon) {
  CheckRoads({
      {"[$-404]h:mm AM/PM", 0.75, "6:00 下午", nullptr},
      {"[$-404]AM/PM h:mm", 0.5, "下午 12:00", nullptr},
      {"[$-404]AM/PMh\"時\"mm\"分\"", 0.25, "上午6時00分", nullptr},
      // LibreOffice's zh-TW locale puts its own "hh:mm AM/PM" in place of a code without a
      // language; Excel shows the code's "h".
      {"h:mm AM/PM", 0.75, "06:00 下午", "6:00 下午"},
      // Codes LibreOffice 7.4 cannot read (it shows the value in General): Excel reads
      // 上午/下午 as its AM/PM, "[$-zh-TW]" as the language, "[$-x-sysdate]" as the
      // system's long date.
      {"上午/下午hh\"時\"mm\"分\"", 0.75, "0.75", "下午06時00分"},
      {"[$-zh-TW]dddd", 45292, "45292", "星期一"},
      {"[$-x-sysdate]dddd, mmmm dd, yyyy", 45292, "45292", "2024年1月1日 星期一"},
      {"\"NT$\"#,##0.00", 1234.5, "NT$1,234.50", nullptr},
      {"#,##0.00 [$NT$-404]", 1234.5, "1,234.50 NT$", nullptr},
  }, "zh_TW.UTF-8");
}

TEST(SheetNumberRoads, TaiwanNumerals) {
  CheckRoads({
      {"[DBNum1][$-404]General", 1234, "一千二百三十四", nullptr},
      {"[DBNum1][$-404]General", 0.75, "〇．七五", nullptr},
      {"[DBNum1][$-404]General", 10, "一十", nullptr},
      {"[DBNum1][$-404]General", 101, "一百〇一", nullptr},
      {"[DBNum1][$-404]General", 10010, "一萬〇一十", nullptr},
      {"[DBNum1][$-404]General", 100000000, "一億", nullptr},
      {"[DBNum1][$-404]General", 120000, "一十二萬", nullptr},
      {"[DBNum1][$-404]General", -1234.5, "-一千二百三十四．五", nullptr},
      {"[DBNum1]General", 0, "〇", nullptr},
      {"[DBNum1][$-404]0.00", -1234.5, "－一千二百三十四．五〇", nullptr},
      {"[DBNum1][$-404]#,##0", 1001, "一千〇一", nullptr},
      {"[DBNum2][$-404]General", 1234, "壹仟貳佰參拾肆", nullptr},
      {"[DBNum2][$-404]0.00", 0.75, "零點柒伍", nullptr},
      {"[DBNum2][$-404]0.00", 10010, "壹萬零壹拾點零零", nullptr},
      // LibreOffice writes 偩 for the minus of DBNum2, a fault of its own; the minus as
      // DBNum1 writes it.
      {"[DBNum2][$-404]0.00", -1234.5, "偩壹仟貳佰參拾肆點伍零", "－壹仟貳佰參拾肆點伍零"},
      {"[DBNum3][$-404]#,##0.00", 1001, "１，００１．００", nullptr},
      {"[DBNum3][$-404]General", -1234.5, "-１２３４．５", nullptr},
      // LibreOffice's own .xlsx and .xls name the numerals in the language code: digit by digit.
      {"[$-21000404]General", 1234.5, "一二三四．五", nullptr},
      {"[$-22000404]General", 10, "壹零", nullptr},
      {"[$-23000404]General", 120000, "１２００００", nullptr},
      {"[DBNum1][$-404]yyyy\"年\"m\"月\"d\"日\"", 45350, "二〇二四年二月二十八日", nullptr},
      {"[DBNum1][$-404]e\"年\"m\"月\"d\"日\"", 45350, "一一三年二月二十八日", nullptr},
      {"[DBNum1][$-404]e\"年\"m\"月\"d\"日\"", 4749, "一年十二月三十一日", nullptr},
      {"[DBNum2][$-404]yyyy\"年\"m\"月\"d\"日\"", 4749, "壹玖壹貳年拾貳月參拾壹日", nullptr},
      {"[DBNum3][$-404]yyyy\"年\"m\"月\"d\"日\"", 4749, "１９１２年１２月３１日", nullptr},
      {"[$-21000404]yyyy\"年\"m\"月\"d\"日\"", 4749, "一九一二年十二月三十一日", nullptr},
      {"[DBNum1][$-404]h\"時\"mm\"分\"", 0.5, "一十二時〇分", nullptr},
  }, "zh_TW.UTF-8");
}

// The same codes in the English locale: the names of a locale a code names, English
// otherwise; numerals only where the Taiwan locale is named.
TEST(SheetNumberRoads, EastAsianCodesInEnglish) {
  CheckRoads({
      {"[$-F800]dddd, mmmm dd, yyyy", 45292, "Monday, January 1, 2024", nullptr},
      {"[$-F400]h:mm:ss AM/PM", 0.75, "06:00:00 PM", nullptr},
      {"aaa", 45292, "Mon", nullptr},
      {"aaaa", 45292, "Monday", nullptr},
      {"[DBNum1]General", 1234.5, "1234.5", nullptr},
      {"[DBNum1][$-404]General", 1234.5, "一千二百三十四．五", nullptr},
      {"[$-404]h:mm AM/PM", 0.75, "6:00 下午", nullptr},
      {"[$-404]aaaa", 45292, "星期一", nullptr},
      {"h:mm AM/PM", 0.75, "6:00 PM", nullptr},
      // Outside the East Asian locales Excel shows the year for "e"; LibreOffice's en-US
      // reads another calendar.
      {"e/m/d", 45292, "784/10/20", "2024/1/1"},
  });
}

TEST(SheetTextSections, TextCellsShowThroughTheTextSection) {
  struct TextCase {
    const char* code;
    const char* text;
    const char* shown;
  } cases[] = {
      {"0;0;0;\"t:\"@", "abc", "t:abc"},
      {"\"pre \"@", "abc", "pre abc"},
      {"0.00;@\" kg\"", "abc", "abc kg"},
      {"@", "abc", "abc"},
      {"0.00", "abc", "abc"},  // no text section: the text as it is
      {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", "abc", " abc "},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<uint16_t> text(c.text, c.text + std::strlen(c.text));
    std::vector<uint16_t> shown = kvx::readers::apply_text_section(kvx::readers::compile_excel_format(c.code), text);
    EXPECT_EQ(std::string(shown.begin(), shown.end()), c.shown);
  }
}

}  // namespace
