// The readers: opening rules, paragraphs, property layouts, the prefix table, and a
// table of damaged files that must fail with the read error rather than crash.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "index/index_reader.h"
#include "index/prefix_table.h"
#include "index/tests/fixture.h"
#include "platform/fatal.h"
#include "platform/le.h"

namespace qm {
namespace {

namespace fmt = index_format;
using test::TempDir;
using test::read_file;
using test::write_file;

class IndexReader : public ::testing::Test {
 protected:
  void SetUp() override {
    fatal_reset();
    index_reset();
    test::build(dir.path(), test::small_fixture());
  }
  void TearDown() override {
    index_reset();
    fatal_reset();
  }
  TempDir dir;
};

TEST_F(IndexReader, OpensAndReadsThroughFlatFunctions) {
  ASSERT_TRUE(index_open(dir.path(), 0, true));
  CrossRecord cross;
  ASSERT_TRUE(index_read_cross(1, cross));
  EXPECT_EQ(cross.fulltext_offset, 38u);
  EXPECT_EQ(cross.path_offset, 7u);
  Paragraph p = index_read_paragraph(cross.fulltext_offset, 1);
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.text, "hello \xA4\xE5\xA4\xA4");
  // A number at or beyond the count is the empty paragraph, not an error.
  p = index_read_paragraph(cross.fulltext_offset, 2);
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.text, "");
  CharHashRecord h;
  ASSERT_TRUE(index_read_char_hash(fmt::char_slot(0xA4, 0xE5), h));
  EXPECT_EQ(h.count, 2u);
  EXPECT_EQ(h.offset, 32u);
  PropertyValue date = 0;
  ASSERT_TRUE(index_read_property(0, date));
  EXPECT_EQ(date, 20240105);
  EXPECT_FALSE(index_read_property(2, date));  // beyond the documents: failure, no error
  // The last word's list ends at the end of eindex.db.
  uint32_t offset = 0, count = 0;
  ASSERT_TRUE(index_set().word_list_range(2, offset, count));
  EXPECT_EQ(offset, 24u);
  EXPECT_EQ(count, 1u);
  index_close();
  index_close();  // harmless twice
  EXPECT_FALSE(index_set().is_open());
  EXPECT_FALSE(index_read_property(0, date));
}

TEST_F(IndexReader, PairListFollowsIndexType) {
  // A character database has no clist.db: type 1 fails, type 0 opens.
  EXPECT_FALSE(index_open(dir.path(), 1, false));
  EXPECT_TRUE(index_set().failed());
  EXPECT_FALSE(index_set().is_open());
  // Type 0 ignores a clist.db that is there.
  write_file(dir / "clist.db", std::string(12, '\x01'));
  ASSERT_TRUE(index_open(dir.path(), 0, false));
  EXPECT_FALSE(index_set().has_char_pairs());
  ASSERT_TRUE(index_open(dir.path(), 2, false));
  EXPECT_TRUE(index_set().has_char_pairs());
}

