// Per-database search and evaluation: same paragraph against same document, fault-
// tolerant Chinese words, the paragraph filter, the keyword cache files (paths, writing,
// reading back with the cache on and never with it off) and the optional-step hooks.
#include "searcher/database_search.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "common/files.h"
#include "platform/fatal.h"
#include "searcher/keyword_cache.h"
#include "searcher/query_evaluate.h"
#include "searcher/tests/search_fixture.h"

namespace qm {
namespace {

// Big5 characters of the fixture.
const std::string A = "\xA4\x40";  // 一
const std::string B = "\xA4\x41";  // 乙
const std::string C = "\xA4\x42";  // 丁
const std::string D = "\xA4\x43";  // 七
const std::string E = "\xA4\x5C";  // 功 (trail byte is a backslash)
const std::string F = "\xA6\x61";  // a character whose trail byte is the letter a

class DatabaseSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    const std::vector<std::vector<std::string>> docs = {
        {A + B + " apple", C + D},      // 0: AB and CD in different paragraphs
        {A + B + C + D + " pear"},      // 1: ABCD together
        {A + B + "x" + D, "apple pie"},  // 2: A B _ D: three of four, a gap of one
        {D + C + B + " apple"},          // 3: reverse order
        {E + F + " plum", "x " + A},     // 4
    };
    std::vector<IndexDocument> documents;
    for (size_t i = 0; i < docs.size(); ++i) documents.push_back(test::make_document(i, docs[i]));
    db_.id = 0x1A;
    db_.work_dir = dir_->path() + "db/";
    ASSERT_TRUE(test::write_database(db_.work_dir, documents));
    phrase_db_.id = 0x20;
    phrase_db_.work_dir = dir_->path() + "phrase/";
    phrase_db_.index_type = 1;
    phrase_db_.save_file = true;
    ASSERT_TRUE(test::write_database(phrase_db_.work_dir, documents, true));
  }
  static void TearDownTestSuite() { delete dir_; }

  static std::set<uint32_t> search(std::string text, const SearchOptions& options = {},
                                   const SearchHooks& hooks = {}, HitList* out = nullptr) {
    EXPECT_TRUE(query_parse(text));
    HitList hits = search_expression(text, {db_}, options, hooks);
    std::set<uint32_t> docs;
    for (const HitRecord& h : hits) {
      EXPECT_EQ(h.database, db_.id);
      docs.insert(h.document);
    }
    if (out) *out = hits;
    return docs;
  }

  static test::TempDir* dir_;
  static SearchDatabase db_, phrase_db_;
};
test::TempDir* DatabaseSearch::dir_ = nullptr;
SearchDatabase DatabaseSearch::db_, DatabaseSearch::phrase_db_;

TEST_F(DatabaseSearch, WordsAndOperators) {
  SearchOptions tolerant;
  tolerant.flags.fault_tolerant = true;
  SearchOptions second_paragraph;
  second_paragraph.paragraphs = "2";
  struct Case {
    std::string query;
    SearchOptions options;
    std::set<uint32_t> docs;
  };
  const Case cases[] = {
      {A + B, {}, {0, 1, 2}},
      {A + B + " " + C + D, {}, {1}},       // one paragraph
      {A + B + " & " + C + D, {}, {0, 1}},  // one document
      {"(" + A + B + " + " + D + C + ") - pear", {}, {0, 2, 3}},
      {"(" + A + B + " + apple) - " + E + A, {}, {0, 1, 2, 3}},  // the excluded word occurs nowhere
      {A + B + C + D, {}, {1}},
      {A + B + C + D, tolerant, {1, 2}},  // three of four characters close together
      {A + B + C, tolerant, {1}},         // three characters need all three
      {E + F, {}, {4}},                   // trail bytes 0x5C and 'a' are no ASCII
      {"a", {}, {}},
      {A, {}, {0, 1, 2, 4}},
      {A, second_paragraph, {4}},
      {"apple", second_paragraph, {2}},
      {"APPLE PIE", {}, {2}},
      {"apple ~ " + A + B, {}, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(search(c.query, c.options), c.docs) << c.query;
}

TEST_F(DatabaseSearch, Scores) {
  HitList hits;
  // A and B in one paragraph of document 0: 1 + 1; document 1 likewise.
  search(A + " " + B + " + apple", {}, {}, &hits);
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].document, 0u);
  EXPECT_EQ(hits[0].score, 3);  // A, B and apple
  EXPECT_EQ(hits[1].score, 2);
}

