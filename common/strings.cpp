// Big5-aware text operations, text lists and share-path mapping; see strings.h.
#include "common/strings.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/paths.h"

namespace qm {
namespace {

// Unsigned, so bytes 0x80 and above compare above ASCII and can be tested against Big5 ranges.
unsigned char byte_at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// Only ASCII letters change case; every byte above 127 passes unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool in_set(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Case-blind match of pattern at text[pos], stepping over Big5 pairs of the text, whose
// bytes must match exactly.
bool match_at(std::string_view text, size_t pos, std::string_view pattern) {
  // The caller keeps pos + pattern.size() within the text. When the pattern ends on a pair's lead
  // byte, only that byte is compared and the loop ends.
  size_t k = 0;
  while (k < pattern.size()) {
    size_t len = big5_char_len(text, pos + k);
    if (len == 2) {
      if (text[pos + k] != pattern[k]) return false;
      if (k + 1 < pattern.size() && text[pos + k + 1] != pattern[k + 1]) return false;
      k += 2;
    } else {
      if (ascii_lower(text[pos + k]) != ascii_lower(pattern[k])) return false;
      ++k;
    }
  }
  return true;
}

}  // namespace

// ---- Comparison and search ----------------------------------------------------------

int string_icmp(std::string_view a, std::string_view b) {
  // Bytes compare unsigned after ASCII lowering, so a high byte sorts after any ASCII byte, and
  // when all compared bytes match the shorter text comes first. The pair test looks at a only: at
  // a pair, lead and then trail compare exactly, so a trail byte "A" never equals "a". Example:
  // "T_loop" against "T_Loop" gives 0.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Both bytes of a Big5 pair compare as they are.
    bool pair = big5_char_len(a, i) == 2;
    unsigned char x = static_cast<unsigned char>(ascii_lower(a[i]));
    unsigned char y = static_cast<unsigned char>(ascii_lower(b[i]));
    if (pair && i + 1 < n) {
      x = byte_at(a, i);
      y = byte_at(b, i);
      if (x == y) {
        ++i;
        x = byte_at(a, i);
        y = byte_at(b, i);
      }
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int string_nicmp(std::string_view a, std::string_view b, size_t n) {
  // Both texts are cut to n bytes first, so a text shorter than n differs from a longer one:
  // ("ab", "abc", 3) gives -1.
  return string_icmp(a.substr(0, std::min(n, a.size())), b.substr(0, std::min(n, b.size())));
}

bool string_starts_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && string_nicmp(text, prefix, prefix.size()) == 0;
}

size_t string_find(std::string_view text, std::string_view pattern) {
  if (pattern.size() > text.size()) return std::string_view::npos;
  // Steps by whole characters, so a match never starts on a trail byte.
  for (size_t i = 0; i + pattern.size() <= text.size();) {
    if (match_at(text, i, pattern)) return i;
    i += big5_char_len(text, i);
  }
  return std::string_view::npos;
}

int url_is_http(std::string& text, CommonProfile profile) {
  const bool desktop = profile == CommonProfile::Desktop;
  if (string_nicmp(text, "http:/", 6) == 0 && text.size() >= 6) {
    text.replace(0, 6, "http:/");
    return desktop ? 1 : 6;
  }
  if (!desktop && text.size() >= 7 && string_nicmp(text, "https:/", 7) == 0) {
    text.replace(0, 7, "https:/");
    return 7;
  }
  return 0;
}

size_t big5_find_char(std::string_view text, std::string_view ch) {
  // Only pair starts are tested, so two bytes that end one character and begin the next are not
  // found.
  if (ch.size() < 2) return std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    size_t len = big5_char_len(text, i);
    if (len == 2 && text[i] == ch[0] && text[i + 1] == ch[1]) return i;
    i += len;
  }
  return std::string_view::npos;
}

int posting_compare(const PostingEntry& a, const PostingEntry& b) {
  if (a.document != b.document) return a.document < b.document ? -1 : 1;
  if (a.paragraph != b.paragraph) return a.paragraph < b.paragraph ? -1 : 1;
  if (a.position != b.position) return a.position < b.position ? -1 : 1;
  return 0;
}

// ---- Editing ------------------------------------------------------------------------

void string_trim(std::string& text, std::string_view set) {
  size_t end = text.size();
  while (end > 0 && in_set(text[end - 1], set)) --end;
  text.erase(end);
  size_t start = 0;
  while (start < text.size() && in_set(text[start], set)) ++start;
  text.erase(0, start);
}

size_t string_skip_set(std::string_view text, std::string_view set) {
  size_t i = 0;
  while (i < text.size() && in_set(text[i], set)) ++i;
  return i;
}

void string_remove_set(std::string& text, std::string_view set) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!in_set(c, set)) out += c;
  text.swap(out);
}