TEST_F(IndexReader, PropertyLayouts) {
  auto record = [](int32_t y, int32_t m, int32_t d) {
    std::string r(fmt::kDocPropertyRecordSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(r.data());
    le::put32(p + fmt::kDocPropertyYear, uint32_t(y));
    le::put32(p + fmt::kDocPropertyMonth, uint32_t(m));
    le::put32(p + fmt::kDocPropertyDay, uint32_t(d));
    return r;
  };
  struct Case { std::string bytes; PropertyLayout layout; PropertyValue first, second; };
  const Case cases[] = {
      {read_file(dir / "property.db"), PropertyLayout::Value, 20240105, 19991231},
      {record(2000, 12, 31) + record(1998, 1, 5), PropertyLayout::Record, 20001231, 19980105},
      {record(0, 0, 0) + record(-5, 1, 1), PropertyLayout::Record, 0, 0},
      {std::string(12, '\0'), PropertyLayout::None, 0, 0},
      {std::string(4, '\0'), PropertyLayout::None, 0, 0},
      {"", PropertyLayout::None, 0, 0},
  };
  for (const auto& c : cases) {
    write_file(dir / "property.db", c.bytes);
    ASSERT_TRUE(index_open(dir.path(), 0, true));
    EXPECT_EQ(index_set().property_layout(), c.layout) << c.bytes.size();
    PropertyValue v = -1;
    EXPECT_EQ(index_read_property(0, v), c.layout != PropertyLayout::None);
    if (c.layout != PropertyLayout::None) {
      EXPECT_EQ(v, c.first);
      ASSERT_TRUE(index_read_property(1, v));
      EXPECT_EQ(v, c.second);
    }
  }
  // Without the property flag, or without the file, the set opens without it.
  ASSERT_TRUE(index_open(dir.path(), 0, false));
  PropertyValue v;
  EXPECT_FALSE(index_read_property(0, v));
  std::remove((dir / "property.db").c_str());
  ASSERT_TRUE(index_open(dir.path(), 0, true));
  EXPECT_FALSE(index_read_property(0, v));
}

TEST_F(IndexReader, CheckFiles) {
  EXPECT_TRUE(index_check_files(dir.path()));
  std::remove((dir / "rehash.db").c_str());
  std::remove((dir / "property.db").c_str());
  EXPECT_TRUE(index_check_files(dir.path()));  // neither is required
  std::remove((dir / "esign.db").c_str());
  EXPECT_FALSE(index_check_files(dir.path()));
}

// The message for a set that cannot be opened names the database, its folder and the
// command that builds it, by what is wrong with the folder.
TEST_F(IndexReader, OpenProblemsAreNamed) {
  TempDir other;
  const std::string empty = other.sub("empty");
  const std::string damaged = other.sub("damaged");
  write_file(damaged + "cross.db", "xyz");  // not a whole number of records
  struct Case {
    std::string directory;
    IndexOpenProblem problem;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", IndexOpenProblem::NoDirectory,
       "Database 7 (Notes) has no WorkDir: its section [DB-7] must name the folder of its index files."},
      {other / "none/", IndexOpenProblem::NoFolder,
       "Database 7 (Notes) cannot be searched: its folder " + other / "none/" +
           " (WorkDir) does not exist. Make the folder, then build the database with indexer -x7."},
      {empty, IndexOpenProblem::NotBuilt,
       "Database 7 (Notes) has not been built: there are no index files in " + empty +
           ". Build it with indexer -x7."},
      {damaged, IndexOpenProblem::Unreadable,
       "Database 7 (Notes) cannot be read: the index files in " + damaged +
           " are damaged or incomplete. Build it again with indexer -x7."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    IndexFileSet set;
    EXPECT_FALSE(set.open(c.directory, 0, false));
    EXPECT_EQ(index_open_problem(c.directory), c.problem);
    EXPECT_EQ(index_read_error_text(7, "Notes", c.directory, false), c.message);
  }
  // A mail database is built with -ncl; without a description the number alone.
  EXPECT_EQ(index_read_error_text(2, "", empty, true),
            "Database 2 has not been built: there are no index files in " + empty +
                ". Build it with indexer -ncl -x2.");
}

// What a reader of another user than the set's owner meets (a set built under umask 077
// by root, read by the web server's user): the folder or the files of the set refuse it.
// Named for the permission, not as a set never built or damaged. As root the reader runs
// in a child as nobody; otherwise the modes refuse the test's own user.
TEST_F(IndexReader, ASetThisUserMayNotReadIsNamedForItsPermission) {
  const bool root = geteuid() == 0;
  // The reader's view in a child process: whether the set opens, and the message.
  const auto read_as_reader = [&]() -> std::string {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
      close(out[0]);
      if (root && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                   setresuid(65534, 65534, 65534) != 0))
        _exit(2);
      IndexFileSet set;
      const std::string seen = set.open(dir.path(), 0, false) ? "opened" : index_read_error_text(7, "Notes", dir.path(), false);
      const ssize_t written = write(out[1], seen.data(), seen.size());
      _exit(written == ssize_t(seen.size()) ? 0 : 3);
    }
    close(out[1]);
    std::string seen;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seen;
  };
  const std::string denied = "Database 7 (Notes) cannot be read by this user (Permission denied): make its WorkDir " +
                             dir.path() + " and the files in it readable by the web server's user.";
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(read_as_reader(), "opened");
  std::vector<std::string> files;
  for (const char* name : {"cross.db", "index.lock", "fulltext.db"})
    if (access((dir / name).c_str(), F_OK) == 0) files.push_back(dir / name);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    chmod(file.c_str(), root ? 0600 : 0000);
    EXPECT_EQ(read_as_reader(), denied);
    chmod(file.c_str(), 0644);
  }
  chmod(dir.path().c_str(), root ? 0700 : 0000);
  EXPECT_EQ(read_as_reader(), denied);
  chmod(dir.path().c_str(), 0700);
}