TEST(KeywordCache, Paths) {
  QueryFlags none;
  QueryFlags both;
  both.homophone = both.fault_tolerant = true;
  QueryFlags tolerant;
  tolerant.fault_tolerant = true;
  EXPECT_EQ(keyword_cache_path("/c/", 0x1A, "AB", CacheKind::Plain, none), "/c/1A/41/42/nos");
  EXPECT_EQ(keyword_cache_path("/c/", 0x1A, "ABCDEFGH", CacheKind::Plain, none),
            "/c/1A/41/42/43/44/45/46/4748/nos");
  EXPECT_EQ(keyword_cache_path("/c/", 255, "ABCDEF", CacheKind::Number, both), "/c/FF/41/42/43/44/45/46/numhmfz");
  EXPECT_EQ(keyword_cache_path("/c/", 1, "\xA4\x5C", CacheKind::Date, tolerant), "/c/1/A4/5C/datfz");
  EXPECT_EQ(keyword_cache_path("/c/", 2, "A B", CacheKind::Weight, none), "/c/2/41/20/42/wet");
}

TEST_F(DatabaseSearch, CacheFilesAreWrittenAndReadBackOnlyWithTheCacheOn) {
  test::TempDir cache;
  SearchOptions on;
  on.cache_enabled = true;
  on.cache_dir = cache.path();
  SearchOptions off = on;
  off.cache_enabled = false;

  const std::string query = "apple + " + A + B + " + nothing";
  SearchStats stats;
  std::string expression = query;
  ASSERT_TRUE(query_parse(expression));
  HitList first = search_expression(expression, {db_}, on, {}, &stats);
  EXPECT_EQ(stats.cache_writes, 3u);
  EXPECT_EQ(stats.cache_reads, 0u);

  const std::string apple = cache.path() + "1A/41/50/50/4C/45/nos";
  const std::string ab = cache.path() + "1A/A4/40/A4/41/nos";
  const std::string nothing = cache.path() + "1A/4E/4F/54/48/49/4E/47/nos";
  // An 8-byte header (magic, checksum), the set's 8-byte build stamp, the word's length
  // and bytes, then the records.
  const size_t apple_head = 8 + 8 + 2 + 5;
  EXPECT_EQ(file_size(apple), apple_head + 3 * 20);  // documents 0, 2 (twice: apple, apple pie) and 3
  EXPECT_EQ(file_size(ab), 8 + 8 + 2 + 4 + 3 * 20);
  ASSERT_TRUE(file_exists(nothing));
  EXPECT_EQ(file_size(nothing), 8 + 8 + 2 + 7);  // a cached answer of no hits

  // The same request again reads every file and searches nothing.
  stats = {};
  HitList second = search_expression(expression, {db_}, on, {}, &stats);
  EXPECT_EQ(stats.cache_reads, 3u);
  EXPECT_EQ(stats.cache_writes, 0u);
  EXPECT_EQ(stats.postings_read, 0u);
  EXPECT_EQ(second, first);

  // A rewritten file (as the desktop's property filter does) is what the next request
  // sees with the cache on; with it off the index is searched and the file left alone.
  HitRecord fake;
  fake.database = 0x1A;
  fake.document = 4;
  fake.score = 1;
  fake.hit_count = 1;
  IndexFileSet set;
  ASSERT_TRUE(set.open(db_.work_dir, 0, false));
  const uint64_t stamp = keyword_cache_stamp(set);
  ASSERT_TRUE(keyword_cache_write(apple, "APPLE", {fake}, stamp));  // words are kept in capitals
  EXPECT_EQ(search("apple", on), (std::set<uint32_t>{4}));
  EXPECT_EQ(search("apple", off), (std::set<uint32_t>{0, 2, 3}));
  EXPECT_EQ(file_size(apple), apple_head + 20);

  // Other flags use other files.
  SearchOptions tolerant = on;
  tolerant.flags.fault_tolerant = true;
  EXPECT_EQ(search("apple", tolerant), (std::set<uint32_t>{0, 2, 3}));
  EXPECT_TRUE(file_exists(cache.path() + "1A/41/50/50/4C/45/nosfz"));

  // A damaged or stale file is searched again and rewritten: one cut short, one of the
  // oldest layout (records without a header), one whose record changed (a document
  // number, a whole number of records still), one whose checksum changed, one of the
  // layout without the word ("QMKC", its checksum right), one of the layout without the
  // build stamp ("QMKW", its checksum right), the hits of another build of the database,
  // and a good file of another word under apple's name (as anyone who may write the
  // cache folder can put there).
  std::string good;
  ASSERT_TRUE(file_read_regular(apple, good, 1 << 20));
  ASSERT_EQ(good.size(), apple_head + 20);
  std::string document_changed = good;
  document_changed[apple_head + 4] = '\x03';
  std::string checksum_changed = good;
  checksum_changed[5] = char(checksum_changed[5] ^ 1);
  auto with_checksum = [](std::string magic, const std::string& body) {
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    for (int i = 0; i < 4; ++i) magic += char((crc >> (8 * i)) & 0xFF);
    return magic + body;
  };
  const std::string without_word = with_checksum("QMKC", good.substr(apple_head));
  const std::string without_stamp = with_checksum("QMKW", good.substr(16));
  ASSERT_TRUE(keyword_cache_write(apple, "APPLE", {fake}, stamp + 1));
  std::string other_build;
  ASSERT_TRUE(file_read_regular(apple, other_build, 1 << 20));
  std::string other_word;
  ASSERT_TRUE(file_read_regular(ab, other_word, 1 << 20));
  for (const std::string& damaged : {std::string("1234567"), good.substr(apple_head), document_changed,
                                     checksum_changed, without_word, without_stamp, other_build, other_word}) {
    ASSERT_EQ(file_write_all(apple, damaged, false), 1);
    EXPECT_EQ(search("apple", on), (std::set<uint32_t>{0, 2, 3}));
    EXPECT_EQ(file_size(apple), apple_head + 3 * 20);
  }
  // The word is what is told apart: the same bytes are read back under its own name.
  HitList back;
  EXPECT_TRUE(keyword_cache_read(ab, A + B, back, stamp));
  EXPECT_EQ(back.size(), 3u);
  EXPECT_FALSE(keyword_cache_read(ab, "APPLE", back, stamp));
  EXPECT_TRUE(back.empty());

  // No temporary files are left beside the cache files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cache.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "nos" || name == "nosfz") << entry.path();
  }
}

