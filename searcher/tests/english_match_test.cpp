// English word matching: signature similarity, exact and fuzzy word lookup (with and
// without the prefix table) and phrases under the Precision setting.
#include "searcher/english_match.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "searcher/tests/search_fixture.h"

namespace qm {
namespace {

// Postings as "document.paragraph.position " each.
std::string show(const PostingList& l) {
  std::string out;
  for (const PostingEntry& e : l)
    out += std::to_string(e.document) + "." + std::to_string(e.paragraph) + "." + std::to_string(e.position) + " ";
  return out;
}

TEST(EnglishMatch, Similarity) {
  EXPECT_EQ(bits_similarity(0, 0), 0);
  EXPECT_EQ(bits_similarity(0b1011, 0b0011), 66);
  EXPECT_EQ(word_similarity("ORANGE", "orange"), 150);
  // A digit that stands for a look-alike letter: letters 4 of 5 alike, transitions equal.
  EXPECT_EQ(word_similarity("CO0L", "COOL"), 80 + 40);
  // Same letters, different lengths: the letter score becomes the length ratio.
  EXPECT_EQ(word_similarity("AB", "ABAB"),
            50 * bits_similarity(word_signature("AB").transitions & kSignatureTransitionMask,
                                 word_signature("ABAB").transitions & kSignatureTransitionMask) / 100 + 25);
  EXPECT_LT(word_similarity("ORANGE", "LIME"), 70);
}

TEST(EnglishMatch, PhraseWindow) {
  const std::pair<int, int> cases[] = {{100, 1}, {50, 26}, {1, 51}, {0, 0}, {-1, -51}, {-100, -1}, {-3, -50}};
  for (auto [precision, window] : cases) EXPECT_EQ(phrase_window(precision), window) << precision;
}

class EnglishDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    const std::vector<std::vector<std::string>> docs = {
        {"the quick brown fox", "brown dog"},  // 0
        {"Quick brown"},                       // 1
        {"brown quick"},                       // 2
        {"quick red brown"},                   // 3
        {"co0l drink"},                        // 4
        {"cool drink"},                        // 5
        {"abcdefghijklmnopqrstuvwxyz1234"},    // 6: stored as its first 23 bytes
        {"quicks"},                            // 7
        {"quick brown and quick brown", "quick brown"},  // 8: a phrase three times
    };
    std::vector<IndexDocument> documents;
    for (size_t i = 0; i < docs.size(); ++i) documents.push_back(test::make_document(i, docs[i]));
    db_ = dir_->path() + "db/";
    ASSERT_TRUE(test::write_database(db_, documents));
    // The same database without its prefix table: the whole esign.db is scanned.
    bare_ = dir_->path() + "bare/";
    std::filesystem::copy(db_, bare_);
    std::filesystem::remove(bare_ + "rehash.db");
  }
  static void TearDownTestSuite() { delete dir_; }

  static std::set<uint32_t> documents(const std::string& db, const std::string& text, bool fuzzy,
                                      int precision = 100) {
    IndexFileSet set;
    EXPECT_TRUE(set.open(db, 0, false));
    std::set<uint32_t> out;
    for (const PostingEntry& e : english_phrase_postings(set, text, fuzzy, 70, precision)) out.insert(e.document);
    return out;
  }

  static test::TempDir* dir_;
  static std::string db_, bare_;
};
test::TempDir* EnglishDatabase::dir_ = nullptr;
std::string EnglishDatabase::db_, EnglishDatabase::bare_;

TEST_F(EnglishDatabase, Words) {
  struct Case {
    std::string text;
    bool fuzzy;
    std::set<uint32_t> docs;
  };
  const Case cases[] = {
      {"QUICK", false, {0, 1, 2, 3, 8}},
      {"quick", false, {0, 1, 2, 3, 8}},  // letter case does not matter
      {"QUICKX", false, {}},
      {"COOL", false, {5}},
      {"COOL", true, {4, 5}},  // the digit 0 stands for O
      {"CO0L", true, {4, 5}},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", false, {6}},
      {"ABCDEFGHIJKLMNOPQRSTUVWQQQ", false, {6}},  // the first 23 bytes decide
      {"COOL DRINK", true, {4, 5}},                // fuzzy lists merged before the phrase walk
      {"COOL DRINK", false, {5}},
  };
  for (const std::string& db : {db_, bare_})
    for (const Case& c : cases) EXPECT_EQ(documents(db, c.text, c.fuzzy), c.docs) << c.text << " in " << db;
}

