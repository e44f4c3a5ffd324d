// Hyphenated line ends of PDF page text put together again (see pdf_lines.h). Two passes
// over the document: the first finds every break and gathers the words and hyphenated
// compounds the text holds elsewhere, the second rewrites the lines break by break.
#include "filters/framework/readers/pdf_lines.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace kvx::readers {

namespace {

// Blanks between two columns of a physical layout; fewer are blanks inside a column.
constexpr size_t kColumnGap = 3;
// How far the continuation may start left or right of the broken line's column: a first
// line's indent on one side, a hanging indent (a list's or a man page's tag) on the other.
constexpr size_t kColumnSlack = 12;

constexpr char16_t kSoftHyphen = 0xAD;

bool is_letter(char16_t u) {
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
  return u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7;
}

bool is_upper(char16_t u) { return (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7); }
bool is_lower(char16_t u) { return (u >= 'a' && u <= 'z') || (u >= 0xDF && u <= 0xFF && u != 0xF7); }
bool is_hyphen(char16_t u) { return u == '-' || u == 0x2010 || u == kSoftHyphen; }
bool is_digit(char16_t u) { return u >= '0' && u <= '9'; }

// Lower case for comparing words: ASCII and the Latin-1 letters.
std::u16string folded(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& u : out)
    if (is_upper(u)) u = char16_t(u + 0x20);
  return out;
}

// Blanks from at up to the line's end, or at least kColumnGap of them.
bool gap_or_end(const std::u16string& line, size_t at) {
  size_t k = at;
  while (k < line.size() && line[k] == ' ') ++k;
  return k == line.size() || k - at >= kColumnGap;
}

// The column at which the text holding position at starts: after the last gap before it.
size_t column_start(const std::u16string& line, size_t at) {
  size_t blanks = 0, start = std::u16string::npos;
  for (size_t k = 0; k < at; ++k) {
    if (line[k] == ' ') {
      ++blanks;
    } else {
      if (start == std::u16string::npos || blanks >= kColumnGap) start = k;
      blanks = 0;
    }
  }
  return start == std::u16string::npos || blanks >= kColumnGap ? at : start;
}

size_t distance(size_t a, size_t b) { return a > b ? a - b : b - a; }

struct Break {
  size_t page = 0, line = 0;
  size_t left = 0, hyphen = 0;  // the letters before the hyphen, and the hyphen, in line
  size_t right = 0, letters = 0, token = 0;  // in the next line: start, letters' end, word's end
  std::u16string left_word, right_word;      // folded
};

// The word at the start of a column of the next line nearest to column, within the slack,
// when it starts with a letter; false when there is none.
bool continuation(const std::u16string& next, size_t column, Break& b) {
  size_t best = std::u16string::npos, blanks = 0;
  for (size_t k = 0; k < next.size(); ++k) {
    if (next[k] == ' ') {
      ++blanks;
      continue;
    }
    bool starts = blanks >= kColumnGap || k == blanks;
    blanks = 0;
    if (!starts) continue;
    if (distance(k, column) <= kColumnSlack && (best == std::u16string::npos || distance(k, column) < distance(best, column)))
      best = k;
  }
  if (best == std::u16string::npos || !is_letter(next[best])) return false;
  b.right = best;
  b.letters = best;
  while (b.letters < next.size() && is_letter(next[b.letters])) ++b.letters;
  b.token = b.letters;
  while (b.token < next.size() && next[b.token] != ' ') ++b.token;
  return true;
}

std::vector<Break> find_breaks(const std::vector<PdfPage>& pages) {
  std::vector<Break> out;
  for (size_t p = 0; p < pages.size(); ++p) {
    for (size_t i = 0; i + 1 < pages[p].size(); ++i) {
      const std::u16string& line = pages[p][i];
      for (size_t h = 1; h < line.size(); ++h) {
        if (!is_hyphen(line[h]) || !is_letter(line[h - 1]) || !gap_or_end(line, h + 1)) continue;
        Break b;
        b.page = p, b.line = i, b.hyphen = h, b.left = h;
        while (b.left > 0 && is_letter(line[b.left - 1])) --b.left;
        if (b.left > 0 && is_digit(line[b.left - 1])) continue;
        if (!continuation(pages[p][i + 1], column_start(line, b.left), b)) continue;
        b.left_word = folded(std::u16string_view(line).substr(b.left, h - b.left));
        b.right_word = folded(std::u16string_view(pages[p][i + 1]).substr(b.right, b.letters - b.right));
        out.push_back(std::move(b));
      }
    }
  }
  return out;
}