TEST_F(DatabaseSearch, UnwritableCacheKeepsHitsInMemory) {
  test::TempDir cache;
  const std::string blocked = cache.path() + "file";
  ASSERT_EQ(file_write_all(blocked, "x", false), 1);
  SearchOptions on;
  on.cache_enabled = true;
  on.cache_dir = blocked + "/";  // a file where a directory should be
  EXPECT_EQ(search("apple", on), (std::set<uint32_t>{0, 2, 3}));
}

TEST_F(DatabaseSearch, Hooks) {
  // Phrase databases hand Chinese words to the phrase search; without it they find none.
  std::string expression = A + B + "+apple";
  QueryTermTable table = term_table_build(expression);
  TermHits lists = search_database({table, homophone_slots_plain(table), {phrase_db_}, {}, {}});
  EXPECT_TRUE(lists[0].empty());
  EXPECT_EQ(lists[2].size(), 3u);  // English words are searched as ever

  size_t phrase_calls = 0;
  SearchHooks hooks;
  hooks.phrase_search = [&](IndexFileSet& set, const SearchDatabase& db, const CharacterSlots& word,
                            const SearchOptions&) {
    ++phrase_calls;
    EXPECT_TRUE(set.has_char_pairs());
    EXPECT_EQ(db.id, 0x20);
    EXPECT_EQ(word, (CharacterSlots{{0xA440}, {0xA441}}));
    HitRecord h;
    h.database = db.id;
    h.document = 1;
    h.score = h.hit_count = 1;
    return HitList{h};
  };
  lists = search_database({table, homophone_slots_plain(table), {phrase_db_}, {}, hooks});
  EXPECT_EQ(phrase_calls, 1u);
  EXPECT_EQ(lists[0].size(), 1u);

  // The word-boundary check sees exact Chinese hits of two characters or more with c "9".
  size_t boundary_calls = 0, done_calls = 0;
  hooks = {};
  hooks.word_boundary = [&](IndexFileSet&, size_t characters, std::vector<PostingEntry>& hits) {
    ++boundary_calls;
    EXPECT_EQ(characters, 2u);
    std::erase_if(hits, [](const PostingEntry& e) { return e.document == 0; });
  };
  hooks.word_boundary_done = [&] { ++done_calls; };
  SearchOptions boundary;
  boundary.flags.word_boundary = true;
  EXPECT_EQ(search(A + B + "+" + A, boundary, hooks), (std::set<uint32_t>{0, 1, 2, 4}));
  EXPECT_EQ(search(A + B, boundary, hooks), (std::set<uint32_t>{1, 2}));
  EXPECT_EQ(boundary_calls, 2u);
  EXPECT_EQ(done_calls, 2u);

  // The property step gets the collapsed list.
  hooks = {};
  hooks.property_step = [](HitList& hits) {
    EXPECT_EQ(hits.size(), 3u);
    std::reverse(hits.begin(), hits.end());
  };
  HitList hits;
  search(A + B, {}, hooks, &hits);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].document, 2u);
}

