// Tests of the escaping of reflected values and the safe property formatting.
#include "searcher/page/page_escape.h"

#include <gtest/gtest.h>

#include "searcher/page/cgi_input.h"

namespace qm {
namespace {

TEST(PageEscape, HtmlValue) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\"><script>alert(1)</script>", "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&b", "a&amp;b"},
      {"it's", "it&#39;s"},
      // A value a template quotes with ' cannot end the attribute.
      {"x'autofocus onfocus='alert(1)", "x&#39;autofocus onfocus=&#39;alert(1)"},
      // Big5 with trail bytes 0x5C ("\") and 0x7C ("|") passes unchanged.
      {"\xA5\x5C\xA6\x7C<", "\xA5\x5C\xA6\x7C&lt;"},
  };
  // Streaming the input after EXPECT_EQ makes a failure name the case that failed.
  for (const auto& [in, out] : cases) EXPECT_EQ(html_escape_value(in), out) << in;
}

TEST(PageEscape, UrlValueRoundTrips) {
  const std::pair<std::string, std::string> cases[] = {
      {"1,3~5", "1,3~5"},
      {"/srv/quillmere/other.ini", "/srv/quillmere/other.ini"},
      {"a b&c=d+e%f#g\"h<", "a%20b%26c%3Dd%2Be%25f%23g%22h%3C"},
      {"\xA5\x5C", "%A5%5C"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(url_escape_value(in), out) << in;
    // Decoding the escaped text must give back every input byte, so escaping loses nothing.
    EXPECT_EQ(url_decode(url_escape_value(in)), in) << in;
  }
  std::string all;
  // Each byte value from 1 to 255 appears once; NUL is not part of this round trip.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(url_decode(url_escape_value(all)), all);
  // None of these may remain after escaping: they would end a query parameter (& = + #) or an HTML
  // attribute or tag (space, quotes, < >).
  EXPECT_EQ(url_escape_value(all).find_first_of("&=+# \"<>'"), std::string::npos);
}

TEST(PageEscape, PropertyFormat) {
  struct Case {
    const char* format;
    int32_t value;
    const char* expected;
  };
  // Worked values: "Date" splits 20010305 into 2001/03/05, and "%.3u" reads -1 as unsigned 32-bit,
  // 2^32 - 1 = 4294967295. Overlong widths and precisions ("%1000d", "%.999d") fall back to plain
  // digits.
  const Case cases[] = {
      {"Date", 20010305, "2001/03/05"},
      {"date", 19991231, "1999/12/31"},
      {"%d", 42, "42"},
      {"%08d", 42, "00000042"},
      {"No. %5d!", 7, "No.     7!"},
      {"%-4d|", 3, "3   |"},
      {"%ld", 5, "5"},
      {"%hhx", 255, "ff"},
      {"%X", 255, "FF"},
      {"%.3u", -1, "4294967295"},
      {"%%%d%%", 5, "%5%"},
      {"%+i", 5, "+5"},
      // Anything but exactly one integer conversion gives plain digits.
      {"%s", 5, "5"},
      {"%n", 5, "5"},
      {"%d %d", 5, "5"},
      {"no conversion", 5, "5"},
      {"100%%", 5, "5"},
      {"%*d", 5, "5"},
      {"%1000d", 5, "5"},
      {"%.999d", 5, "5"},
      {"%", -5, "-5"},
      {"%lld%", 5, "5"},
      {"%f", 5, "5"},
      {"", 123, "123"},
  };
  // Streaming the format makes a failure name its case.
  for (const auto& c : cases)
    EXPECT_EQ(format_property_value(c.format, c.value), c.expected) << c.format;
}

}  // namespace
}  // namespace qm