void string_remove_chars(std::string& text, std::string_view set) { string_remove_set(text, set); }

void string_upper_big5(std::string& text) {
  // Only single-byte characters change, so a trail byte in the ASCII letter range keeps its case.
  for (size_t i = 0; i < text.size();) {
    size_t len = big5_char_len(text, i);
    if (len == 1) text[i] = ascii_upper(text[i]);
    i += len;
  }
}

void string_lower_big5(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    size_t len = big5_char_len(text, i);
    if (len == 1) text[i] = ascii_lower(text[i]);
    i += len;
  }
}

void string_replace_all(std::string& text, std::string_view find, std::string_view replace,
                        bool case_blind) {
  if (find.empty()) return;
  size_t from = 0;
  while (from <= text.size()) {
    size_t at;
    if (case_blind) {
      // The case-blind search runs on the rest of the text, so its position is shifted back by
      // from.
      at = string_find(std::string_view(text).substr(from), find);
      if (at != std::string_view::npos) at += from;
    } else {
      at = text.find(find, from);
    }
    if (at == std::string::npos) break;
    text.replace(at, find.size(), replace);
    // The search goes on after the inserted text, so a replacement is never searched again:
    // replacing "a" with "aa" in "aa" gives "aaaa".
    from = at + replace.size();
  }
}

// A Big5 pair or a whole ASCII word moves cut to its end; other bytes move only safe, so blanks
// and punctuation after the last whole word are dropped. Example, "ab, cdefg" with n = 5: "ab"
// sets cut 2, "cdefg" ends at 9, past 5, so the text becomes "ab". A lone word "abcdef" with n = 3
// leaves cut 0 and is cut at safe 3.
void string_cut_words(std::string& text, size_t n) {
  if (text.size() <= n) return;
  size_t cut = 0;   // last word end within n
  size_t safe = 0;  // last character boundary within n
  size_t i = 0;
  while (i < text.size() && i < n) {
    size_t len = big5_char_len(text, i);
    if (len == 2) {
      // A pair that would end past n stops the walk, so no pair is split.
      if (i + 2 > n) break;
      i += 2;
      cut = safe = i;
    } else if (is_alnum_ascii(byte_at(text, i))) {
      size_t j = i;
      while (j < text.size() && is_alnum_ascii(byte_at(text, j))) ++j;
      safe = std::min(j, n);
      if (j > n) break;
      cut = i = j;
    } else {
      i += 1;
      safe = i;
    }
  }
  // A single word longer than n has no end within n: it is cut at n.
  text.erase(cut > 0 ? cut : safe);
}

void bytes_move(void* destination, const void* source, size_t n) {
  // A zero count calls nothing; memmove lets the two ranges overlap.
  if (n) std::memmove(destination, source, n);
}

// ---- Splitting ----------------------------------------------------------------------

const char* string_next_token(const char* text, std::string_view delimiters, std::string& out,
                              size_t max, CommonProfile profile) {
  out.clear();
  if (!text || !*text || delimiters.empty()) return nullptr;
  const char* p = text;
  while (*p && in_set(*p, delimiters)) ++p;
  while (*p && !in_set(*p, delimiters)) {
    // Under the search engine's rule a pair is copied whole, so a trail byte equal to a delimiter
    // neither ends the token nor is parted from its lead; the token stops before a pair that would
    // pass max.
    if (profile == CommonProfile::SearchEngine && big5_pair_at(p)) {
      if (out.size() + 2 > max) break;
      out.append(p, 2);
      p += 2;
    } else {
      if (out.size() + 1 > max) break;
      out += *p++;
    }
  }
  // A token cut by max goes on at the next call: "  ab,cd" with delimiters " ," and max 1 gives
  // "a" and points at "b,cd". A text of only delimiters gives an empty token and its end, and the
  // next call nullptr.
  return p;
}

namespace {

// Big5 A1 40, U+3000.
bool is_full_width_space(const char* p) { return p[0] == '\xA1' && p[1] == '\x40'; }

}  // namespace

