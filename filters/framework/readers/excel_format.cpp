// Excel format codes compiled into the format items of sheet_writer.h: sections, digit
// placeholders, text, colours, conditions, dates and times, and the East Asian parts of a
// code: its language code ("[$-404]" Taiwan, "[$-409]" English, "[$-zh-TW]"; the kind of
// numerals in a code's top byte, "[$-21000404]"), "[DBNum1]" to "[DBNum3]", the ROC era
// ("e", "ee", "g", "gg", "ggg"), the weekday in "aaa" and "aaaa", Excel's reading of
// 上午/下午 as its AM/PM, and the system's long date and time ("[$-F800]",
// "[$-x-sysdate]", "[$-F400]", "[$-x-systime]"). Called by the spreadsheet readers.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <tuple>

#include "filters/framework/readers/sheet_writer.h"
#include "filters/framework/readers/text_decode.h"

namespace kvx::readers {

namespace {

constexpr size_t kMaxElements = 255;

bool ieq(std::string_view s, size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[at + k])) != word[k]) return false;
  return true;
}

void literal(FormatSection& sec, std::string_view utf8) {
  std::vector<uint16_t> units;
  if (!decode_utf8(utf8, units)) units = decode(utf8, SourceEncoding::Utf8);
  for (uint16_t u : units) sec.elements.push_back(u);
}

uint32_t colour_of(std::string lower) {
  static const std::pair<const char*, uint32_t> kColours[] = {
      {"black", 0x000000}, {"red", 0x0000FF}, {"green", 0x00FF00}, {"blue", 0xFF0000},
      {"yellow", 0x00FFFF}, {"magenta", 0xFF00FF}, {"cyan", 0xFFFF00}, {"white", 0xFFFFFF}};
  for (auto [name, c] : kColours)
    if (lower == name) return c;
  return 0xFFFFFFFFu;
}

// One section of a format code, element by element. Month and minute share "m": it is a
// minute right after an hour or right before a second. Each kind of part says where it
// ends, or npos when the code at i is not of its kind.
class SectionCompiler {
 public:
  explicit SectionCompiler(std::string_view s) : s_(s) {}

  FormatSection run() {
    for (size_t i = 0; i < s_.size() && sec_.elements.size() < kMaxElements;) {
      size_t next = text_part(i);
      if (next == npos) next = word_part(i);
      if (next == npos) next = number_part(i);
      if (next == npos) next = date_time_part(i);
      if (next == npos) next = other_character(i);
      i = next;
    }
    settle_minutes();
    if (has_hour_ && !has_ampm_) sec_.elements.insert(sec_.elements.begin(), kElement | kFmt24Hour);
    // The system's long date or time stands for the whole section, as Excel shows it.
    if (system_ != 0) sec_.elements.assign(1, kElement | system_);
    if (numerals_ != 0) sec_.elements.insert(sec_.elements.begin(), kElement | numerals_);
    if (locale_ != 0) sec_.elements.insert(sec_.elements.begin(), kElement | locale_);
    return sec_;
  }

 private:
  static constexpr size_t npos = std::string_view::npos;

  // Quoted texts, escaped characters, spaces as wide as a character, fills, brackets.
  size_t text_part(size_t i) {
    const char c = s_[i];
    if (c == '"') {
      size_t end = s_.find('"', i + 1);
      if (end == npos) end = s_.size();
      literal(sec_, s_.substr(i + 1, end - i - 1));
      return end + 1;
    }
    if (c == '\\' && i + 1 < s_.size()) {
      size_t len = 1;
      while (i + 1 + len < s_.size() && (uint8_t(s_[i + 1 + len]) & 0xC0) == 0x80) ++len;
      literal(sec_, s_.substr(i + 1, len));
      return i + 1 + len;
    }
    if (c == '_' && i + 1 < s_.size()) {
      sec_.elements.push_back(' ');
      return i + 2;
    }
    if (c == '*' && i + 1 < s_.size()) return i + 2;  // fill characters take no room in a cell of text
    if (c == '[') return bracket(i);
    return npos;
  }