TEST_F(DatabaseSearch, MissingIndexFilesAreCountedAsReadFailures) {
  SearchDatabase missing;
  missing.id = 9;
  missing.work_dir = dir_->path() + "none/";
  QueryTermTable table = term_table_build("apple");
  SearchStats stats;
  EXPECT_TRUE(search_database({table, {}, {missing}, {}, {}, &stats})[0].empty());
  EXPECT_EQ(stats.read_failures, 1u);
}

// A lone word is searched straight into one record per document; that record must be
// what the evaluation's collapse makes of the word's every hit: the fields of the
// document's last hit and the number of hits as the score, stopping at 65,535. The
// reference collapse below works from that rule over the whole hit list.
class DocumentRecords : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    std::string many;  // 16,000 x AB: one paragraph of 64,000 bytes
    for (int i = 0; i < 16000; ++i) many += A + B;
    const std::vector<std::vector<std::string>> docs = {
        {A + B + " apple " + A + B, C + A + B + D + " apple pie", A},  // 0: hits in two paragraphs
        {B + A + " pear"},                                            // 1: no AB
        {many, many, many, many, many, "apple " + A + B},  // 2: 80,001 AB; the last one alone
        {A + C + B + " apple apple", A + B + C},           // 3: ACB fault-tolerant only
    };
    std::vector<IndexDocument> documents;
    for (size_t i = 0; i < docs.size(); ++i) documents.push_back(test::make_document(i, docs[i]));
    // "zebra" in documents of many sizes: its list runs over several blocks of a reading
    // window (8,192 entries), one document ends where a block ends, and one spans blocks.
    for (size_t n = 0; n < std::size(kZebras); ++n) {
      std::vector<std::string> paragraphs;
      for (size_t left = kZebras[n]; left > 0;) {
        const size_t here = std::min<size_t>(left, 1500 + n % 3 * 200);
        std::string text;
        for (size_t k = 0; k < here; ++k) text += "zebra ";
        paragraphs.push_back(text);
        left -= here;
      }
      documents.push_back(test::make_document(docs.size() + n, paragraphs));
    }
    db_.id = 7;
    db_.work_dir = dir_->path() + "db/";
    ASSERT_TRUE(test::write_database(db_.work_dir, documents));
  }
  static void TearDownTestSuite() { delete dir_; }

  // The word's list as the search gives it, per hit (for_evaluation false) or for the
  // evaluation, where a lone word comes one record per document.
  static HitList lone_word(const std::string& word, const SearchOptions& options, bool for_evaluation,
                           HitList* completed = nullptr) {
    std::string text = word;
    EXPECT_TRUE(query_parse(text));
    const QueryTermTable table = term_table_build(text);
    size_t words = 0;
    for (const QueryTerm& term : table.terms) words += term.is_word() ? 1 : 0;
    EXPECT_EQ(words, 1u) << word;
    const HomophoneSlots slots = homophone_slots_plain(table);
    const std::vector<SearchDatabase> databases = {db_};
    const SearchHooks hooks;
    TermHits lists = search_database({table, slots, databases, options, hooks}, for_evaluation);
    for (HitList& list : lists) {
      if (list.empty()) continue;
      if (completed) {
        // Every record filled in, a page of two at a time from the end, each with its
        // hit count marked to show that it stays.
        *completed = list;
        for (size_t k = 0; k < completed->size(); ++k) (*completed)[k].hit_count = int32_t(100 + k);
        for (size_t end = completed->size(); end > 0; end -= std::min<size_t>(end, 2))
          search_complete_records({table, slots, databases, options, hooks}, *completed, end >= 2 ? end - 2 : 0, end,
                                  true);
      }
      return list;
    }
    return {};
  }

  // Options with records on demand (phrases of any length walked to first hits),
  // fault-tolerant or with a paragraph filter if asked.
  static SearchOptions with_records_on_demand(bool tolerant = false, const std::string& paragraphs = "") {
    SearchOptions options;
    options.records_on_demand = true;
    options.phrase_first_hits_from = 0;
    options.flags.fault_tolerant = tolerant;
    options.paragraphs = paragraphs;
    return options;
  }

  static constexpr size_t kZebras[] = {3, 8189, 1, 20000, 7, 300, 1, 2999, 4096, 5, 9000, 150, 2};
  static test::TempDir* dir_;
  static SearchDatabase db_;
};
test::TempDir* DocumentRecords::dir_ = nullptr;
SearchDatabase DocumentRecords::db_;