TEST_F(IndexReader, PrefixTableAndSignatures) {
  std::string written = read_file(dir / "rehash.db");
  std::remove((dir / "rehash.db").c_str());
  EXPECT_FALSE(index_load_prefix_signatures(dir.path(), "HELLO"));
  ASSERT_EQ(index_build_prefix_table(dir.path()), 1);
  EXPECT_EQ(read_file(dir / "rehash.db"), written);

  auto hello = index_load_prefix_signatures(dir.path(), "HEAVY");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->first, 1u);
  EXPECT_EQ(hello->count, 1u);
  ASSERT_EQ(hello->signatures.size(), 1u);
  EXPECT_EQ(hello->signatures[0], word_signature("HELLO"));
  auto none = index_load_prefix_signatures(dir.path(), "QQ");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count, 0u);
  EXPECT_FALSE(index_load_prefix_signatures(dir.path(), "hello"));  // no slot
  EXPECT_FALSE(index_load_prefix_signatures(dir.path(), ""));
  // A range beyond esign.db fails instead of reading short.
  std::string bad = written;
  le::put32(reinterpret_cast<unsigned char*>(bad.data()) + 662 * 8 + 4, 99);
  write_file(dir / "rehash.db", bad);
  EXPECT_FALSE(index_load_prefix_signatures(dir.path(), "HE"));
  write_file(dir / "rehash.db", written.substr(0, 100));
  EXPECT_FALSE(index_load_prefix_signatures(dir.path(), "HE"));

  std::remove((dir / "ehash.db").c_str());
  EXPECT_EQ(index_build_prefix_table(dir.path()), 0);
  EXPECT_EQ(u32_compare(2, 1), 1);
  EXPECT_EQ(u32_compare(1, 2), -1);
  EXPECT_EQ(u32_compare(0xFFFFFFFF, 0xFFFFFFFF), 0);
}

TEST_F(IndexReader, PrefixRunsFromUnsortedOrShortWords) {
  // Runs are by the first two bytes: "A" (A, NUL) and "AB" are separate prefixes.
  std::string words;
  for (const char* w : {"A", "AB", "AC", "B9", "~X"}) {
    std::string r(28, '\0');
    r.replace(0, std::strlen(w), w);
    words += r;
  }
  std::string table = prefix_table_build(words);
  auto rec = [&](int slot) {
    auto* p = reinterpret_cast<const unsigned char*>(table.data()) + slot * 8;
    return std::pair<uint32_t, uint32_t>(le::get32(p), le::get32(p + 4));
  };
  EXPECT_EQ(rec(fmt::prefix_slot("A")), std::make_pair(0u, 1u));
  EXPECT_EQ(rec(fmt::prefix_slot("AB")), std::make_pair(1u, 1u));
  EXPECT_EQ(rec(fmt::prefix_slot("AC")), std::make_pair(2u, 1u));
  EXPECT_EQ(rec(fmt::prefix_slot("B9")), std::make_pair(3u, 1u));
}

// ---- Damaged files ------------------------------------------------------------------------

struct Damage {
  const char* name;
  std::function<void(const std::string& dir)> apply;
};

void patch32(const std::string& path, size_t at, uint32_t v) {
  std::string s = read_file(path);
  le::put32(reinterpret_cast<unsigned char*>(s.data()) + at, v);
  write_file(path, s);
}
void patch16(const std::string& path, size_t at, uint16_t v) {
  std::string s = read_file(path);
  le::put16(reinterpret_cast<unsigned char*>(s.data()) + at, v);
  write_file(path, s);
}
void truncate_to(const std::string& path, size_t n) { write_file(path, read_file(path).substr(0, n)); }

const uint32_t kZhong = fmt::char_slot(0xA4, 0xA4);

