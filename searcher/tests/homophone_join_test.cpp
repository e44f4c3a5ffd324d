// The character joins over lists made from real homophone tables (big5.ref and big5.dat
// of the dist directory, generated from Debian's Unihan data), where a character's
// alternatives often hold a character whose own alternatives differ (polyphones), so two
// lists of one word hold the same place. Checked against a scan of the text itself:
// which characters stand where, and whether they are among the word's alternatives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "langdata/homophone.h"
#include "searcher/postings.h"

namespace qm {
namespace {

std::string dist_dir() {
  const char* env = std::getenv("QM_DIST_DIR");
  return env && *env ? env : QM_DIST_DIR;
}

// A paragraph's text: two-byte characters and single bytes (which put what follows at an
// odd position), as the index gives positions (bytes from the paragraph's start).
struct Paragraph {
  uint32_t document;
  uint16_t number;
  std::string text;
};

// The word's alternatives, one slot per character: the character itself, or its
// homophones from the tables.
std::vector<std::string> word_slots(HomophoneTables& tables, const std::string& word, bool homophone) {
  std::vector<std::string> slots;
  for (size_t i = 0; i + 1 < word.size(); i += 2) {
    HomophoneSlot slot;
    if (!homophone || !tables.lookup(word.substr(i, 2), slot)) slot = word.substr(i, 2);
    slots.push_back(slot);
  }
  return slots;
}

bool is_lead(const std::string& text, size_t at) {
  return at + 1 < text.size() && static_cast<unsigned char>(text[at]) >= 0xA1;
}

// Whether the text holds a character at byte at that is one of slot's alternatives.
bool holds(const std::string& text, int at, const std::string& slot) {
  if (at < 0 || !is_lead(text, size_t(at))) return false;
  return homophone_slot_has(slot, std::string_view(text).substr(size_t(at), 2));
}

// The character starts of a text, in order.
std::vector<int> character_starts(const std::string& text) {
  std::vector<int> starts;
  for (size_t i = 0; i < text.size();) {
    if (is_lead(text, i)) {
      starts.push_back(int(i));
      i += 2;
    } else {
      ++i;
    }
  }
  return starts;
}

// The lists of the word, as the search builds them: per character, every place of the
// text whose character is one of its alternatives.
std::vector<PostingList> lists_of(const std::vector<Paragraph>& text, const std::vector<std::string>& slots) {
  std::vector<PostingList> lists(slots.size());
  for (size_t i = 0; i < slots.size(); ++i)
    for (const Paragraph& p : text)
      for (int at : character_starts(p.text))
        if (holds(p.text, at, slots[i])) lists[i].push_back({p.document, p.number, uint16_t(at)});
  return lists;
}

// The scan: a hit at every character start of the text where the word stands, read from
// the text. Exact: character i of the text, 2i bytes on, is one of slot i's alternatives.
// Tolerant: from there, needed of the word's characters in word order at increasing
// character starts within 4n - 2 bytes (every choice tried).
bool tolerant_goes_on(const std::string& text, const std::vector<int>& starts, const std::vector<std::string>& slots,
                      size_t next_slot, size_t from_start, int limit, size_t count, size_t needed) {
  if (count >= needed) return true;
  for (size_t k = from_start; k < starts.size() && starts[k] <= limit; ++k)
    for (size_t s = next_slot; s < slots.size(); ++s)
      if (holds(text, starts[k], slots[s]) &&
          tolerant_goes_on(text, starts, slots, s + 1, k + 1, limit, count + 1, needed))
        return true;
  return false;
}

PostingList scan(const std::vector<Paragraph>& text, const std::vector<std::string>& slots, bool tolerant) {
  const size_t n = slots.size();
  const size_t needed = n - size_t(character_tolerance(n));
  PostingList hits;
  for (const Paragraph& p : text) {
    const std::vector<int> starts = character_starts(p.text);
    for (size_t k = 0; k < starts.size(); ++k) {
      bool hit = false;
      if (!tolerant) {
        hit = true;
        for (size_t i = 0; i < n && hit; ++i) hit = holds(p.text, starts[k] + 2 * int(i), slots[i]);
      } else {
        for (size_t s = 0; s < n && !hit; ++s)
          hit = holds(p.text, starts[k], slots[s]) &&
                tolerant_goes_on(p.text, starts, slots, s + 1, k + 1, starts[k] + int(4 * n) - 2, 1, needed);
      }
      if (hit) hits.push_back({p.document, p.number, uint16_t(starts[k])});
    }
  }
  return hits;
}

std::string show(const PostingList& l) {
  std::string s;
  for (const auto& e : l)
    s += "(" + std::to_string(e.document) + "," + std::to_string(e.paragraph) + "," + std::to_string(e.position) + ")";
  return s;
}

PostingList join(const std::vector<PostingList>& lists, bool tolerant) {
  std::vector<PostingSpan> spans;
  for (const PostingList& l : lists) spans.push_back(PostingSpan::of(l));
  PostingList out;
  postings_join_spans(spans, tolerant, out);
  return out;
}

class HomophoneJoin : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_.set_paths(dist_dir() + "/");
    HomophoneSlot slot;
    ASSERT_TRUE(tables_.lookup("\xA4\xA4", slot)) << "no homophone tables in " << dist_dir() << ": "
                                                  << tables_.error();  // 中
  }
  HomophoneTables tables_;
};