  // [colour], [$currency-locale], [condition] or [h], [mm], [ss] (elapsed time).
  size_t bracket(size_t i) {
    size_t end = s_.find(']', i);
    if (end == npos) end = s_.size();
    std::string inner(s_.substr(i + 1, end - i - 1));
    std::string lower = inner;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (uint32_t col = colour_of(lower); col != 0xFFFFFFFFu) {
      sec_.colour = col;
    } else if (!inner.empty() && inner[0] == '$') {
      size_t dash = inner.find('-');
      literal(sec_, inner.substr(1, dash == std::string::npos ? std::string::npos : dash - 1));
      if (dash != std::string::npos) language(lower.substr(dash + 1));
    } else if (lower.size() == 6 && lower.starts_with("dbnum") && lower[5] >= '1' && lower[5] <= '3') {
      numerals_ = kFmtNumerals + uint32_t(lower[5] - '1');
    } else if (!inner.empty() && (inner[0] == '<' || inner[0] == '>' || inner[0] == '=')) {
      size_t k = 1;
      bool eq = k < inner.size() && inner[k] == '=';
      bool ne = inner[0] == '<' && k < inner.size() && inner[k] == '>';
      if (eq || ne) ++k;
      sec_.test = inner[0] == '=' ? 3 : ne ? 6 : inner[0] == '<' ? (eq ? 4 : 1) : (eq ? 5 : 2);
      sec_.constant = std::atof(inner.c_str() + k);
    } else if (!lower.empty() && (lower[0] == 'h' || lower[0] == 'm' || lower[0] == 's') &&
               lower.find_first_not_of(lower[0]) == std::string::npos) {
      // Elapsed time: the whole count of hours, minutes or seconds, not wrapped.
      bool two = lower.size() >= 2;
      uint32_t code = lower[0] == 'h' ? (two ? kFmtElapsedHour2 : kFmtElapsedHour)
                      : lower[0] == 'm' ? (two ? kFmtElapsedMinute2 : kFmtElapsedMinute)
                                        : (two ? kFmtElapsedSecond2 : kFmtElapsedSecond);
      sec_.elements.push_back(kElement | code);
      has_hour_ |= lower[0] == 'h';
    }
    return end + 1;
  }

  // A language code (after "[$…-"): a tag ("zh-tw", "en-us", "x-sysdate") or a number in
  // hex, whose low 16 bits are the language (Chinese in traditional characters, 0x404,
  // 0xC04 and 0x1404, is Taiwan; English, 0x09 in the low 10 bits, English; another keeps
  // the framework's locale; 0xF800 and 0xF400 the system's long date and time) and whose
  // top byte may name the numerals (0x21-0x23: digit by digit).
  void language(const std::string& code) {
    if (code == "x-sysdate" || code == "x-systime") {
      system_ = code == "x-sysdate" ? kFmtSystemDate : kFmtSystemTime;
      return;
    }
    if (code.find_first_not_of("0123456789abcdef") != std::string::npos) {
      if (code == "zh-tw" || code == "zh-hk" || code == "zh-mo") locale_ = kFmtLocaleTaiwan;
      else if (code == "en" || code.starts_with("en-")) locale_ = kFmtLocaleEnglish;
      return;
    }
    if (code.empty() || code.size() > 8) return;
    const uint32_t lcid = uint32_t(std::strtoul(code.c_str(), nullptr, 16));
    const uint32_t language = lcid & 0xFFFF, kind = lcid >> 24;
    if (language == 0xF800 || language == 0xF400) {
      system_ = language == 0xF800 ? kFmtSystemDate : kFmtSystemTime;
      return;
    }
    if (kind >= 0x21 && kind <= 0x23) numerals_ = kFmtNumerals + 3 + (kind - 0x21);
    if (language == 0x404 || language == 0xC04 || language == 0x1404) locale_ = kFmtLocaleTaiwan;
    else if ((language & 0x3FF) == 0x09) locale_ = kFmtLocaleEnglish;
  }

  // General, AM/PM and A/P; 上午/下午, which Excel reads as its AM/PM in Chinese.
  size_t word_part(size_t i) {
    static constexpr std::string_view kChineseAmPm = "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88";
    if (s_.substr(i).starts_with(kChineseAmPm)) {
      sec_.elements.push_back(kElement | kFmtAmPm);
      has_ampm_ = true;
      if (locale_ == 0) locale_ = kFmtLocaleTaiwan;
      return i + kChineseAmPm.size();
    }
    if (ieq(s_, i, "general")) {
      sec_.elements.push_back(kElement | kFmtGeneral);
      return i + 7;
    }
    if (ieq(s_, i, "am/pm")) {
      sec_.elements.push_back(kElement | kFmtAmPm);
      has_ampm_ = true;
      return i + 5;
    }
    if (ieq(s_, i, "a/p")) {
      // One letter, in the case the code writes it.
      sec_.elements.push_back(kElement | (s_[i] == 'a' ? kFmtAmPmLetterLower : kFmtAmPmLetter));
      has_ampm_ = true;
      return i + 3;
    }
    return npos;
  }