TEST_F(IndexReader, DamagedFilesFailCleanly) {
  const Damage cases[] = {
      {"missing cross.db", [](auto d) { std::remove((d + "cross.db").c_str()); }},
      {"missing eindex.db", [](auto d) { std::remove((d + "eindex.db").c_str()); }},
      {"cross.db not whole records", [](auto d) { truncate_to(d + "cross.db", 12); }},
      {"cross offset past fulltext.db", [](auto d) { patch32(d + "cross.db", 8, 5000); }},
      {"cross path offset past path.db", [](auto d) { patch32(d + "cross.db", 12, 18); }},
      {"path without NUL", [](auto d) { write_file(d + "path.db", std::string(300, 'p')); }},
      {"fulltext truncated", [](auto d) { truncate_to(d + "fulltext.db", 80); }},
      {"paragraph count too large", [](auto d) { patch16(d + "fulltext.db", 38, 60000); }},
      {"paragraph offset past the end", [](auto d) { patch32(d + "fulltext.db", 2, 0xFFFFFFF0); }},
      {"paragraph length past the end", [](auto d) { patch16(d + "fulltext.db", 78 + 2, 500); }},
      {"chash.db short", [](auto d) { truncate_to(d + "chash.db", 143624); }},
      {"chash count too large", [](auto d) { patch32(d + "chash.db", kZhong * 8, 0x40000000); }},
      {"chash offset misaligned", [](auto d) { patch32(d + "chash.db", kZhong * 8 + 4, 3); }},
      {"chash offset past cindex.db", [](auto d) { patch32(d + "chash.db", kZhong * 8 + 4, 0xFFFFFFF8); }},
      {"cindex.db not whole entries", [](auto d) { truncate_to(d + "cindex.db", 45); }},
      {"cindex.db truncated", [](auto d) { truncate_to(d + "cindex.db", 40); }},
      {"ehash.db not whole records", [](auto d) { truncate_to(d + "ehash.db", 30); }},
      {"esign.db does not match ehash.db", [](auto d) { truncate_to(d + "esign.db", 16); }},
      {"ehash offsets decreasing", [](auto d) { patch32(d + "ehash.db", 24, 16); }},
      {"ehash offset past eindex.db", [](auto d) { patch32(d + "ehash.db", 28 + 24, 4096); }},
      {"ehash offset misaligned", [](auto d) { patch32(d + "ehash.db", 28 + 24, 9); }},
      {"eindex.db truncated", [](auto d) { truncate_to(d + "eindex.db", 16); }},
  };
  for (const auto& c : cases) {
    TempDir damaged;
    test::build(damaged.path(), test::small_fixture());
    c.apply(damaged.path());
    IndexFileSet set;
    if (set.open(damaged.path(), 0, true)) test::walk_all(set);
    EXPECT_TRUE(set.failed()) << c.name << ": no error";
  }
}

TEST_F(IndexReader, DamagedPairListFailsCleanly) {
  const Damage cases[] = {
      {"clist.db not whole records", [](auto d) { truncate_to(d + "clist.db", 30); }},
      {"clist run past the end", [](auto d) { patch32(d + "chash.db", kZhong * 8, 9); }},
      {"pair list past cindex.db", [](auto d) { patch32(d + "clist.db", 4, 1000); }},
  };
  for (const auto& c : cases) {
    TempDir damaged;
    IndexWriterOptions phrase;
    phrase.phrase = true;
    test::build(damaged.path(), test::small_fixture(), phrase);
    c.apply(damaged.path());
    IndexFileSet set;
    if (set.open(damaged.path(), 1, false)) test::walk_all(set);
    EXPECT_TRUE(set.failed()) << c.name << ": no error";
  }
}

// Every failed read returns its failure result and marks the set failed, in every
// program; the mark lasts until the set is closed or opened again.
TEST_F(IndexReader, FailedReadsGiveFailureResults) {
  patch16(dir / "fulltext.db", 38, 60000);
  ASSERT_TRUE(index_open(dir.path(), 0, false));
  EXPECT_FALSE(index_set().failed());
  CrossRecord cross;
  EXPECT_FALSE(index_read_cross(5, cross));
  EXPECT_TRUE(index_set().failed());
  ASSERT_TRUE(index_open(dir.path(), 0, false));
  EXPECT_FALSE(index_set().failed());
  ASSERT_TRUE(index_read_cross(1, cross));
  Paragraph p = index_read_paragraph(cross.fulltext_offset, 100);
  EXPECT_EQ(p.text, "");
  EXPECT_TRUE(index_set().failed());
  ASSERT_TRUE(index_open(dir.path(), 0, false));
  std::vector<PostingEntry> list;
  EXPECT_FALSE(index_set().append_char_postings(0, 1000, list));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(index_set().failed());
  std::remove((dir / "cindex.db").c_str());
  EXPECT_FALSE(index_open(dir.path(), 0, false));
  EXPECT_FALSE(index_set().is_open());
  EXPECT_TRUE(index_set().failed());
  index_close();
  EXPECT_FALSE(index_set().failed());
}