// Texts where two characters' alternatives overlap without being the same, and a
// tolerant hit that needs a later copy of a character: each holds its word once.
TEST_F(HomophoneJoin, SmallestCasesFindTheirWord) {
  struct Case {
    const char* text;
    const char* word;
    bool homophone;
    bool tolerant;
  };
  const Case cases[] = {
      // 形銀行航 / 銀行航
      {"\xA7\xCE\xBB\xC8\xA6\xE6\xAF\xE8", "\xBB\xC8\xA6\xE6\xAF\xE8", true, false},
      {"\xA7\xCE\xBB\xC8\xA6\xE6\xAF\xE8", "\xBB\xC8\xA6\xE6\xAF\xE8", true, true},
      // 蟲甲中重 / 甲中重
      {"\xC2\xCE\xA5\xD2\xA4\xA4\xAD\xAB", "\xA5\xD2\xA4\xA4\xAD\xAB", true, false},
      {"\xC2\xCE\xA5\xD2\xA4\xA4\xAD\xAB", "\xA5\xD2\xA4\xA4\xAD\xAB", true, true},
      // 表格在各個目錄中 / 在各個
      {"\xAA\xED\xAE\xE6\xA6\x62\xA6\x55\xAD\xD3\xA5\xD8\xBF\xFD\xA4\xA4", "\xA6\x62\xA6\x55\xAD\xD3", true, false},
      {"\xAA\xED\xAE\xE6\xA6\x62\xA6\x55\xAD\xD3\xA5\xD8\xBF\xFD\xA4\xA4", "\xA6\x62\xA6\x55\xAD\xD3", true, true},
      // 以由自由 / 以自由: 以 at 0, 自 at 4, 由 at 6, another 由 at 2 between
      {"\xA5\x48\xA5\xD1\xA6\xDB\xA5\xD1", "\xA5\x48\xA6\xDB\xA5\xD1", false, true},
  };
  for (const Case& c : cases) {
    const std::vector<Paragraph> text = {{0, 0, c.text}};
    const std::vector<std::string> slots = word_slots(tables_, c.word, c.homophone);
    const PostingList expected = scan(text, slots, c.tolerant);
    ASSERT_FALSE(expected.empty()) << c.text;
    EXPECT_EQ(show(join(lists_of(text, slots), c.tolerant)), show(expected))
        << c.text << (c.homophone ? " h=1" : "") << (c.tolerant ? " f=1" : "");
  }
}

// Characters with several readings and their fellows: a word's alternatives overlap
// with another character's without being the same.
// 中重行航銀甲在各個以自由長樂得了著還為的地和假教便好發少數調空當種降傳朝差會分量處藏形蟲表格目錄
const char kSeeds[] =
    "\xA4\xA4\xAD\xAB\xA6\xE6\xAF\xE8\xBB\xC8\xA5\xD2\xA6\x62\xA6\x55\xAD\xD3\xA5\x48\xA6\xDB\xA5\xD1\xAA\xF8\xBC\xD6"
    "\xB1\x6F\xA4\x46\xB5\xDB\xC1\xD9\xAC\xB0\xAA\xBA\xA6\x61\xA9\x4D\xB0\xB2\xB1\xD0\xAB\x4B\xA6\x6E\xB5\x6F\xA4\xD6"
    "\xBC\xC6\xBD\xD5\xAA\xC5\xB7\xED\xBA\xD8\xAD\xB0\xB6\xC7\xB4\xC2\xAE\x74\xB7\x7C\xA4\xC0\xB6\x71\xB3\x42\xC2\xC3"
    "\xA7\xCE\xC2\xCE\xAA\xED\xAE\xE6\xA5\xD8\xBF\xFD";

