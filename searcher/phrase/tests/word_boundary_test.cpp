// The word-boundary check (c "9") through the search core's hooks: a hit whose keyword
// cuts a dictionary word of the fixture phrase files apart is dropped, one that holds
// whole words or lies inside one stays; without phrase files nothing is dropped. With
// the keyword cache on, requests with and without the check and the paragraph filter
// get what they get with it off, in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "langdata/dictionary.h"
#include "searcher/phrase/tests/phrase_test_support.h"
#include "searcher/tests/search_fixture.h"

namespace qm {
namespace {

const std::string A = "\xA4\x40";  // 一
const std::string B = "\xA4\x41";  // 乙
const std::string C = "\xA4\x42";  // 丁
const std::string D = "\xA4\x43";  // 七
const std::string E = "\xA4\x44";  // 乃
const std::string F = "\xA4\x45";  // 九
const std::string G = "\xA4\x46";  // 了

struct Case {
  const char* name;
  std::string paragraph;
  std::string query;
  int score_with_check;  // 0: the document is dropped
};

// Dictionary: C D (2), E F G (3).
const std::vector<Case> kCases = {
    {"ends inside a word", A + B + C + D, B + C, 0},
    {"starts inside a word", C + D + A, D + A, 0},
    {"no word near", A + B + C, B + C, 1},
    {"is the word", A + C + D, C + D, 1},
    {"holds the whole word", B + C + D + A, B + C + D, 1},
    {"at the start of a longer word", A + E + F + G + A, E + F, 1},
    {"inside a longer word", A + E + F + G + A, F + G, 1},
    {"runs out of a longer word", A + E + F + G + A, G + A, 0},
    {"word split by a line end", A + B + C + "\r\n" + D, B + C, 0},
    {"one cutting, one clean", A + B + C + D + " " + B + C, B + C, 1},
};

class PhraseWordBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<IndexDocument> documents;
    for (size_t i = 0; i < kCases.size(); ++i) documents.push_back(test::make_document(i, {kCases[i].paragraph}));
    db_.id = 5;
    db_.work_dir = dir_.path() + "db/";
    ASSERT_TRUE(test::write_database(db_.work_dir, documents));
    program_ = dir_.sub("program");
    test::write_phrase_file(program_, 2, {C + D});
    test::write_phrase_file(program_, 3, {E + F + G});
  }

  // The score of document `doc` for the query (0 when it is not found); the language
  // state the search used stays in language_.
  int score(const std::string& query, size_t doc, bool check, const std::string& program) {
    SearchOptions options;
    options.flags.word_boundary = check;
    HitList hits = test::phrase_run_query(query, {db_}, options, program, &language_);
    auto it = std::find_if(hits.begin(), hits.end(), [&](const HitRecord& h) { return h.document == doc; });
    return it == hits.end() ? 0 : it->score;
  }

  test::TempDir dir_;
  SearchDatabase db_;
  std::string program_;
  test::QueryLanguage language_;
};

TEST_F(PhraseWordBoundary, DropsHitsThatCutADictionaryWord) {
  for (size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    const int plain = score(c.query, i, false, program_);
    EXPECT_GE(plain, 1) << c.name << ": the fixture must hold the query";
    EXPECT_EQ(score(c.query, i, true, program_), c.score_with_check) << c.name;
    EXPECT_EQ(language_.phrases.list_size(2), 0u) << "phrase lists freed after the search";
  }
}

TEST_F(PhraseWordBoundary, WithoutPhraseFilesNothingIsDropped) {
  const std::string empty_program = dir_.sub("empty");
  for (size_t i = 0; i < kCases.size(); ++i)
    EXPECT_EQ(score(kCases[i].query, i, true, empty_program), score(kCases[i].query, i, false, empty_program))
        << kCases[i].name;
}

TEST_F(PhraseWordBoundary, FaultToleranceSkipsTheCheck) {
  SearchOptions options;
  options.flags.word_boundary = true;
  options.flags.fault_tolerant = true;
  HitList hits = test::phrase_run_query(B + C, {db_}, options, program_);
  EXPECT_NE(std::find_if(hits.begin(), hits.end(), [](const HitRecord& h) { return h.document == 0; }), hits.end());
}

// The hits of a word are cached before the paragraph filter and the word-boundary check:
// each request, in any order after the others, gets what it gets with the cache off.
TEST(PhraseKeywordCache, RequestsOfOneWordKeepApart) {
  test::TempDir dir;
  SearchDatabase db;
  db.id = 7;
  db.work_dir = dir.path() + "db/";
  // B C cuts the word C D in the first paragraph of document 0; stands clean in the
  // second paragraph of document 1 and the first of document 2. "tea" in paragraph 1 of
  // document 0 and 2 of document 1.
  ASSERT_TRUE(test::write_database(db.work_dir, {test::make_document(0, {A + B + C + D + " tea", "x"}),
                                                 test::make_document(1, {"x", B + C + " tea"}),
                                                 test::make_document(2, {B + C})}));
  const std::string program = dir.sub("program");
  test::write_phrase_file(program, 2, {C + D});
  struct Request {
    const char* name;
    const char* paragraphs;
    bool check;
  };
  const Request requests[] = {{"plain", "", false}, {"k=2", "2", false}, {"c=9", "", true}, {"k=2&c=9", "2", true}};
  auto run = [&](const std::string& query, const Request& r, const std::string* cache_dir) {
    SearchOptions options;
    options.paragraphs = r.paragraphs;
    options.flags.word_boundary = r.check;
    options.cache_enabled = cache_dir != nullptr;
    if (cache_dir) options.cache_dir = *cache_dir;
    std::string shown;
    for (const HitRecord& h : test::phrase_run_query(query, {db}, options, program))
      shown += "(" + std::to_string(h.document) + "," + std::to_string(h.score) + ")";
    return shown;
  };
  for (const std::string& query : {B + C, std::string("tea")}) {
    std::string uncached[4];
    for (size_t r = 0; r < 4; ++r) uncached[r] = run(query, requests[r], nullptr);
    EXPECT_NE(uncached[0], uncached[1]);  // the fixture tells the requests apart
    std::vector<size_t> order(4);
    std::iota(order.begin(), order.end(), 0);
    do {
      const std::string cache = dir.sub("cache" + std::to_string(order[0]) + std::to_string(order[1]) +
                                        std::to_string(order[2]) + std::to_string(order[3]) + query.substr(0, 1)) +
                                "/";
      std::string sequence;
      for (size_t r : order) {
        sequence += std::string(" ") + requests[r].name;
        EXPECT_EQ(run(query, requests[r], &cache), uncached[r]) << "after" << sequence;
        // and again, now surely from the cache file
        EXPECT_EQ(run(query, requests[r], &cache), uncached[r]) << "again after" << sequence;
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

}  // namespace
}  // namespace qm