// Reading another document's text lets the fulltext.db pages read before leave the
// process's memory, and a walk lets go of the list pages it has passed: what was viewed
// before still reads the same, and so do later reads.
TEST_F(IndexReader, ViewsStayValidWhenPagesAreLetGo) {
  IndexFileSet set;
  ASSERT_TRUE(set.open(dir.path(), 0, false));
  CrossRecord first, second;
  ASSERT_TRUE(set.read_cross(0, first));
  ASSERT_TRUE(set.read_cross(1, second));
  uint16_t kind = 0;
  std::string_view held;
  ASSERT_TRUE(set.view_paragraph(second.fulltext_offset, 1, kind, held));
  ASSERT_EQ(held, "hello \xA4\xE5\xA4\xA4");
  std::string_view words;
  uint32_t offset = 0, count = 0;
  ASSERT_TRUE(set.word_list_range(2, offset, count));
  ASSERT_TRUE(set.view_word_postings(offset, count, words));
  const std::string words_before(words);
  for (int k = 0; k < 12; ++k) {
    std::string_view text;
    ASSERT_TRUE(set.view_paragraph((k % 2 ? first : second).fulltext_offset, 0, kind, text));
  }
  set.release_posting_pages();
  EXPECT_EQ(held, "hello \xA4\xE5\xA4\xA4");
  EXPECT_EQ(words, words_before);
  EXPECT_EQ(set.read_paragraph(second.fulltext_offset, 1).text, "hello \xA4\xE5\xA4\xA4");
  EXPECT_FALSE(set.failed());
}

// A file of more than 2 MiB is mapped off the 2 MiB boundaries of the address space:
// its list reads the same from end to end, also after the pages a walk passed went.
TEST(IndexReaderLargeFile, LongListReadsEndToEnd) {
  test::TempDir dir;
  std::string text;
  for (int k = 0; k < 500; ++k) text += "zebra ";
  std::vector<IndexDocument> docs;
  for (int d = 0; d < 60; ++d) {
    IndexDocument doc{"d" + std::to_string(d) + ".txt", 20240101, {}};
    for (int p = 0; p < 40; ++p) doc.paragraphs.push_back({0, text});
    docs.push_back(doc);
  }
  test::build(dir.path(), docs);  // one word, 1,200,000 places: 9.6 MB of list
  IndexFileSet set;
  ASSERT_TRUE(set.open(dir.path(), 0, false));
  ASSERT_EQ(set.word_count(), 1u);
  uint32_t offset = 0, count = 0;
  ASSERT_TRUE(set.word_list_range(0, offset, count));
  ASSERT_EQ(count, 1200000u);
  std::string_view list;
  ASSERT_TRUE(set.view_word_postings(offset, count, list));
  const auto* bytes = reinterpret_cast<const unsigned char*>(list.data());
  auto key = [&](size_t i) {
    return uint64_t(le::get32(bytes + i * 8)) << 32 | uint64_t(le::get16(bytes + i * 8 + 4)) << 16 |
           le::get16(bytes + i * 8 + 6);
  };
  for (int pass = 0; pass < 2; ++pass) {
    size_t released = 0, wrong = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint64_t expected = uint64_t(i / 20000) << 32 | uint64_t(i / 500 % 40) << 16 | (i % 500);
      wrong += key(i) != expected;
      if (i - released >= 16384) {
        set.release_posting_pages();
        released = i;
      }
    }
    EXPECT_EQ(wrong, 0u) << "pass " << pass;
  }
  std::string path;
  ASSERT_TRUE(set.read_path(59, path));
  EXPECT_EQ(path, "d59.txt");
  EXPECT_FALSE(set.failed());
}