TEST_F(EnglishDatabase, PhrasePrecision) {
  struct Case {
    int precision;
    std::set<uint32_t> docs;
  };
  const Case cases[] = {
      {100, {0, 1, 8}},      // the second word right after the first
      {-100, {0, 1, 2, 8}},  // next to each other, either order
      {50, {0, 1, 3, 8}},    // within 26 words after
      {0, {0, 1, 2, 3, 8}},  // anywhere in one paragraph
  };
  for (const Case& c : cases) EXPECT_EQ(documents(db_, "QUICK BROWN", false, c.precision), c.docs) << c.precision;
  // Both words must stand in one paragraph.
  EXPECT_EQ(documents(db_, "FOX DOG", false, 0), std::set<uint32_t>{});
}

TEST_F(EnglishDatabase, FuzzyPostingsAreOrdered) {
  IndexFileSet set;
  ASSERT_TRUE(set.open(db_, 0, false));
  PostingList l = english_word_postings(set, "COOL", true, 70);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_TRUE(std::is_sorted(l.begin(), l.end(),
                             [](const PostingEntry& a, const PostingEntry& b) { return posting_compare(a, b) < 0; }));
}

// A phrase's postings read in place (one index word each, the whole list or a run of
// documents) are those gathered when kept to documents: run by run they make the whole
// walk, and kept to some documents its entries in those. Walked to each document's first
// hit, a phrase gives the first of each document's.
TEST_F(EnglishDatabase, PhrasePostingsAlikeInPlaceAndGathered) {
  IndexFileSet set;
  ASSERT_TRUE(set.open(db_, 0, false));
  struct Case {
    std::string text;
    bool fuzzy;
    int precision;
  };
  const Case cases[] = {{"QUICK BROWN", false, 100}, {"QUICK BROWN", false, -100}, {"BROWN QUICK", false, 0},
                        {"COOL DRINK", true, 100},   {"BROWN", false, 100},       {"THE QUICK BROWN FOX", false, 100}};
  const DocumentSet kept = {0, 2, 3, 5, 8};
  for (const Case& c : cases) {
    const PostingList whole = english_phrase_postings(set, c.text, c.fuzzy, 70, c.precision);
    PostingList by_runs;
    RunCursors cursors;
    for (uint32_t d = 0; d < 10; ++d) {
      const PostingList run =
          english_phrase_postings(set, c.text, c.fuzzy, 70, c.precision, nullptr, nullptr, DocumentRange{d, d + 1, &cursors});
      by_runs.insert(by_runs.end(), run.begin(), run.end());
    }
    EXPECT_EQ(show(by_runs), show(whole)) << c.text;
    PostingList expected;
    for (const PostingEntry& e : whole)
      if (std::count(kept.begin(), kept.end(), e.document)) expected.push_back(e);
    EXPECT_EQ(show(english_phrase_postings(set, c.text, c.fuzzy, 70, c.precision, nullptr, &kept)), show(expected))
        << c.text;
    // A phrase walked to each document's first hit: the whole walk's first of each.
    if (c.text.find(' ') == std::string::npos) continue;
    PostingList firsts;
    for (const PostingEntry& e : whole)
      if (firsts.empty() || firsts.back().document != e.document) firsts.push_back(e);
    EXPECT_EQ(show(english_phrase_postings(set, c.text, c.fuzzy, 70, c.precision, nullptr, nullptr, {}, nullptr, true)),
              show(firsts))
        << c.text;
  }
  EXPECT_EQ(show(english_phrase_postings(set, "QUICK BROWN", false, 70, 100)), "0.0.2 1.0.1 8.0.1 8.0.4 8.1.1 ");
  EXPECT_EQ(show(english_phrase_postings(set, "QUICK BROWN", false, 70, 100, nullptr, nullptr, {}, nullptr, true)),
            "0.0.2 1.0.1 8.0.1 ");
}

