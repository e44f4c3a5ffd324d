// Tests of display-type formatting: dates and times under layout words and flags, and
// numbers by display type (General, currency, percent, scientific, fixed, boolean, DOS date),
// with a locale record whose separators differ from the C locale's so swaps show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filters/sheet_numbers/number_format.h"

namespace {

// Turns UTF-16 output into plain ASCII for comparison: each unit at or above 0x80 becomes '?', so
// a stray non-ASCII character shows in a failure message as a visible mismatch.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

// Separators are set unlike the C locale's (',' decimal, '.' thousands, '-' date), so each swap
// shows in a result.
pc::DateTimeContext Context() {
  pc::DateTimeContext c;
  c.formats.decimalSeparator = ',';
  c.formats.thousandsSeparator = '.';
  c.formats.dateSeparator = '-';
  c.formats.timeSeparator = ':';
  c.formats.currency = u"EUR";
  // Month ids give "M" plus a letter counted from '@': kTextMonth1 + 1 gives "MA", as in the
  // "MA/1/2000" case. Weekday ids give "W0" to "W6".
  c.texts = [](uint32_t id) {
    if (id >= pc::kTextMonth1 && id < pc::kTextMonth1 + 13) return u"M" + std::u16string(1, char16_t(u'@' + (id - pc::kTextMonth1)));
    if (id >= pc::kTextWeekday1 && id < pc::kTextWeekday1 + 7) return u"W" + std::u16string(1, char16_t(u'0' + (id - pc::kTextWeekday1)));
    if (id == pc::kTextInvalidDate) return std::u16string(u"bad date");
    if (id == pc::kTextInvalidTime) return std::u16string(u"bad time");
    if (id == pc::kTextTrue) return std::u16string(u"TRUE");
    if (id == pc::kTextFalse) return std::u16string(u"FALSE");
    // Any other id yields empty text, so a case can check a layout whose name part has no text.
    return std::u16string();
  };
  return c;
}

// Packs five 3-bit fields: weekday in bits 0-2, month 3-5, day 6-8, year 9-11, time 12-14.
// Slots(0, 1, 2, 3, 0) = 8 + 128 + 1536 = 1672, which shows month, day and year in that order. A
// value above 7 would spill into the next field.
uint16_t Slots(int weekday, int month, int day, int year, int time) {
  return uint16_t(weekday | (month << 3) | (day << 6) | (year << 9) | (time << 12));
}

TEST(PagecastDateTime, Layouts) {
  const double kBase2000 = 2451545;  // value 0 is 1 January 2000, a Saturday (weekday 5)
  struct Case {
    double value;
    int type;
    uint32_t flags;
    uint16_t layout;
    uint32_t dateFlags;
    const char* text;
  } cases[] = {
      {3723, 7, 0x40000, Slots(0, 0, 0, 0, 1), 0, "1:02:03 "},
      {0, 6, 0x100 | 0x1000 | 0x200000 | 0x8000, Slots(0, 1, 2, 3, 0), 0, "MA/1/2000 "},
      {0, 6, 0x4000 | 0x200000 | 0x8000, Slots(0, 1, 2, 3, 0), 0, "1-1-2000 "},
      {31.75, 5, 0x200 | 0x4000 | 0x200000 | 0x10000 | 0x400000 | 0xA0000, Slots(1, 2, 3, 4, 5), 0, "W1 2-1-2000 6:00 PM "},
      {0.5, 7, 0x140000, Slots(0, 0, 0, 0, 1), 0, "12h00m00s "},
      {-1, 7, 0x40000, Slots(0, 0, 0, 0, 1), 0, "bad time"},
      // The separator follows a date part whose neighbour slot holds a date part, even one
      // whose text is empty (no month name here).
      {0, 6, 0x200000 | 0x400 | 0x2000, Slots(0, 2, 1, 3, 0), 0, "1.2000 "},
      {-365, 6, 0x100 | 0x200000 | 0x10000, Slots(0, 0, 1, 2, 0), 0, "1/99 "},
      {1e10, 6, 0x200000, Slots(0, 0, 1, 0, 0), 0, "bad date"},
      {-2451545 + 1721423.0, 6, 0x200000, Slots(0, 0, 1, 0, 0), 0, "bad date"},
      {0, 6, 0x800 | 0x200000 | 0x10000, Slots(0, 0, 6, 1, 0), 0, "2000 "},  // slot 6 is not shown
  };
  // The Layouts cases need morning and afternoon texts; TwelveHourNeedsMorningTexts shows what
  // happens without them.
  pc::DateTimeContext c = Context();
  c.formats.morning = u"AM";
  c.formats.afternoon = u"PM";
  // Each case uses the same base and final argument 1; a failure prints the expected text so the
  // case can be found.
  for (const auto& t : cases)
    EXPECT_EQ(Narrow(pc::FUFormatDateTime(t.value, t.type, t.flags, t.layout, kBase2000, t.dateFlags, 1, c)), t.text)
        << t.text;
}

// 0.75 of a day is 18 hours. With both texts empty, flags 0xC0000 fall back to "18:00:00".
// keepTwelveHour forces "6:00:00" with an empty suffix, which leaves two trailing spaces.
TEST(PagecastDateTime, TwelveHourNeedsMorningTexts) {
  pc::DateTimeContext c = Context();
  c.formats.morning.clear();
  c.formats.afternoon.clear();
  EXPECT_EQ(Narrow(pc::FUFormatDateTime(0.75, 7, 0xC0000, Slots(0, 0, 0, 0, 1), 0, 0, 1, c)), "18:00:00 ");
  c.keepTwelveHour = true;
  EXPECT_EQ(Narrow(pc::FUFormatDateTime(0.75, 7, 0xC0000, Slots(0, 0, 0, 0, 1), 0, 0, 1, c)), "6:00:00  ");
}

// With base 2415020, dateFlags 1 treats serial 60 as the fictitious leap day. Serial 61 then shows
// 1 March, while dateFlags 0 shows 2 March, so the one-day shift applies only under flag 1.
// dateOrder 1 puts the day first here.
TEST(PagecastDateTime, LeapDayCorrection) {
  pc::DateTimeContext c = Context();
  const uint16_t layout = Slots(0, 2, 1, 3, 0);
  const uint32_t flags = 0x400 | 0x4000 | 0x200000 | 0x8000;
  c.formats.dateOrder = 1;
  // Spreadsheet serial 60 is the nonexistent 29 February 1900: shown as 28 February.
  EXPECT_EQ(Narrow(pc::FUFormatDateTime(60, 6, flags, layout, 2415020, 1, 1, c)), "28-2-1900 ");
  EXPECT_EQ(Narrow(pc::FUFormatDateTime(61, 6, flags, layout, 2415020, 1, 1, c)), "1-3-1900 ");
  EXPECT_EQ(Narrow(pc::FUFormatDateTime(61, 6, flags, layout, 2415020, 0, 1, c)), "2-3-1900 ");
}

// The display type goes in the high 16 bits and decimals in the low 16: Word(4, 2) = 0x40002. The
// DOS date case puts a slot layout in the low half instead.
uint32_t Word(int type, int decimals) { return (uint32_t(type) << 16) | uint32_t(decimals); }

// The cases cover rounding that carries into a new digit (0.0996 to "0,10", 999.5 to "1000"). They
// also show that the negative forms with flags 0x2 and 0x4 report colour 0xFF.
TEST(PagecastNumber35, DisplayTypes) {
  struct Case {
    uint32_t word, flags;
    double value;
    const char* text;
    uint32_t colour;
  } cases[] = {
      {Word(0, 0), 0, 1234.5, "1234,5", 0},
      {Word(0, 0), 0, 0.000012, "0,000012", 0},
      // General as format code General writes it: the digits a search needs.
      {Word(0, 0), 0, 12345678901.0, "12345678901", 0},
      {Word(0, 0), 0, 123456789012.0, "1,23456789012E+11", 0},
      {Word(0, 0), 0, 1e10, "10000000000", 0},
      {Word(0, 0), 0, 0.00001234, "0,00001234", 0},
      {Word(0, 0), 0, 0.000001234, "0,000001234", 0},
      {Word(0, 0), 0, 1e-10, "1E-10", 0},
      {Word(0, 0), 0x2, -2.5, "-2,5", 0xFF},
      {Word(0, 0), 0, 0, "0", 0},
      {Word(0, 0), 0, 7, "7", 0},
      {Word(1, 2), 0x1, -5, "(EUR5,00)", 0},
      {Word(1, 2), 0x2, -5, "-EUR5,00", 0xFF},
      {Word(1, 2), 0x4, -5, "(EUR5,00)", 0xFF},
      {Word(2, 1), 0, 0.1234, "12,3%", 0},
      {Word(3, 2), 0, 123456, "1,23E+05", 0},
      {Word(3, 2), 0, 9.999, "1,00E+01", 0},
      {Word(3, 0), 0, 0.05, "5E-02", 0},
      {Word(4, 2), 0x8, 1234567.891, "1.234.567,89", 0},
      {Word(4, 0), 0x8, -123456, "-123.456", 0},
      {Word(4, 2), 0, 0.006, "0,01", 0},
      {Word(4, 2), 0, 0.0006, "0,00", 0},
      {Word(4, 2), 0, 0.0996, "0,10", 0},
      {Word(4, 2), 0, 0.996, "1,00", 0},
      {Word(4, 0), 0, 0.6, "1", 0},
      {Word(4, 0), 0, 999.5, "1000", 0},
      {Word(4, 1), 0x10, 1234, "12,3", 0},
      {Word(4, 0), 0x20, 2, "10000", 0},
      {Word(4, 2), 0, NAN, "", 0},
      {Word(4, 2), 0, INFINITY, "INF", 0},  // an overflow shows, as spreadsheets show it
      {Word(4, 2), 0, 1e200, "", 0},
      {Word(4, 2), 0, 1e-200, "", 0},
      {Word(8, 0), 0, 0.7, "FALSE", 0},
      {Word(8, 0), 0, -1.2, "TRUE", 0},
      {Word(4, 300), 0, 1.0, nullptr, 0},
  };
  pc::DateTimeContext c = Context();
  for (const auto& t : cases) {
    // Reset for each case, so a colour left by an earlier case cannot pass a later one.
    uint32_t colour = 0;
    // 256 is the output capacity. The case with 300 decimals checks the length only, since its
    // text is too long to list.
    std::u16string s = pc::FUFormatNumber35(t.word, t.flags, t.value, 0, 0, &colour, 256, c);
    if (!t.text) {
      EXPECT_EQ(s.size(), 128u);  // one digit, separator, 126 decimals
      continue;
    }
    EXPECT_EQ(Narrow(s), t.text) << t.text;
    EXPECT_EQ(colour, t.colour) << t.text;
  }
}

TEST(PagecastNumber35, CurrencyPlacementAndCapacity) {
  pc::DateTimeContext c = Context();
  uint32_t colour = 0;
  // Placement 2 puts the currency after the number with a space; placement 3 puts it before, with
  // a space.
  c.formats.currencyPlacement = 2;
  EXPECT_EQ(Narrow(pc::FUFormatNumber35(Word(1, 0), 0, 3, 0, 0, &colour, 256, c)), "3 EUR");
  c.formats.currencyPlacement = 3;
  EXPECT_EQ(Narrow(pc::FUFormatNumber35(Word(1, 0), 0, 3, 0, 0, &colour, 256, c)), "EUR 3");
  // A capacity of 4 yields three characters, "123", cutting the decimals. A capacity of 0 yields
  // empty text.
  EXPECT_EQ(Narrow(pc::FUFormatNumber35(Word(4, 2), 0, 123.456, 0, 0, &colour, 4, c)), "123");
  EXPECT_EQ(pc::FUFormatNumber35(Word(4, 2), 0, 123.456, 0, 0, &colour, 0, c).size(), 0u);
}

TEST(PagecastNumber35, DosDatesCountFrom1980) {
  pc::DateTimeContext c = Context();
  uint32_t colour = 0;
  // DOS fields: the year since 1980 from bit 25, the month from bit 21, the day from bit 16 and
  // the hour from bit 11.
  double word = double((1u << 25) | (1u << 21) | (1u << 16) | (13u << 11));  // 1981-01-01 13:00
  uint32_t flags = 0x100 | 0x4000 | 0x200000 | 0x8000 | 0x20000;
  // Whatever the sheet's date base, the day count starts on 31 December 1979.
  EXPECT_EQ(Narrow(pc::FUFormatNumber35(Word(9, Slots(0, 1, 2, 3, 4)), flags, word, 2415020, 1, &colour, 256, c)),
            "1-1-1981 13:00 ");
}

TEST(PagecastNumber35, ReadsTheLocaleRecord) {
  // Only these offsets are checked: byte 0 is the decimal separator and byte 3 the time separator.
  // The currency starts at byte 4, morning at 12 and afternoon at 20, in 8-byte fields. Currency
  // placement is at byte 28 and date order at byte 30.
  unsigned char r[32] = {',', '.', '-', ';', 'k', 'r', 0, 0, 0, 0, 0, 0, 'a', 'm', 0, 0, 0, 0, 0, 0,
                         'p', 'm', 'x', 'y', 'z', 'w', 'v', 'u', 3, 0, 2, 0};
  pc::NumberFormats f = pc::ReadNumberFormatsRecord(r);
  EXPECT_EQ(f.decimalSeparator, ',');
  EXPECT_EQ(f.timeSeparator, ';');
  EXPECT_EQ(f.currency, u"kr");
  EXPECT_EQ(f.morning, u"am");
  EXPECT_EQ(f.afternoon, u"pmxyzwvu");  // a full field without NUL stops at its end
  EXPECT_EQ(f.currencyPlacement, 3);
  EXPECT_EQ(f.dateOrder, 2);
}

}  // namespace