// Paragraphs are read from fulltext.db through small windows: an entry whose offsets
// and first paragraphs fit in one window, one whose offsets run past it, paragraphs
// longer than a window and far from their entry's start, read in an order that goes back
// and forth between documents, give the text each document was written with. So they do
// when fulltext.db was renamed away after the set was opened (the file opened is read).
TEST(IndexReaderParagraphs, ReadAsWrittenInAnyOrder) {
  test::TempDir dir;
  auto text_of = [](int d, int p) {
    std::string text = "d" + std::to_string(d) + " p" + std::to_string(p);
    const int length = (d * 7 + p * 13) % 50 == 0 ? 9000 : (d + p * 31) % 200;
    for (int k = 0; int(text.size()) < length; ++k) text += char('a' + (d + p + k) % 26);
    return text;
  };
  const int paragraphs[] = {1, 3, 40, 1500, 2, 700, 90, 5};
  std::vector<IndexDocument> docs;
  for (int d = 0; d < 8; ++d) {
    IndexDocument doc{"d" + std::to_string(d) + ".txt", 20240101, {}};
    for (int p = 0; p < paragraphs[d]; ++p) doc.paragraphs.push_back({uint16_t(p % 3), text_of(d, p)});
    docs.push_back(doc);
  }
  test::build(dir.path(), docs);
  for (bool renamed : {false, true}) {
    IndexFileSet set;
    ASSERT_TRUE(set.open(dir.path(), 0, false));
    if (renamed) {
      ASSERT_EQ(std::rename((dir / "fulltext.db").c_str(), (dir / "gone.db").c_str()), 0);
    }
    std::vector<uint32_t> entries(8);
    for (uint32_t d = 0; d < 8; ++d) {
      CrossRecord cross;
      ASSERT_TRUE(set.read_cross(d, cross));
      entries[d] = cross.fulltext_offset;
    }
    size_t wrong = 0, read = 0;
    for (int round = 0; round < 3; ++round)
      for (int step = 0; step < 8; ++step) {
        const int d = round == 1 ? 7 - step : (step * 3 + round) % 8;
        const int n = paragraphs[d];
        for (int p : {0, n - 1, n / 2, 1, n - 2, n / 3, n, n + 5}) {
          if (p < 0) continue;
          uint16_t count = 0;
          ASSERT_TRUE(set.read_paragraph_count(entries[d], count));
          EXPECT_EQ(count, n);
          const Paragraph got = set.read_paragraph(entries[d], uint32_t(p));
          const bool beyond = p >= n;
          wrong += got.text != (beyond ? std::string() : text_of(d, p)) ||
                   got.kind != (beyond ? 0 : p % 3);
          ++read;
        }
      }
    EXPECT_EQ(wrong, 0u) << "of " << read << (renamed ? ", file renamed away" : "");
    EXPECT_FALSE(set.failed());
    if (renamed) {
      ASSERT_EQ(std::rename((dir / "gone.db").c_str(), (dir / "fulltext.db").c_str()), 0);
    }
  }
}

// A document's cross record, path and date read the same whether they are among the
// set's first few reads (read from the file) or come later (read where mapped): every
// document of a set of 150 is read twice, in an order that jumps about, against what the
// documents were written with.
TEST(IndexReaderRecords, ReadAsWrittenFirstAndLater) {
  test::TempDir dir;
  std::vector<IndexDocument> docs;
  auto path_of = [](int d) {
    std::string path = "dir" + std::to_string(d % 7) + "/doc" + std::to_string(d) + ".txt";
    if (d % 10 == 3) path += std::string(200, 'x');  // a long path, near the 260-byte bound
    return path;
  };
  for (int d = 0; d < 150; ++d)
    docs.push_back({path_of(d), 19900101 + (d % 12) * 100 + d % 28, {{0, "word" + std::to_string(d)}}});
  test::build(dir.path(), docs);
  IndexFileSet set;
  ASSERT_TRUE(set.open(dir.path(), 0, true));
  ASSERT_EQ(set.property_layout(), PropertyLayout::Value);
  size_t wrong = 0;
  uint32_t last_text = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 150; ++k) {
      const int d = (k * 61 + pass * 17) % 150;
      CrossRecord cross;
      std::string path;
      PropertyValue date = 0;
      ASSERT_TRUE(set.read_cross(uint32_t(d), cross));
      ASSERT_TRUE(set.read_path(uint32_t(d), path));
      ASSERT_TRUE(set.read_property(uint32_t(d), date));
      wrong += path != path_of(d) || date != docs[size_t(d)].date ||
               set.read_paragraph(cross.fulltext_offset, 0).text != "word" + std::to_string(d);
      last_text = std::max(last_text, cross.fulltext_offset);
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(last_text, 0u);
  EXPECT_FALSE(set.failed());
}

TEST_F(IndexReader, LexiconSubset) {
  std::remove((dir / "cross.db").c_str());
  IndexFileSet set;
  ASSERT_TRUE(set.open_lexicon(dir.path()));
  EXPECT_EQ(set.word_count(), 3u);
  EXPECT_EQ(set.file_bytes(IndexFile::Fulltext).size(), 92u);
  std::remove((dir / "esign.db").c_str());
  EXPECT_FALSE(set.open_lexicon(dir.path()));  // no error reported
}

}  // namespace
}  // namespace qm