// Phrases of two to six words among a very common word and rare ones, over many
// documents: with the words next to each other (Precision 100), a phrase's postings are
// the places of its last word where the words before it stand right before it in the same
// paragraph, found by a plain scan of the text; the same kept to some documents, run by
// run, document by document, and as each document's first.
TEST(EnglishPhrases, CommonWordsMatchAPlainScan) {
  test::TempDir dir;
  const std::vector<std::string> vocabulary = {"the", "the", "the", "the", "of", "a",
                                               "zebra", "quokka", "sets", "server"};
  uint32_t seed = 12345;
  auto below = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::vector<std::vector<std::vector<std::string>>> texts;  // documents, paragraphs, words
  std::vector<IndexDocument> documents;
  for (size_t d = 0; d < 150; ++d) {
    std::vector<std::string> paragraphs;
    texts.emplace_back();
    for (uint32_t p = 0, n = 1 + below(3); p < n; ++p) {
      std::vector<std::string> words;
      std::string text;
      for (uint32_t k = 0, m = 3 + below(30); k < m; ++k) {
        // Rare words mostly in the first documents, so most lists of the common words
        // lie where the rare words are not.
        std::string word = vocabulary[below(d < 20 ? 10 : 6)];
        words.push_back(word);
        text += (k ? " " : "") + word;
      }
      texts.back().push_back(words);
      paragraphs.push_back(text);
    }
    documents.push_back(test::make_document(d, paragraphs));
  }
  const std::string db = dir.path() + "db/";
  ASSERT_TRUE(test::write_database(db, documents));

  // Phrases taken from the text (they have hits), and some that are not in it.
  std::vector<std::string> phrases = {"zebra the quokka", "the the the", "quokka zebra sets server of the",
                                      "the of the a", "server server", "the missing"};
  for (int n = 0; n < 40; ++n) {
    const auto& words = texts[below(25)][0];
    const size_t length = 2 + below(5);
    if (words.size() < length) continue;
    const size_t from = below(uint32_t(words.size() - length + 1));
    std::string phrase;
    for (size_t k = from; k < from + length; ++k) phrase += (k > from ? " " : "") + words[k];
    phrases.push_back(phrase);
  }

  IndexFileSet set;
  ASSERT_TRUE(set.open(db, 0, false));
  const DocumentSet kept = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144};
  for (const std::string& phrase : phrases) {
    std::vector<std::string> want;
    for (size_t a = 0, b; a <= phrase.size(); a = b + 1) {
      b = phrase.find(' ', a);
      if (b == std::string::npos) b = phrase.size();
      want.push_back(phrase.substr(a, b - a));
    }
    PostingList expected, expected_kept, expected_first;
    for (size_t d = 0; d < texts.size(); ++d)
      for (size_t p = 0; p < texts[d].size(); ++p) {
        const auto& words = texts[d][p];
        for (size_t at = 0; at + want.size() <= words.size(); ++at) {
          if (!std::equal(want.begin(), want.end(), words.begin() + long(at))) continue;
          const PostingEntry e{uint32_t(d), uint16_t(p), uint16_t(at + want.size() - 1)};
          expected.push_back(e);
          if (std::count(kept.begin(), kept.end(), e.document)) expected_kept.push_back(e);
          if (expected_first.empty() || expected_first.back().document != e.document) expected_first.push_back(e);
        }
      }
    EXPECT_EQ(show(english_phrase_postings(set, phrase, false, 70, 100)), show(expected)) << phrase;
    EXPECT_EQ(show(english_phrase_postings(set, phrase, false, 70, 100, nullptr, &kept)), show(expected_kept))
        << phrase;
    EXPECT_EQ(show(english_phrase_postings(set, phrase, false, 70, 100, nullptr, nullptr, {}, nullptr, true)),
              show(expected_first))
        << phrase;
    // Runs of seven documents, and of one (as a page's records are walked), kept to some
    // documents or not.
    for (const uint32_t width : {7u, 1u}) {
      PostingList by_runs, kept_by_runs;
      RunCursors cursors, kept_cursors;
      for (uint32_t d = 0; d < texts.size(); d += width) {
        const PostingList run = english_phrase_postings(set, phrase, false, 70, 100, nullptr, nullptr,
                                                        DocumentRange{d, d + width, &cursors});
        by_runs.insert(by_runs.end(), run.begin(), run.end());
        const PostingList kept_run = english_phrase_postings(set, phrase, false, 70, 100, nullptr, &kept,
                                                             DocumentRange{d, d + width, &kept_cursors});
        kept_by_runs.insert(kept_by_runs.end(), kept_run.begin(), kept_run.end());
      }
      EXPECT_EQ(show(by_runs), show(expected)) << phrase << ", runs of " << width;
      EXPECT_EQ(show(kept_by_runs), show(expected_kept)) << phrase << ", kept, runs of " << width;
    }
  }
}

