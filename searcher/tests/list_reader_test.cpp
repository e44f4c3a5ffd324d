// Lists read through a window: every seek and key agrees with a search of the whole list
// read in one piece, however the walk moves (small steps, far jumps, back before its
// window), within a kept part, from memory, and when the file is no longer the one opened.
#include "searcher/list_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/strings.h"
#include "index/index_reader.h"
#include "searcher/tests/search_fixture.h"

namespace qm {
namespace {

class ListReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One word with irregular documents: some without it, paragraphs and places of many
    // sizes, so the list's keys are far from evenly spread (about 480,000 entries).
    std::vector<IndexDocument> docs;
    for (size_t d = 0; d < 900; ++d) {
      std::vector<std::string> paragraphs;
      const size_t paragraph_count = d % 11 == 0 ? 0 : 1 + d * 7 % 13;
      for (size_t p = 0; p < paragraph_count; ++p) {
        std::string text;
        for (size_t k = 0, n = (d * 31 + p * 17) % 157; k < n; ++k) text += k % 3 ? "gnu " : "gnu yak ";
        paragraphs.push_back(text.empty() ? "yak" : text);
      }
      docs.push_back(test::make_document(d, paragraphs.empty() ? std::vector<std::string>{"yak"} : paragraphs));
    }
    ASSERT_TRUE(test::write_database(dir.path(), docs));
    ASSERT_TRUE(set.open(dir.path(), 0, false));
    for (uint32_t w = 0; w < set.word_count(); ++w) {
      WordHashRecord record;
      ASSERT_TRUE(set.read_word_hash(w, record));
      if (string_icmp(record.word, "gnu") == 0) {
        ASSERT_TRUE(set.word_list_range(w, offset, count));
      }
    }
    ASSERT_GT(count, 400000u);
    // The oracle: the stored entries decoded one by one from the file's bytes.
    std::string_view bytes;
    ASSERT_TRUE(set.view_word_postings(offset, count, bytes));
    for (size_t i = 0; i < count; ++i) {
      const auto* e = reinterpret_cast<const unsigned char*>(bytes.data()) + i * 8;
      const uint64_t document = e[0] | e[1] << 8 | e[2] << 16 | uint64_t(e[3]) << 24;
      keys.push_back(document << 32 | uint64_t(e[4] | e[5] << 8) << 16 | uint64_t(e[6] | e[7] << 8));
    }
  }

  size_t expected_seek(size_t from, uint64_t key, size_t end) const {
    if (from >= end) return end;
    return size_t(std::lower_bound(keys.begin() + from, keys.begin() + end, key) - keys.begin());
  }

  // Walks of several kinds over reader (entries [base, base + reader.size()) of keys):
  // every seek and the keys read after it must agree with the oracle.
  void check_walks(ListReader& reader, size_t base, const std::string& what) {
    const size_t n = reader.size();
    std::mt19937_64 random(7);
    struct Walk {
      const char* name;
      size_t max_step;  // entries between targets
    };
    for (const Walk walk : {Walk{"dense", 40}, Walk{"medium", 3000}, Walk{"sparse", 90000}, Walk{"mixed", 0}}) {
      size_t at = 0, wrong = 0, steps = 0;
      while (at < n) {
        const size_t step =
            walk.max_step ? 1 + random() % walk.max_step : (random() % 4 ? 1 + random() % 30 : random() % 200000);
        const size_t target_index = std::min(n - 1, at + step);
        // Targets between stored keys as well as on them.
        const uint64_t target = keys[base + target_index] - (random() % 2);
        const size_t got = reader.seek(at, target);
        const size_t want = expected_seek(base + at, target, base + n) - base;
        wrong += got != want;
        if (got < n) {
          wrong += reader.key(got) != keys[base + got];
          for (size_t e = got; e < std::min(n, got + 3); ++e) wrong += reader.key(e) != keys[base + e];
        }
        if (got >= n) break;
        at = got + 1;
        ++steps;
      }
      EXPECT_EQ(wrong, 0u) << what << ", " << walk.name << " walk of " << steps << " seeks";
    }
    // Every entry in turn (each block's first and last among them), and the places a far
    // seek's gallop probes and the entries next to them.
    size_t wrong = 0;
    for (size_t at = 0; at < n; ++at) wrong += reader.seek(at, keys[base + at]) != at;
    EXPECT_EQ(wrong, 0u) << what << ", every entry";
    for (const size_t from : {size_t(0), size_t(1), size_t(8191), size_t(20000), n / 2}) {
      for (size_t span = ListReader::kBlockEntries; from + span <= n + 1; span *= 2)
        for (const size_t target : {from + span - 2, from + span - 1, from + span}) {
          if (target >= n) continue;
          for (const uint64_t key : {keys[base + target], keys[base + target] - 1, keys[base + target] + 1})
            wrong += reader.seek(from, key) != expected_seek(base + from, key, base + n) - base;
        }
    }
    EXPECT_EQ(wrong, 0u) << what << ", the probes' places";
    // Back before the window, past the end, and keys read anywhere.
    for (int k = 0; k < 300; ++k) {
      const size_t from = random() % (n + 2);
      const uint64_t target = random() % 8 == 0 ? UINT64_MAX : keys[base + random() % n];
      wrong += reader.seek(from, target) != expected_seek(base + from, target, base + n) - base;
      const size_t i = random() % n;
      wrong += reader.key(i) != keys[base + i];
    }
    wrong += reader.key(n) != UINT64_MAX;
    EXPECT_EQ(wrong, 0u) << what << ", seeks and keys in any order";
  }