  // Digit placeholders, the point, grouping and scaling commas, percent, the text, exponents.
  size_t number_part(size_t i) {
    const char c = s_[i];
    if (c == '/' && seen_digit_ && i + 1 < s_.size() && s_[i + 1] >= '1' && s_[i + 1] <= '9') {
      // A fixed denominator: its digits are text, zeros too ("?/100").
      size_t n = 1;
      while (i + 1 + n < s_.size() && s_[i + 1 + n] >= '0' && s_[i + 1 + n] <= '9') ++n;
      literal(sec_, s_.substr(i, n + 1));
      return i + n + 1;
    }
    if (c == '0' || c == '#' || c == '?') {
      sec_.elements.push_back(kElement | (c == '0' ? kFmtZero : c == '#' ? kFmtDigit : kFmtBlank));
      seen_digit_ = true;
    } else if (c == '.') {
      sec_.elements.push_back(kElement | kFmtPoint);
      after_point_ = true;
    } else if (c == ',') {
      // Grouping between digit placeholders; commas after the last placeholder of the
      // number divide it by 1000 each; anywhere else a comma is text.
      bool digit_after = i + 1 < s_.size() && (s_[i + 1] == '0' || s_[i + 1] == '#' || s_[i + 1] == '?');
      bool digit_before = i > 0 && (s_[i - 1] == '0' || s_[i - 1] == '#' || s_[i - 1] == '?' || s_[i - 1] == ',');
      if (seen_digit_ && digit_after && !after_point_) sec_.elements.push_back(kElement | kFmtThousands);
      else if (digit_before && (!digit_after || after_point_)) sec_.elements.push_back(kElement | kFmtScale);
      else if (!digit_before) sec_.elements.push_back(',');
    } else if (c == '%') {
      sec_.elements.push_back(kElement | kFmtPercent);
    } else if (c == '@') {
      sec_.elements.push_back(kElement | kFmtNumber);
    } else if (std::tolower(static_cast<unsigned char>(c)) == 'e' && i + 1 < s_.size() &&
               (s_[i + 1] == '+' || s_[i + 1] == '-')) {
      sec_.elements.push_back(kElement | (s_[i + 1] == '+' ? kFmtExponent : kFmtExponentMinus));
      return i + 2;
    } else {
      return npos;
    }
    return i + 1;
  }

  // A run of one of the letters of dates and times: "aaa" and "aaaa" are the weekday as
  // "ddd" and "dddd" (shorter runs of "a" are text), "e" the era's year, "g" its name.
  size_t date_time_part(size_t i) {
    const char lc = char(std::tolower(static_cast<unsigned char>(s_[i])));
    if (lc != 'y' && lc != 'd' && lc != 'h' && lc != 's' && lc != 'm' && lc != 'a' && lc != 'e' && lc != 'g')
      return npos;
    size_t n = 1;
    while (i + n < s_.size() && std::tolower(static_cast<unsigned char>(s_[i + n])) == lc) ++n;
    if (lc == 'a' && n < 3) return npos;
    uint32_t code = 0;
    if (lc == 'a') code = n >= 4 ? kFmtWeekday : kFmtWeekday2;
    if (lc == 'e') code = n >= 2 ? kFmtEraYear2 : kFmtEraYear;
    if (lc == 'g') code = n >= 3 ? kFmtEraLong : kFmtEra;
    if (lc == 'y') code = n > 2 ? kFmtYear4 : kFmtYear2;
    if (lc == 'd') code = n >= 4 ? kFmtWeekday : n == 3 ? kFmtWeekday2 : n == 2 ? kFmtDay2 : kFmtDay;
    if (lc == 'h') code = n >= 2 ? kFmtHour2 : kFmtHour, has_hour_ = true;
    if (lc == 's') code = kFmtSecond;
    if (lc == 'm') {
      code = n == 5 ? kFmtMonthInitial : n >= 4 ? kFmtMonthName : n == 3 ? kFmtMonthName2 : n == 2 ? kFmtMonth2 : kFmtMonth;
      if (n <= 2) m_at_.push_back(sec_.elements.size());
    }
    sec_.elements.push_back(kElement | code);
    return i + n;
  }

  // Any other character (all its UTF-8 bytes) is text.
  size_t other_character(size_t i) {
    size_t len = 1;
    while (i + len < s_.size() && (uint8_t(s_[i + len]) & 0xC0) == 0x80) ++len;
    literal(sec_, s_.substr(i, len));
    return i + len;
  }