// A phrase whose common word's list is long enough for the walk to let go of the pages
// it has passed: every document's hit is found, on a second search of the same open set
// too (the pages read again), with the words next to each other and anywhere in the
// paragraph.
TEST(EnglishPhrases, LongListsReadAgainAfterTheirPagesGo) {
  test::TempDir dir;
  std::vector<IndexDocument> documents;
  for (size_t d = 0; d < 3000; ++d)
    documents.push_back(test::make_document(d, {"the the the the the zebra the quokka the the the"}));
  const std::string db = dir.path() + "db/";
  ASSERT_TRUE(test::write_database(db, documents));
  IndexFileSet set;
  ASSERT_TRUE(set.open(db, 0, false));
  for (int precision : {100, 0, 100}) {
    const PostingList found = english_phrase_postings(set, "zebra the quokka", false, 70, precision);
    ASSERT_EQ(found.size(), documents.size()) << precision;
    for (size_t d = 0; d < found.size(); ++d) {
      EXPECT_EQ(found[d].document, d);
      EXPECT_EQ(found[d].position, 7u);
    }
  }
}

// A phrase of a common word and a rarer one holds little of the common word's list at
// any time, also where the kernel keeps the index in large folios and a read could bring
// in a whole 2 MiB, or bring back pages the walk let go. Measured in a child process, as
// its peak above what it held when the walk began.
TEST(EnglishPhrases, WalkHoldsLittleOfALongListInLargeFolios) {
  test::TempDir dir;
  std::string text;
  for (int k = 0; k < 300; ++k) text += "a a a a a a a a a list ";
  std::vector<IndexDocument> documents;
  for (size_t d = 0; d < 400; ++d) documents.push_back(test::make_document(d, {text}));
  const std::string db = dir.path() + "db/";
  ASSERT_TRUE(test::write_database(db, documents));  // "a": 1,080,000 places, 8.6 MB
  if (!test::reread_in_large_folios(db + "eindex.db"))
    GTEST_SKIP() << "this kernel or file system does not map the index in large folios";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IndexFileSet set;
    if (!set.open(db, 0, false)) ::_exit(2);
    const size_t before = test::resident_bytes();
    const PostingList found =
        english_phrase_postings(set, "a list", false, 100, 100, nullptr, nullptr, DocumentRange{}, nullptr, true);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const size_t peak = size_t(usage.ru_maxrss) * 1024;
    const size_t held = peak > before ? peak - before : 0;
    std::fprintf(stderr, "held %zu KiB above the start\n", held >> 10);
    // Held: about 2 MiB (2 MiB folios mapped whole held 6 MiB); under the address
    // sanitizer its shadow of the list read (an eighth of it) adds 1 MiB.
    ::_exit(found.size() != documents.size() ? 3 : held > (size_t(9) << 19) ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not opened, 3: hits missed, 4: more than 4.5 MiB held";
}

}  // namespace
}  // namespace qm