  test::TempDir dir;
  IndexFileSet set;
  uint32_t offset = 0, count = 0;
  std::vector<uint64_t> keys;
};

TEST_F(ListReaderTest, SeeksAgreeWithTheWholeList) {
  ListReader from_file(set, IndexFile::WordIndex, offset, count);
  check_walks(from_file, 0, "from the file");

  std::string_view bytes;
  ASSERT_TRUE(set.view_word_postings(offset, count, bytes));
  ListReader in_memory(PostingSpan{reinterpret_cast<const unsigned char*>(bytes.data()), count});
  check_walks(in_memory, 0, "in memory");

  // A part kept after the walk read into it, and one kept before any read.
  for (const auto& [begin, end] : {std::pair<size_t, size_t>{12345, 301234}, {count - 5000, count}, {0, 9000}}) {
    ListReader part(set, IndexFile::WordIndex, offset, count);
    part.seek(0, keys[begin + 10]);
    part.keep(begin, end);
    check_walks(part, begin, "a part read into");
    ListReader fresh(set, IndexFile::WordIndex, offset, count);
    fresh.keep(begin, end);
    check_walks(fresh, begin, "a part");
  }
  // Readers of smaller blocks (a record's walk reads a few KiB where it lands), whole and
  // kept to a part.
  for (const size_t block : {ListReader::kFoundEntries, size_t(3000)}) {
    const std::string what = "blocks of " + std::to_string(block) + " entries";
    ListReader small(set, IndexFile::WordIndex, offset, count, block);
    check_walks(small, 0, what);
    ListReader part(set, IndexFile::WordIndex, offset, count, block);
    part.keep(20000, 20000 + 2 * block + 77);
    check_walks(part, 20000, what + ", a part");
  }
  EXPECT_FALSE(set.failed());
}

// A run's part of a list copied out: the entries from a place up to a document (at or
// past the end, or inside a window), over several blocks, for readers of several block
// sizes and from where a walk left the window; the oracle is the stored entries.
TEST_F(ListReaderTest, AppendsTheEntriesBeforeADocument) {
  const uint64_t last_document = keys.back() >> 32;
  struct Case {
    size_t at;
    uint64_t end_document;
  };
  const Case cases[] = {{0, 0},
                        {0, 1},
                        {0, 60},
                        {5000, (keys[5000] >> 32) + 1},
                        {8190, (keys[40000] >> 32)},
                        {100000, (keys[100000] >> 32) + 200},
                        {count - 3, last_document},
                        {count - 3, last_document + 1},
                        {12345, uint64_t(UINT32_MAX) + 1},
                        {count, last_document + 1}};
  for (const size_t block : {ListReader::kBlockEntries, ListReader::kFoundEntries, size_t(3000)})
    for (const Case& c : cases) {
      for (const bool walked : {false, true}) {
        ListReader reader(set, IndexFile::WordIndex, offset, count, block);
        if (walked) reader.seek(0, keys[std::min<size_t>(c.at, count - 1)]);  // the window around at
        PostingList got = {PostingEntry{7, 7, 7}};  // appended to, not replaced
        const size_t stop = reader.append_before(c.at, c.end_document, got);
        size_t want_stop = c.at;
        while (want_stop < count && keys[want_stop] >> 32 < c.end_document) ++want_stop;
        EXPECT_EQ(stop, want_stop) << block << " " << c.at << " " << c.end_document;
        ASSERT_EQ(got.size(), 1 + want_stop - c.at) << block << " " << c.at << " " << c.end_document;
        size_t wrong = got[0].document != 7;
        for (size_t e = c.at; e < want_stop; ++e) {
          const PostingEntry& g = got[1 + e - c.at];
          wrong += (uint64_t(g.document) << 32 | uint64_t(g.paragraph) << 16 | g.position) != keys[e];
        }
        EXPECT_EQ(wrong, 0u) << block << " " << c.at << " " << c.end_document;
      }
    }
  EXPECT_FALSE(set.failed());
}

// The list's file renamed away after the set was opened: the entries come from the
// file opened, the same as before.
TEST_F(ListReaderTest, FileReplacedAfterOpenReadsTheMappedOne) {
  ASSERT_EQ(std::rename((dir.path() + "eindex.db").c_str(), (dir.path() + "eindex.old").c_str()), 0);
  ListReader reader(set, IndexFile::WordIndex, offset, count);
  check_walks(reader, 0, "after the file went");
  EXPECT_FALSE(set.failed());
}

// A list that claims more entries than the file holds ends where the file does, with
// the read error.
TEST_F(ListReaderTest, ListBeyondTheFileEndsWithTheReadError) {
  const uint64_t file_entries = set.file_bytes(IndexFile::WordIndex).size() / 8;
  const uint64_t claimed = file_entries - offset / 8 + 50000;
  ListReader reader(set, IndexFile::WordIndex, offset, size_t(claimed));
  EXPECT_EQ(reader.seek(0, keys[100]), 100u);
  EXPECT_FALSE(set.failed());
  const size_t got = reader.seek(100, UINT64_MAX);
  EXPECT_EQ(got, reader.size());
  EXPECT_LT(reader.size(), claimed);
  EXPECT_TRUE(set.failed());
}

}  // namespace
}  // namespace qm
