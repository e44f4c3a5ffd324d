// Escaping of reflected request values and safe property formatting; see page_escape.h.
#include "searcher/page/page_escape.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/big5_codec.h"
#include "common/charset.h"
#include "common/strings.h"

namespace qm {
namespace {

// Capping width and precision at 64 keeps any rebuilt conversion's output well inside the 160-byte
// buffer of format_property_value.
constexpr int kMaxFieldWidth = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a width or precision; nullopt when it is above the limit.
std::optional<int> read_number(std::string_view f, size_t& i) {
  int n = 0;
  // The limit is checked after each digit, so n cannot overflow however many digits follow: "65"
  // stops at 65 and gives nullopt.
  while (i < f.size() && is_digit(f[i])) {
    n = n * 10 + (f[i++] - '0');
    if (n > kMaxFieldWidth) return std::nullopt;
  }
  return n;
}

// The printf conversion that starts at f[i] == '%', checked and rebuilt without its
// length letters; i moves past it. nullopt for anything but a plain integer conversion.
std::optional<std::string> integer_conversion(std::string_view f, size_t& i) {
  std::string conv = "%";
  ++i;
  size_t flags = 0;
  // A sixth flag character rejects the whole format. Because '0' is taken here as a flag, the
  // width digits that follow never start with 0.
  while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) {
    if (++flags > 5) return std::nullopt;
    conv += f[i++];
  }
  auto width = read_number(f, i);
  if (!width) return std::nullopt;
  // A width of 0 can only mean that no digits were written, so nothing is added.
  if (*width > 0) conv += std::to_string(*width);
  if (i < f.size() && f[i] == '.') {
    ++i;
    auto precision = read_number(f, i);
    if (!precision) return std::nullopt;
    conv += '.' + std::to_string(*precision);
  }
  // The length letters (h, hh, l, ll) are skipped and left out of conv, because the value is
  // always passed as a 32-bit int. "%lld" becomes "%d".
  if (i < f.size() && (f[i] == 'h' || f[i] == 'l')) {
    char length = f[i++];
    if (i < f.size() && f[i] == length) ++i;
  }
  if (i >= f.size() || std::string_view("diuxXo").find(f[i]) == std::string_view::npos)
    return std::nullopt;
  conv += f[i++];
  return conv;
}

}  // namespace

std::string url_escape_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    // Any other byte becomes '%' and two hexadecimal digits: "a b" gives "a%20b".
    if (is_alnum_ascii(b) || std::string_view("-_.~,/").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += hex_byte_text(b);
    }
  }
  return out;
}

std::string path_display_html(std::string_view path) {
  // A path with no byte at or above 0x80 is plain ASCII and goes straight to html_escape_value.
  const bool utf8 = utf8_is_valid(path) &&
                    std::any_of(path.begin(), path.end(), [](char c) { return (c & 0x80) != 0; });
  if (!utf8) return html_escape_value(path);
  std::string out;
  for (size_t i = 0; i < path.size();) {
    char32_t code = 0;
    const size_t n = utf8_decode(path, i, code);
    if (n == 0) break;  // a character cut off by the end
    i += n;
    std::string one;
    // An ASCII character is escaped on its own. Any other character is written in Big5 when Big5
    // has it, otherwise as a decimal reference: U+1F600 gives "&#128512;".
    if (code < 0x80) {
      out += html_escape_value(std::string(1, static_cast<char>(code)));
    } else if (big5_append_code_point(one, code)) {
      out += one;
    } else {
      out += "&#" + std::to_string(static_cast<uint32_t>(code)) + ";";
    }
  }
  return out;
}

std::string format_property_value(std::string_view format, int32_t value) {
  char buffer[160];
  if (string_icmp(format, "Date") == 0) {
    // 20010315 gives "2001/03/15".
    std::snprintf(buffer, sizeof buffer, "%d/%02d/%02d", value / 10000, value % 10000 / 100,
                  value % 100);
    return buffer;
  }
  std::string out;
  int conversions = 0;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    auto conv = integer_conversion(format, i);
    // A second conversion, or one that integer_conversion rejects, falls back to plain decimal
    // digits.
    if (!conv || ++conversions > 1) return std::to_string(value);
    char last = conv->back();
    if (last == 'd' || last == 'i')
      std::snprintf(buffer, sizeof buffer, conv->c_str(), value);
    else
      std::snprintf(buffer, sizeof buffer, conv->c_str(), static_cast<uint32_t>(value));
    out += buffer;
  }
  // A format with no conversion at all, such as "abc", also gives plain decimal digits.
  if (conversions != 1) return std::to_string(value);
  return out;
}

}  // namespace qm
