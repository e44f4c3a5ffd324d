// Tests of number formatting by format codes: formats built as item lists (element codes and
// literal text), the General rendering with its noise cleaning, grouping, placeholders and
// rounding, exponents, percent, currency, date and time elements, and missing values.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "filters/sheet_numbers/format_codes.h"
#include "filters/sheet_numbers/floor_ceil.h"

namespace {

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

pc::DateTimeContext Context() {
  pc::DateTimeContext c;
  c.formats.decimalSeparator = ',';
  c.formats.thousandsSeparator = '.';
  c.formats.dateSeparator = '-';
  c.formats.timeSeparator = ':';
  c.formats.currency = u"EUR";
  c.texts = [](uint32_t id) -> std::u16string {
    if (id >= pc::kTextWeekday1 && id < pc::kTextWeekday1 + 7) return u"W" + std::u16string(1, char16_t(u'0' + (id - pc::kTextWeekday1)));
    if (id >= pc::kTextWeekday2 && id < pc::kTextWeekday2 + 7) return u"V" + std::u16string(1, char16_t(u'0' + (id - pc::kTextWeekday2)));
    if (id >= pc::kTextMonth1 && id < pc::kTextMonth1 + 13) return u"M" + std::u16string(1, char16_t(u'@' + (id - pc::kTextMonth1)));
    if (id == pc::kTextNoNumber) return u"n/a";
    if (id == pc::kTextInvalidDate) return u"bad date";
    if (id == pc::kTextTrue) return u"TRUE";
    if (id == pc::kTextFalse) return u"FALSE";
    return u"";
  };
  return c;
}

// A format from a compact description: each code is an element; a negative number -c is a
// literal character c.
std::vector<pc::FormatItem> Items(std::initializer_list<int> codes) {
  std::vector<pc::FormatItem> items;
  for (int code : codes) {
    pc::FormatItem it;
    if (code < 0) {
      it.kind = 7;
      it.text = std::u16string(1, char16_t(-code));
    } else {
      it.kind = 24;
      it.field1 = uint32_t(code);
    }
    items.push_back(it);
  }
  items.push_back(pc::FormatItem{68, 0, 0, {}});
  return items;
}

std::string Fmt(const std::vector<pc::FormatItem>* items, double value, double base = 0, uint32_t dateFlags = 0,
                uint32_t expFlags = 0) {
  pc::CompiledNumberFormat f = pc::CompileNumberFormat(items);
  uint32_t colour = 7, attribute = 0;
  return Narrow(pc::FUFormatNumber(f, value, base, dateFlags, expFlags, &colour, &attribute, 256, Context()));
}

TEST(PagecastFormatCodes, GeneralRendering) {
  // 15 significant digits, as spreadsheets keep them; fixed form up to 11 integer digits
  // and down to 1E-9, else an exponent of two digits at least.
  const std::pair<double, const char*> cases[] = {
      {1234.5, "1234,5"},
      {0.30000000000000004, "0,3"},
      {0.999999999, "0,999999999"},
      {1e25, "1E+25"},
      {-2.5, "-2,5"},
      {0, "0"},
      {1.0 / 3, "0,333333333333333"},
      {123456.1234567, "123456,1234567"},
      {9.9999995, "9,9999995"},
      {1e-25, "1E-25"},
      {12345678901, "12345678901"},
      {123456789012, "1,23456789012E+11"},
      {1e-9, "0,000000001"},
      {-1.5e-10, "-1,5E-10"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(Fmt(nullptr, v), text) << v;
  std::vector<pc::FormatItem> slash = {{7, 0, 0, u"/"}, {68, 0, 0, {}}};
  EXPECT_EQ(Fmt(&slash, 1234.5), "1234,5");
  std::vector<pc::FormatItem> empty = {{68, 0, 0, {}}};
  EXPECT_EQ(Fmt(&empty, 0.25), "0,25");
}

TEST(PagecastFormatCodes, Placeholders) {
  struct Case {
    std::vector<pc::FormatItem> items;
    double value;
    const char* text;
  } cases[] = {
      {Items({0x101, 0x10A, 0x101, 0x101, 0x100, 0x103, 0x100, 0x100}), 1234567.891, "1.234.567,89"},
      {Items({0x101, 0x10A, 0x101, 0x101, 0x100}), 1234567, "1234567"},  // no point, no grouping
      {Items({0x100, 0x100, 0x100, 0x103, 0x100}), 5.25, "005,3"},
      {Items({0x100, 0x103, 0x100, 0x100}), 9.999, "10,00"},
      // Optional places: "?" shows a blank, "#" nothing, where the digit is no significant zero.
      {Items({0x102, 0x102, 0x102, 0x103, 0x102, 0x102}), 0.5, "   ,5 "},
      {Items({0x101, 0x103, 0x101, 0x101}), 0.5, ",5"},
      {Items({0x109, 0x101, 0x10A, 0x101, 0x101, 0x100, 0x103, 0x100, 0x100}), -5, "-EUR5,00"},
      {Items({0x100, 0x104}), 0.25, "25%"},
      {Items({0x100, 0x100, -'-', 0x100, 0x100}), 123456, "1234-56"},
      // A fraction carry runs back across literal text between placed digits; a literal
      // digit is not carried into.
      {Items({0x100, 0x103, 0x100, -'-', 0x100}), 9.996, "10,0-0"},
      {Items({0x100, 0x103, 0x100, -'7', 0x100}), 0.396, "0,470"},
      {Items({0x100, 0x103, 0x100, 0x100, 0x10B, 0x100, 0x100}), 12345, "1,23E+04"},
      {Items({0x100, 0x103, 0x100, 0x100, 0x10B, 0x100, 0x100}), 0.000123, "1,23E-04"},
      {Items({0x101, 0x101, 0x100, 0x103, 0x100, 0x10B, 0x100}), 12345, "12,3E+03"},
      {Items({0x10C}), 0, "FALSE"},
      {Items({0x10C}), 3, "TRUE"},
      {Items({-'[', 0x107, 'x', -']'}), 1, "[x]"},
      {Items({0x108, '*'}), 2.5, "***"},
      // A "/" inside text beside placeholders stays text; between placeholders it makes a
      // fraction, written in General where no fraction would fit.
      {Items({0x100, -' ', -'k', -'m', -'/', -'h'}), 5.4, "5 km/h"},
      {Items({0x101, -' ', 0x102, -'/', 0x102}), 1.75, "1 3/4"},
      {Items({0x101, -' ', 0x102, -'/', 0x102}), 1e14, "1E+14"},
      {Items({0x102, -'/', -'1', -'6'}), 0.3, "5/16"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fmt(&c.items, c.value), c.text) << c.text;
  auto eng = Items({0x101, 0x101, 0x100, 0x103, 0x100, 0x10B, 0x100});
  EXPECT_EQ(Fmt(&eng, 12345, 0, 0, 2), "12,3E+3");
  EXPECT_EQ(Fmt(&eng, 0.00012345, 0, 0, 2), "123,5E-6");  // negative exponents floor to a multiple of 3
}

TEST(PagecastFormatCodes, DatesAndTimes) {
  auto time12 = Items({0x12A, 0x131, 0x12B, -' ', 0x12F});
  auto time24 = Items({0x132, 0x12A, 0x131, 0x12B});
  pc::DateTimeContext c = Context();
  EXPECT_EQ(Fmt(&time12, 2.75), "6:00 PM");
  EXPECT_EQ(Fmt(&time24, 2.75), "18:00");
  auto date = Items({0x122, 0x130, 0x124, 0x130, 0x127, -' ', 0x133});
  std::string expected = "28-2-1900 W" + std::to_string((2415079 - 2445128) % 7 + 7);
  EXPECT_EQ(Fmt(&date, 2415080, 0, 1), expected);
  EXPECT_EQ(Fmt(&date, 2451545), "1-1-2000 W5");
  auto longDate = Items({0x134});
  EXPECT_EQ(Fmt(&longDate, 0, 2451545), "W5,MA 1, 2000");
  auto shortDate = Items({0x135, -' ', 0x121, 0x123, 0x128});
  EXPECT_EQ(Fmt(&shortDate, 31, 2451545), "2-1-00 0102" "00");
  EXPECT_EQ(Fmt(&date, 1e10), "bad date");
}

TEST(PagecastFormatCodes, MissingValuesAndColour) {
  double none;
  uint64_t bits = 0xFFFF000000000001ull;
  std::memcpy(&none, &bits, 8);
  EXPECT_EQ(Fmt(nullptr, none), "n/a");
  std::vector<pc::FormatItem> coloured = {{60, 0, 0xFF, {}}, {25, 42, 0, {}}, {24, 0x100, 0, {}}, {68, 0, 0, {}}};
  pc::CompiledNumberFormat f = pc::CompileNumberFormat(&coloured);
  uint32_t colour = 7, attribute = 0;
  pc::FUFormatNumber(f, 1, 0, 0, 0, &colour, &attribute, 256, Context());
  EXPECT_EQ(colour, 0xFFu);
  EXPECT_EQ(attribute, 42u);
  colour = 7;
  pc::FUFormatNumber(pc::CompileNumberFormat(nullptr), 1, 0, 0, 0, &colour, &attribute, 256, Context());
  EXPECT_EQ(colour, 7u);
  // The digit string holds the whole double range; the output stops at 255 characters.
  auto fixed = Items({0x100, 0x103, 0x100, 0x100});
  std::string big = Fmt(&fixed, 1e300);
  EXPECT_EQ(big.size(), 255u);
  EXPECT_EQ(big.substr(0, 3), "100");
  EXPECT_EQ(Fmt(nullptr, 1e-300), "1E-300");
  EXPECT_EQ(Fmt(nullptr, -1.5e200), "-1,5E+200");
  // Output stops at the capacity, and never passes 255 characters.
  auto many = Items({0x108, 'x'});
  EXPECT_EQ(Fmt(&many, 1e9).size(), 255u);
}

}  // namespace

namespace {

TEST(PagecastFormatCodes, ConditionalSections) {
  // Negative values go to section 1 ("(0)"), zero to section 2 (literal "nil").
  std::vector<pc::FormatItem> negative = {{24, 0x100, 0, {}}, {68, 0, 0, {}}};
  std::vector<pc::FormatItem> nil = {{7, 0, 0, u"nil"}, {68, 0, 0, {}}};
  std::vector<pc::FormatItem> loop;  // sends every value to itself
  pc::FormatItem cond{128, 1, 0, {}, 1, 0};
  pc::FormatItem constant{224, 0, 0, {}, 0, 0};
  pc::FormatItem condZero{128, 3 | (1u << 16), 0, {}, 2, 0};
  std::vector<pc::FormatItem> main = {cond, constant, condZero, constant, {24, 0x100, 0, {}}, {24, 0x103, 0, {}},
                                      {24, 0x100, 0, {}}, {68, 0, 0, {}}};
  loop = {{128, 8, 0, {}, 3, 0}, {68, 0, 0, {}}};
  pc::FormatSectionResolver resolve = [&](uint32_t target, bool byTag) -> const std::vector<pc::FormatItem>* {
    if (target == 1 && !byTag) return &negative;
    if (target == 2 && byTag) return &nil;
    if (target == 3) return &loop;
    return nullptr;
  };
  EXPECT_EQ(pc::SelectFormatSection(&main, -3, resolve), &negative);
  EXPECT_EQ(pc::SelectFormatSection(&main, 0, resolve), &nil);
  EXPECT_EQ(pc::SelectFormatSection(&main, 2.5, resolve), &main);
  EXPECT_EQ(pc::SelectFormatSection(&loop, 1, resolve), nullptr);  // four deep, then General
  std::vector<pc::FormatItem> lost = {{128, 8, 0, {}, 9, 0}, {68, 0, 0, {}}};
  EXPECT_EQ(pc::SelectFormatSection(&lost, 1, resolve), nullptr);
  EXPECT_EQ(Fmt(pc::SelectFormatSection(&main, 0, resolve), 0), "nil");
  EXPECT_EQ(Fmt(pc::SelectFormatSection(&main, 2.5, resolve), 2.54), "2,5");
}

TEST(PagecastFormatCodes, TextCellColourAndAttribute) {
  std::vector<pc::FormatItem> target = {{60, 1, 0x00FF00, {}}, {68, 0, 0, {}}};
  std::vector<pc::FormatItem> items = {{25, 5, 0, {}}, {128, 1, 0, {}, 7, 0}, {128, 8, 0, {}, 7, 0}, {60, 0, 0xFF, {}}};
  pc::FormatSectionResolver resolve = [&](uint32_t t, bool) { return t == 7 ? &target : nullptr; };
  uint32_t colour = 0, attribute = 0;
  EXPECT_EQ(pc::FUFormatTextCell(&items, resolve, &colour, &attribute), 0);
  EXPECT_EQ(attribute, 5u);
  EXPECT_EQ(colour, 0x00FF00u);  // whatever field 1 holds
  EXPECT_EQ(pc::FUFormatTextCell(nullptr, resolve, &colour, &attribute), 37);
  std::vector<pc::FormatItem> self = {{128, 8, 0, {}, 1, 0}};
  pc::FormatSectionResolver selfResolve = [&](uint32_t, bool) { return &self; };
  EXPECT_EQ(pc::FUFormatTextCell(&self, selfResolve, &colour, &attribute), 0);
}

}  // namespace

// A format that shows more than 15 digits writes the shortest digits that read back as the
// same double, the nearest of that length: the standard library's shortest form says which.
// Powers of two and their neighbours are where a correct rounding of the digits can fall
// outside the narrower gap below the value.
TEST(PagecastFormatCodes, ManyDigitsAreTheShortestThatReadBack) {
  pc::CompiledNumberFormat sci;
  sci.flags = pc::kFmtScientific;
  sci.integerCount = 1;
  sci.fractionCount = 20;
  auto expected = [](double a) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    std::string text(buf, r.ptr);
    size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
      if (c != '.') digits += c;
    int exponent = std::stoi(text.substr(e + 1));
    std::string out = digits.substr(0, 1) + "." + digits.substr(1);
    out += exponent < 0 ? "E-" : "E+";
    if (std::abs(exponent) < 10) out += "0";
    return out + std::to_string(std::abs(exponent));
  };
  std::vector<double> values = {0.1, 0.3, 1.0 / 3, 2.0 / 3, 123456789012345678.0, 9007199254740993.0,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(), 5e-324 * 3, 1e23, 8.41e21,
                                5.0e-310, 0.30000000000000004};
  for (int k = -1074; k <= 1023; k += 1) {
    double p = std::ldexp(1.0, k);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e308)});
  }
  std::mt19937_64 random(20261212);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFull;  // finite, not negative
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (d > 0) values.push_back(d);
  }
  int wrong = 0;
  for (double a : values) {
    std::string got = pc::PrepareDigitString(a, sci, 0);
    if (got != expected(a) && ++wrong <= 5) ADD_FAILURE() << a << ": " << got << " != " << expected(a);
  }
  EXPECT_EQ(wrong, 0) << "of " << values.size();
}

// The formats' own floor and ceil give what the C library's give, signed zeros included.
TEST(PagecastFormatCodes, WholePartsAsTheCLibraryGivesThem) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.5, -2.5, 1e-300, -1e-300, 4503599627370495.5,
                   -4503599627370495.5, 4503599627370496.0, 9007199254740993.0, -1e300, 1e300, inf, -inf,
                   45291.99999999999, -45291.00000000001}) {
    EXPECT_EQ(std::signbit(pc::FloorWhole(v)), std::signbit(std::floor(v))) << v;
    EXPECT_EQ(pc::FloorWhole(v), std::floor(v)) << v;
    EXPECT_EQ(std::signbit(pc::CeilWhole(v)), std::signbit(std::ceil(v))) << v;
    EXPECT_EQ(pc::CeilWhole(v), std::ceil(v)) << v;
  }
  EXPECT_TRUE(std::isnan(pc::FloorWhole(std::nan(""))));
  EXPECT_TRUE(std::isnan(pc::CeilWhole(std::nan(""))));
}