// Random texts over a few real characters and their homophones (and the homophones'
// homophones), random words mostly copied from the text, with and without homophones:
// both joins give the hits the scan of the text gives.
TEST_F(HomophoneJoin, RandomTextsJoinAsTheTextSays) {
  std::mt19937 rng(59);
  const std::string seeds(kSeeds);
  size_t hits[2] = {0, 0}, overlapping = 0;
  for (int round = 0; round < 10000; ++round) {
    // The alphabet: a seed or two, some of their homophones and some of theirs.
    std::vector<std::string> alphabet;
    for (size_t s = 1 + rng() % 2; s > 0; --s) {
      const std::string seed = seeds.substr(2 * (rng() % (seeds.size() / 2)), 2);
      alphabet.push_back(seed);
      HomophoneSlot slot;
      if (!tables_.lookup(seed, slot)) continue;
      for (size_t k = 1 + rng() % 3; k > 0; --k) {
        const std::string fellow = slot.substr(2 * (rng() % (slot.size() / 2)), 2);
        alphabet.push_back(fellow);
        HomophoneSlot theirs;
        if (tables_.lookup(fellow, theirs) && rng() % 2 == 0)
          alphabet.push_back(theirs.substr(2 * (rng() % (theirs.size() / 2)), 2));
      }
    }
    std::vector<Paragraph> text;
    for (uint32_t d = 0, documents = 1 + rng() % 3; d < documents; ++d) {
      for (uint16_t p = 0, paragraphs = uint16_t(1 + rng() % 2); p < paragraphs; ++p) {
        std::string t;
        for (size_t k = 4 + rng() % 30; k > 0; --k) t += rng() % 6 == 0 ? " " : alphabet[rng() % alphabet.size()];
        text.push_back({d, p, t});
      }
    }
    // The word: a run of the text's characters, or characters of the alphabet.
    const size_t n = 2 + rng() % 6;
    std::string word;
    const std::string& from = text[rng() % text.size()].text;
    const std::vector<int> starts = character_starts(from);
    size_t k = starts.empty() ? 0 : rng() % starts.size();
    for (size_t i = 0; i < n; ++i) {
      if (rng() % 4 != 0 && k < starts.size()) {
        word += from.substr(size_t(starts[k++]), 2);
      } else {
        word += alphabet[rng() % alphabet.size()];
      }
    }
    const bool homophone = rng() % 3 != 0;
    const std::vector<std::string> slots = word_slots(tables_, word, homophone);
    const std::vector<PostingList> lists = lists_of(text, slots);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j)
        if (slots[i] != slots[j] && !lists[i].empty() &&
            std::any_of(lists[i].begin(), lists[i].end(), [&](const PostingEntry& e) {
              return std::any_of(lists[j].begin(), lists[j].end(),
                                 [&](const PostingEntry& f) { return posting_compare(e, f) == 0; });
            }))
          ++overlapping;
    for (bool tolerant : {false, true}) {
      const PostingList expected = scan(text, slots, tolerant);
      ASSERT_EQ(show(join(lists, tolerant)), show(expected)) << "round " << round << (tolerant ? " tolerant" : " exact");
      std::vector<PostingList> restricted = lists;
      if (!tolerant) postings_restrict_to_shortest(restricted);
      ASSERT_EQ(show(postings_join_characters(restricted, tolerant)), show(expected)) << "round " << round;
      hits[tolerant] += expected.size();
    }
  }
  // The rounds are meant to find words, with lists that share places.
  EXPECT_GT(hits[0], 2000u);
  EXPECT_GT(hits[1], 4000u);
  EXPECT_GT(overlapping, 1000u);
}

}  // namespace
}  // namespace qm