// One record per (database, document): the last hit's fields, the summed score held
// at 65,535.
HitList reference_collapse(const HitList& hits) {
  std::map<std::pair<uint16_t, uint32_t>, std::pair<HitRecord, uint64_t>> by_document;
  for (const HitRecord& h : hits) {
    auto& [last, score] = by_document[{h.database, h.document}];
    last = h;
    score += h.score;
  }
  HitList out;
  for (auto& [key, value] : by_document) {
    HitRecord h = value.first;
    h.score = uint16_t(std::min<uint64_t>(value.second, 65535));
    out.push_back(h);
  }
  return out;
}

TEST_F(DocumentRecords, LoneWordRecordsAreTheCollapseOfEveryHit) {
  SearchOptions tolerant;
  tolerant.flags.fault_tolerant = true;
  SearchOptions first_paragraph;
  first_paragraph.paragraphs = "1";
  SearchOptions second_paragraph;
  second_paragraph.paragraphs = "2";
  struct Case {
    std::string word;
    SearchOptions options;
    size_t documents;  // with records
  };
  const Case cases[] = {
      {A, {}, 4},                   // one character: its list alone
      {A + B, {}, 3},               // two characters: the pair join
      {A + B + C, {}, 1},           // three: the join of any number
      {C + A + B + D, tolerant, 1},  // fault-tolerant join
      {A + B, first_paragraph, 2},  // paragraph filter on the join's hits
      {A, first_paragraph, 4},
      {"apple", {}, 3},             // an English word read in place
      {"apple pie", {}, 1},         // a phrase
      {"apple", first_paragraph, 2},
      {"zebra", {}, std::size(kZebras)},  // a list read through a window, block by block
      {"zebra", second_paragraph, 5},
  };
  // The lists whole, by the default runs, or a run of a few documents at a time (a few
  // postings of the longest list each): the same hits and records.
  constexpr uint64_t kWhole = uint64_t(1) << 40;
  HitList whole;
  for (const Case& c : cases) {
    for (const uint64_t run_postings : {kWhole, SearchOptions().run_postings, uint64_t(40)}) {
      SearchOptions options = c.options;
      options.run_postings = run_postings;
      const HitList every = lone_word(c.word, options, false);
      const HitList records = lone_word(c.word, options, true);
      EXPECT_EQ(records, reference_collapse(every)) << c.word << " k=" << c.options.paragraphs;
      EXPECT_EQ(records.size(), c.documents) << c.word;
      HitList collapsed = every;
      hits_collapse_documents(collapsed);
      EXPECT_EQ(collapsed, records) << c.word;
      if (run_postings == kWhole) whole = every;
      else EXPECT_EQ(every, whole) << c.word << " by runs of " << run_postings;
    }
  }
  // The document of 80,001 hits scores 65,535 and names its last hit, in paragraph 6.
  for (const std::string& word : {A, A + B}) {
    const HitList records = lone_word(word, {}, true);
    const auto it = std::find_if(records.begin(), records.end(), [](const HitRecord& h) { return h.document == 2; });
    ASSERT_NE(it, records.end()) << word;
    EXPECT_EQ(it->score, 65535);
    EXPECT_EQ(it->paragraph, 5);
    EXPECT_EQ(it->position, 6);
  }
}

