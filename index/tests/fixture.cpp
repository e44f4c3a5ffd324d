// Shared helpers of the index tests; see fixture.h.
#include "index/tests/fixture.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace qm::test {

// Forks; the child optionally drops to user and group 65534 and exits with body's result, or with
// 125 if dropping privileges fails. The parent polls every 5 ms until the child ends or the
// deadline passes.
int run_in_child(const std::function<int()>& body, int timeout_ms, bool unprivileged) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // setgroups and setresgid must come before setresuid, because once the user is nobody the
    // process may no longer change its groups.
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
         ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(125);
    ::_exit(body());
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  // WNOHANG keeps the parent free to check the deadline instead of blocking on a child that may
  // hang.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so sorting lets tests compare listings directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<IndexDocument> small_fixture() {
  return {
      {"d0.txt", 20240105,
       {{1, "\xA4\xA4\xA4\xE5"},                     // 中文
        {0, "Hello \xA4\xA4\xA4\xA4 world"}}},      // Hello 中中 world
      {"sub/d1.txt", 19991231,
       {{1, "abcdefghijklmnopqrstuvwxyz"},
        {0, "hello \xA4\xE5\xA4\xA4"}}},            // hello 文中
  };
}

IndexWriterStats build(const std::string& dir, const std::vector<IndexDocument>& docs,
                       IndexWriterOptions options) {
  // fsync is turned off whatever the caller passed; the written files are the same either way,
  // only slower with it.
  options.sync = false;
  IndexWriter writer(dir, options);
  EXPECT_FALSE(writer.failed()) << writer.error();
  // A rejected document fails the test, but the loop still adds the rest so finish() runs.
  for (const auto& d : docs) EXPECT_TRUE(writer.add_document(d)) << writer.error();
  EXPECT_TRUE(writer.finish()) << writer.error();
  return writer.stats();
}

// Nothing read is checked and postings only accumulates; the walk exists to make every read
// happen.
void walk_all(IndexFileSet& set) {
  std::string path;
  for (uint32_t d = 0; d < set.document_count(); ++d) {
    CrossRecord cross;
    set.read_cross(d, cross);
    set.read_path(d, path);
    uint16_t count = 0;
    set.read_paragraph_count(cross.fulltext_offset, count);
    for (uint32_t p = 0; p <= count; ++p) set.read_paragraph(cross.fulltext_offset, p);
  }
  std::vector<PostingEntry> postings;
  std::vector<CharPairRecord> pairs;
  for (uint32_t slot = 0; slot < index_format::kCharSlots; ++slot) {
    CharHashRecord h;
    set.read_char_hash(slot, h);
    if (h.count == 0) continue;
    // In a phrase database a slot points to pair records, each with its own postings; otherwise
    // the slot points straight at postings.
    if (set.has_char_pairs()) {
      set.read_char_pairs(h.offset, h.count, pairs);
      for (const auto& pr : pairs) set.append_char_postings(pr.offset, pr.count, postings);
    } else {
      set.append_char_postings(h.offset, h.count, postings);
    }
  }
  std::vector<WordSignature> sigs;
  // All signatures are read in one call, then each word's hash record and list.
  set.read_word_signatures(0, set.word_count(), sigs);
  for (uint32_t w = 0; w < set.word_count(); ++w) {
    WordHashRecord rec;
    set.read_word_hash(w, rec);
    uint32_t offset = 0, count = 0;
    set.word_list_range(w, offset, count);
    set.append_word_postings(offset, count, postings);
  }
}

}  // namespace qm::test