// What the document holds elsewhere: its words (letter runs, folded) with their counts,
// less the halves of the breaks, and its hyphenated compounds within a line.
struct Evidence {
  std::unordered_map<std::u16string, long> words;
  std::unordered_set<std::u16string> compounds;
  bool hyphenates = false;
};

Evidence gather(const std::vector<PdfPage>& pages, const std::vector<Break>& breaks) {
  Evidence e;
  for (const PdfPage& page : pages) {
    for (const std::u16string& line : page) {
      size_t k = 0, previous_start = 0, previous_end = std::u16string::npos;
      while (k < line.size()) {
        if (!is_letter(line[k])) {
          ++k;
          continue;
        }
        size_t start = k;
        while (k < line.size() && is_letter(line[k])) ++k;
        std::u16string word = folded(std::u16string_view(line).substr(start, k - start));
        ++e.words[word];
        if (previous_end != std::u16string::npos && start == previous_end + 1 && line[previous_end] != kSoftHyphen &&
            is_hyphen(line[previous_end]))
          e.compounds.insert(folded(std::u16string_view(line).substr(previous_start, previous_end - previous_start)) +
                             u"-" + word);
        previous_start = start, previous_end = k;
      }
    }
  }
  for (const Break& b : breaks) --e.words[b.left_word], --e.words[b.right_word];
  long joined = 0, kept = 0;
  for (const Break& b : breaks) {
    if (e.compounds.contains(b.left_word + u"-" + b.right_word)) ++kept;
    else if (auto w = e.words.find(b.left_word + b.right_word); w != e.words.end() && w->second > 0) ++joined;
  }
  e.hyphenates = joined > kept;
  return e;
}

enum class Form { Joined, Hyphenated, Both };

Form form_of(const Break& b, const std::u16string& line, const std::u16string& next, const Evidence& e) {
  if (line[b.hyphen] == kSoftHyphen) return Form::Joined;
  if (is_lower(line[b.hyphen - 1]) && is_upper(next[b.right])) return Form::Hyphenated;
  if (e.compounds.contains(b.left_word + u"-" + b.right_word)) return Form::Hyphenated;
  auto joined = e.words.find(b.left_word + b.right_word);
  if (joined != e.words.end() && joined->second > 0) return Form::Joined;
  auto left = e.words.find(b.left_word), right = e.words.find(b.right_word);
  if (left != e.words.end() && left->second > 0 && right != e.words.end() && right->second > 0) return Form::Both;
  return e.hyphenates ? Form::Joined : Form::Both;
}

// The line still holds the break as found: an earlier break may have taken its letters.
bool intact(const Break& b, const std::u16string& line, const std::u16string& next) {
  if (b.hyphen >= line.size() || !is_hyphen(line[b.hyphen]) || b.token > next.size()) return false;
  return folded(std::u16string_view(line).substr(b.left, b.hyphen - b.left)) == b.left_word &&
         folded(std::u16string_view(next).substr(b.right, b.letters - b.right)) == b.right_word;
}

void apply(const Break& b, std::u16string& line, std::u16string& next, const Evidence& e) {
  if (!intact(b, line, next)) return;
  const std::u16string left = line.substr(b.left, b.hyphen - b.left);
  const std::u16string letters = next.substr(b.right, b.letters - b.right);
  const std::u16string token = next.substr(b.right, b.token - b.right);
  std::u16string put;
  switch (form_of(b, line, next, e)) {
    case Form::Joined: put = left + token; break;
    case Form::Hyphenated: put = left + line[b.hyphen] + token; break;
    case Form::Both: put = left + letters + u" " + left + line[b.hyphen] + token; break;
  }
  line.replace(b.left, b.hyphen + 1 - b.left, put);
  next.replace(b.right, b.token - b.right, std::u16string(b.token - b.right, u' '));
  if (next.find_first_not_of(u' ') == std::u16string::npos) next.clear();
}

}  // namespace

void join_broken_words(std::vector<PdfPage>& pages) {
  const std::vector<Break> breaks = find_breaks(pages);
  if (breaks.empty()) return;
  const Evidence evidence = gather(pages, breaks);
  // Line by line from the top, a line's breaks from its right: a word put in never moves
  // the columns of a break still to come.
  for (size_t n = 0; n < breaks.size();) {
    size_t end = n;
    while (end < breaks.size() && breaks[end].page == breaks[n].page && breaks[end].line == breaks[n].line) ++end;
    for (size_t k = end; k > n; --k) {
      const Break& b = breaks[k - 1];
      apply(b, pages[b.page][b.line], pages[b.page][b.line + 1], evidence);
    }
    n = end;
  }
}

}  // namespace kvx::readers