// With records on demand a word of several characters gives the same documents with
// pending records; filled in, page by page, they are the records of the search without
// it, and their hit counts (property values by then) stay.
TEST_F(DocumentRecords, PendingRecordsFilledInAreTheSearchsRecords) {
  const SearchOptions on_demand = with_records_on_demand();
  const SearchOptions tolerant = with_records_on_demand(true);
  const SearchOptions filtered = with_records_on_demand(false, "1");
  struct Case {
    std::string word;
    SearchOptions options;
    bool pending;
  };
  const Case cases[] = {
      {A + B, on_demand, true},  // the pair join; document 2 holds 80,001 hits
      {A + B + C, on_demand, true},       // the join of any number
      {C + A + B + D, on_demand, true},
      {C + A + B + D, tolerant, false},   // fault-tolerant words are searched whole
      {A + B, filtered, false},           // and so are those under a paragraph filter
      {A, on_demand, false},              // one character's records come straight from its list
      {"apple", on_demand, false},        // and so is one English word's
      {"apple pie", on_demand, true},     // a phrase walked to first hits
      {"apple pie", filtered, false},
  };
  for (const Case& c : cases) {
    SearchOptions whole = c.options;
    whole.records_on_demand = false;
    const HitList expected = lone_word(c.word, whole, true);
    // By runs of a few documents (a few postings of the longest list each) too.
    SearchOptions by_runs = c.options;
    by_runs.run_postings = 40;
    EXPECT_EQ(lone_word(c.word, by_runs, true), lone_word(c.word, c.options, true)) << c.word << " by runs";
    HitList completed;
    const HitList records = lone_word(c.word, c.options, true, &completed);
    ASSERT_EQ(records.size(), expected.size()) << c.word;
    for (size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(records[k].document, expected[k].document) << c.word;
      EXPECT_EQ(hit_pending(records[k]), c.pending) << c.word << " record " << k;
      HitRecord want = expected[k];
      want.hit_count = int32_t(100 + k);
      EXPECT_EQ(completed[k], want) << c.word << " record " << k;
    }
  }
}

// With records on demand an expression of several words gives the documents of the
// whole evaluation, one pending record each; filled in, they are its records. A hit
// count is kept when asked for (property values), else it is the evaluation's.
TEST_F(DocumentRecords, ExpressionsOnDemandGiveTheEvaluationsRecords) {
  const SearchOptions on_demand = with_records_on_demand();
  const SearchOptions tolerant = with_records_on_demand(true);
  const SearchOptions filtered = with_records_on_demand(false, "1");
  struct Case {
    std::string query;
    SearchOptions options;
    bool pending;  // searched by documents
  };
  const Case cases[] = {
      {A + B + " * apple", on_demand, true},
      {A + B + " * " + C + D, on_demand, true},
      {"apple - " + A + B + C, on_demand, true},
      {"(" + B + A + " + pie) * " + A, on_demand, true},
      {"- " + A + B, on_demand, true},  // an operator without a left side
      {A + B + " * zzz", on_demand, true},
      {"apple * " + C + A + B + D, tolerant, true},
      {"apple * " + A + B, filtered, true},
      {"apple pie + " + A + C + B, on_demand, true},
      {A + B + " & apple", on_demand, true},   // a typed "&" is "in one document"
      {A + B + " ~ apple", on_demand, false},  // the paragraph operator needs the hits
      {A + B, on_demand, true},               // a lone word of two characters: its own way
      {"apple", on_demand, false},
  };
  const std::vector<SearchDatabase> databases = {db_};
  for (const Case& c : cases) {
    std::string text = c.query;
    ASSERT_TRUE(query_parse(text)) << c.query;
    const QueryTermTable table = term_table_build(text);
    const HomophoneSlots slots = homophone_slots_plain(table);
    const SearchHooks hooks;
    SearchOptions whole = c.options;
    whole.records_on_demand = false;
    const HitList expected = search_evaluate({table, slots, databases, whole, hooks});
    const HitList records = search_evaluate({table, slots, databases, c.options, hooks});
    ASSERT_EQ(records.size(), expected.size()) << c.query;
    for (size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(records[k].document, expected[k].document) << c.query;
      EXPECT_EQ(hit_pending(records[k]), c.pending) << c.query << " record " << k;
    }
    for (const bool keep : {false, true}) {
      HitList completed = records;
      for (size_t k = 0; k < completed.size(); ++k)
        if (keep) completed[k].hit_count = int32_t(100 + k);
      for (size_t first = 0; first < completed.size(); first += 3)
        search_complete_records({table, slots, databases, c.options, hooks}, completed, first, first + 3, keep);
      for (size_t k = 0; k < completed.size(); ++k) {
        HitRecord want = expected[k];
        if (keep) want.hit_count = int32_t(100 + k);
        EXPECT_EQ(completed[k], want) << c.query << " record " << k << (keep ? " keeping hit counts" : "");
      }
    }
  }
}

}  // namespace
}  // namespace qm