  // "m" after an hour (literals between) or before a second is a minute.
  void settle_minutes() {
    auto code_at = [&](size_t k) { return sec_.elements[k] & kElement ? sec_.elements[k] & ~kElement : 0u; };
    for (size_t at : m_at_) {
      bool minute = false;
      for (size_t k = at; k-- > 0;) {
        uint32_t code = code_at(k);
        if (code == 0) continue;
        minute = code == kFmtHour || code == kFmtHour2 || code == kFmtElapsedHour || code == kFmtElapsedHour2;
        break;
      }
      for (size_t k = at + 1; k < sec_.elements.size() && !minute; ++k) {
        uint32_t code = code_at(k);
        if (code == 0) continue;
        minute = code == kFmtSecond || code == kFmtElapsedSecond || code == kFmtElapsedSecond2;
        break;
      }
      if (minute) sec_.elements[at] = kElement | (code_at(at) == kFmtMonth2 ? kFmtMinute2 : kFmtMinute);
    }
  }

  std::string_view s_;
  FormatSection sec_;
  bool has_hour_ = false, has_ampm_ = false, seen_digit_ = false, after_point_ = false;
  uint32_t locale_ = 0, numerals_ = 0, system_ = 0;  // element codes the section names (0: none)
  std::vector<size_t> m_at_;  // element indexes of "m" and "mm" to settle
};

FormatSection compile_section(std::string_view s) { return SectionCompiler(s).run(); }

}  // namespace

bool NumberFormat::operator<(const NumberFormat& o) const {
  auto key = [](const FormatSection& s) { return std::tie(s.elements, s.colour, s.test, s.constant); };
  if (text_section != o.text_section) return text_section < o.text_section;
  return std::lexicographical_compare(sections.begin(), sections.end(), o.sections.begin(), o.sections.end(),
                                      [&](const FormatSection& a, const FormatSection& b) { return key(a) < key(b); });
}

// True when the section shows the cell's text ("@" outside quotes and escapes).
bool is_text_section(const FormatSection& sec) {
  for (uint32_t e : sec.elements)
    if (e == (kElement | kFmtNumber)) return true;
  return false;
}

NumberFormat compile_excel_format(std::string_view code) {
  NumberFormat f;
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= code.size() && f.sections.size() < 4; ++i) {
    if (i < code.size() && code[i] == '"') quoted = !quoted;
    if (i < code.size() && code[i] == '\\' && !quoted) {
      ++i;
      continue;
    }
    if (i == code.size() || (code[i] == ';' && !quoted)) {
      f.sections.push_back(compile_section(code.substr(start, i - start)));
      start = i + 1;
    }
  }
  // A locale or numerals named in one section hold for all ("[$-404]e/m/d;@").
  for (const uint32_t first : {kFmtLocaleEnglish, kFmtNumerals}) {
    const uint32_t last = first == kFmtNumerals ? kFmtNumerals + 5 : kFmtLocaleTaiwan;
    auto named = [&](const FormatSection& sec) {
      return std::find_if(sec.elements.begin(), sec.elements.end(), [&](uint32_t e) {
        return (e & kElement) && (e & ~kElement) >= first && (e & ~kElement) <= last;
      });
    };
    uint32_t code = 0;
    for (const FormatSection& sec : f.sections)
      if (auto it = named(sec); code == 0 && it != sec.elements.end()) code = *it;
    if (code != 0)
      for (FormatSection& sec : f.sections)
        if (named(sec) == sec.elements.end()) sec.elements.insert(sec.elements.begin(), code);
  }
  // The text section: the fourth, or a last one that shows the text; numbers never take
  // it ("\"pre \"@" leaves 5 in General).
  if (!f.sections.empty() && (f.sections.size() == 4 || is_text_section(f.sections.back()))) {
    f.text_section = f.sections.back().elements;
    f.sections.pop_back();
  }
  if (f.sections.empty() || (f.sections.size() == 1 && f.sections[0].elements.empty()))
    f.sections.assign(1, FormatSection{{kElement | kFmtGeneral}, 0xFFFFFFFFu, 0, 0});
  return f;
}

std::vector<uint16_t> apply_text_section(const NumberFormat& f, const std::vector<uint16_t>& text) {
  if (f.text_section.empty()) return text;
  std::vector<uint16_t> out;
  for (uint32_t e : f.text_section) {
    if (e == (kElement | kFmtNumber)) out.insert(out.end(), text.begin(), text.end());
    else if (!(e & kElement)) out.push_back(uint16_t(e));
  }
  return out;
}

bool is_date_format(const NumberFormat& f) {
  if (f.sections.empty()) return false;
  for (uint32_t e : f.sections[0].elements)
    if ((e & kElement) && (((e & ~kElement) >= 0x120 && (e & ~kElement) <= kFmtMonthInitial) ||
                           ((e & ~kElement) >= kFmtEraYear && (e & ~kElement) <= kFmtSystemTime)))
      return true;
  return false;
}


}  // namespace kvx::readers