const char* string_next_word(const char* text, std::string& out, size_t max) {
  out.clear();
  if (!text || !*text) return nullptr;
  const char* p = text;
  if (is_alnum_ascii(static_cast<unsigned char>(*p))) {
    while (*p && is_alnum_ascii(static_cast<unsigned char>(*p))) {
      if (out.size() < max) out += *p;
      ++p;
    }
  } else if (is_full_width_space(p)) {
    // The full-width space that Chinese input methods type between words is a blank, as
    // the index builder reads it.
    if (max > 0) out += ' ';
    p += 2;
  } else if (static_cast<unsigned char>(*p) > 127) {
    // Any high byte is taken with its next byte as a pair; a high byte just before the end is
    // taken alone. The run stops at an ASCII byte, the zero end or a full-width space.
    while (static_cast<unsigned char>(*p) > 127 && !is_full_width_space(p)) {
      size_t len = p[1] != 0 ? 2 : 1;
      // A character that would pass max is passed over uncopied, never split.
      if (out.size() + len <= max) out.append(p, len);
      p += len;
    }
  } else {
    if (max > 0) out += *p;
    ++p;
  }
  return p;
}

const char* string_copy_word(const char* text, std::string& out, size_t n) {
  out.clear();
  if (!text) return nullptr;
  // Unlike string_next_word, the walk stops at n, leaving the rest of a longer word unread.
  const char* p = text;
  while (*p && out.size() < n && is_alnum_ascii(static_cast<unsigned char>(*p))) out += *p++;
  return p;
}

bool is_alnum_ascii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

size_t big5_char_len(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  if (pos + 1 < text.size() && big5_is_pair(byte_at(text, pos), byte_at(text, pos + 1))) return 2;
  return 1;
}

std::string_view big5_after_last(std::string_view text, char c) {
  // Each single-byte c moves the start past it, so the last one wins: "dir\file" gives "file",
  // while a "\" that is a pair's trail byte is stepped over with its pair.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); i += big5_char_len(text, i))
    if (text[i] == c && big5_char_len(text, i) == 1) start = i + 1;
  return text.substr(start);
}

size_t big5_prefix_length(std::string_view text, size_t max) {
  // Example: "a" followed by a pair, max 2: the pair would end at 3, so the length is 1.
  size_t i = 0;
  while (i < text.size()) {
    const size_t step = big5_char_len(text, i);
    if (i + step > max) break;
    i += step;
  }
  return i;
}

// ---- Numbers ------------------------------------------------------------------------

bool is_hex_digit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

std::string hex_byte_text(unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[byte >> 4], digits[byte & 15]};
}

long long string_leading_number(std::string_view text) {
  // Example: " -42x" gives -42. Past INT_MAX the digits are still read but ignored: "99999999999"
  // gives 9999999999, its eleventh digit dropped.
  size_t i = string_skip_set(text, " \t");
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

std::string int_to_text(long long value, int base) {
  if (base < 2 || base > 16) return "0";
  static const char digits[] = "0123456789ABCDEF";
  // Negating in unsigned arithmetic gives the smallest long long a magnitude too.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string out;
  // A do-while, so 0 still gives "0". Example: -255 in base 16 gives "FF", then "-FF".
  do {
    out.insert(out.begin(), digits[magnitude % unsigned(base)]);
    magnitude /= unsigned(base);
  } while (magnitude);
  if (value < 0) out.insert(out.begin(), '-');
  return out;
}

int big5_index(unsigned char lead, unsigned char trail) {
  // Example: lead 0xA1 with trail 0x40 gives 0; lead 0xA4 with trail 0xA4 gives 100 * 94 + 3 =
  // 9403.
  return (int(trail) - 0x40) * 94 + (int(lead) - 0xA1);
}

// ---- Text lists ---------------------------------------------------------------------

void stringlist_prepend(StringList& list, std::string_view text) { list.emplace_front(text); }

void stringlist_push_after_head(StringList& list, std::string_view text) {
  // An empty list gets text as its head; otherwise text goes second: [x, y] with z becomes [x, z,
  // y].
  if (list.empty())
    list.emplace_front(text);
  else
    list.emplace_after(list.begin(), text);
}

bool stringlist_pop_head(StringList& list, std::string& out) {
  if (list.empty()) return false;
  out = std::move(list.front());
  list.pop_front();
  return true;
}

bool stringlist_pop_first(StringList& list, std::string& out) { return stringlist_pop_head(list, out); }

void stringlist_free(StringList& list) { list.clear(); }

int stringlist_contains(const StringList& list, std::string_view text) {
  // Case-blind through string_icmp; 1 at the first match, 0 for none or an empty list.
  for (const auto& s : list)
    if (string_icmp(s, text) == 0) return 1;
  return 0;
}

int stringlist_contains_exact(const StringList& list, std::string_view text) {
  for (const auto& s : list)
    if (s == text) return 1;
  return 0;
}

// ---- Errors -----------------------------------------------------------------------

std::string last_error_text() { return std::strerror(errno); }

}  // namespace qm
