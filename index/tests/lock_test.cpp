// The locks of a database directory and the files they guard: a FIFO put in place of an
// index file or of a lock file never blocks a reader (each case runs in a child process
// that must end within 2 s), and the build lock lets one build in at a time, names it to
// a second one, and is taken over from a killed build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "index/index_lock.h"
#include "index/index_reader.h"
#include "index/index_writer.h"
#include "index/tests/fixture.h"

namespace qm {
namespace {

using test::TempDir;

constexpr int kLimitMs = 2000;

void build_small(const std::string& dir) {
  IndexWriterOptions options;
  options.sync = false;
  test::build(dir, test::small_fixture(), options);
}

void make_fifo(const std::string& path) {
  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

TEST(IndexLocks, FifoInPlaceOfAFileNeverBlocksAReader) {
  // What opening the set gives with the FIFO in place: a required file or the lock file
  // fail the open (the searcher answers with its error page); an optional file counts as
  // missing; a FIFO as the replacement marker lists nothing, so the old set stands.
  const struct {
    const char* name;
    bool opens;
  } cases[] = {
      {"cross.db", false}, {"cindex.db", false}, {"eindex.db", false}, {"index.lock", false},
      {"rehash.db", true}, {"property.db", true}, {"index.replacing", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    build_small(dir.path());
    make_fifo(dir / c.name);
    const int rc = test::run_in_child(
        [&] {
          IndexFileSet set;
          const bool opened = set.open(dir.path(), 0, true);
          if (opened) test::walk_all(set);
          return opened ? (set.document_count() == 2 ? 0 : 3) : 1;
        },
        kLimitMs);
    EXPECT_EQ(rc, c.opens ? 0 : 1) << "-1: still blocked after 2 s";
  }
}

TEST(IndexLocks, FifoAsALockFileFailsAtOnce) {
  TempDir dir;
  make_fifo(dir / "index.lock");
  make_fifo(dir / "index.build");
  struct Case {
    const char* what;
    std::function<bool()> take;  // true: the lock was refused with an error
  } cases[] = {
      {"shared", [&] {
         IndexLock lock = IndexLock::acquire(dir.path(), IndexLock::Mode::Shared, 100);
         return lock.state() == IndexLock::State::Failed &&
                lock.error().find("not a regular file") != std::string::npos;
       }},
      {"exclusive", [&] {
         IndexLock lock = IndexLock::acquire(dir.path(), IndexLock::Mode::Exclusive, 100);
         return lock.state() == IndexLock::State::Failed;
       }},
      {"build", [&] {
         IndexBuildLock lock = IndexBuildLock::acquire(dir.path(), "test", 100);
         return lock.state() == IndexBuildLock::State::Failed &&
                lock.error().find("not a regular file") != std::string::npos;
       }},
      {"prefix signatures", [&] {
         make_fifo(dir / "rehash.db");
         return !index_load_prefix_signatures(dir.path(), "HELLO").has_value();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::run_in_child([&] { return c.take() ? 0 : 1; }, kLimitMs), 0)
        << "-1: still blocked after 2 s";
  }
}

TEST(IndexLocks, OneBuildAtATime) {
  TempDir dir;
  {
    IndexBuildLock first = IndexBuildLock::acquire(dir.path(), "indexer -x1, process 11", 0);
    ASSERT_TRUE(first.held()) << first.error();
    EXPECT_EQ(first.holder(), "");  // no build before it
    // flock locks belong to the open file: a second open in this process is refused too.
    IndexBuildLock second = IndexBuildLock::acquire(dir.path(), "indexer -x1, process 12", 50);
    EXPECT_EQ(second.state(), IndexBuildLock::State::Busy);
    EXPECT_EQ(second.holder(), "indexer -x1, process 11");
    EXPECT_NE(second.error().find("another build"), std::string::npos) << second.error();
    // The replacement lock is another file: readers are not kept out by a build.
    EXPECT_TRUE(IndexLock::acquire(dir.path(), IndexLock::Mode::Shared, 0).held());
  }
  // Released: the next build finds the line emptied.
  IndexBuildLock again = IndexBuildLock::acquire(dir.path(), "indexer -x1, process 13", 0);
  ASSERT_TRUE(again.held());
  EXPECT_EQ(again.holder(), "");
  again.release();

  // A build that waits gets the lock once the running one ends.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    IndexBuildLock held = IndexBuildLock::acquire(dir.path(), "indexer -x1, process 14", 0);
    (void)!::write(ready[1], held.held() ? "y" : "n", 1);
    ::usleep(300000);
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(IndexBuildLock::acquire(dir.path(), "waiting", 0).state(), IndexBuildLock::State::Busy);
  IndexBuildLock waited = IndexBuildLock::acquire(dir.path(), "waiting", 10000);
  EXPECT_TRUE(waited.held());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  waited.release();

  // A killed build leaves its line but not its lock: the next build takes it over and
  // learns whose it was.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    ::close(ready[0]);
    IndexBuildLock held = IndexBuildLock::acquire(dir.path(), "indexer -x1, process 15", 0);
    (void)!::write(ready[1], held.held() ? "y" : "n", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 'y');
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  IndexBuildLock taken = IndexBuildLock::acquire(dir.path(), "indexer -x1, process 16", 0);
  ASSERT_TRUE(taken.held()) << taken.error();
  EXPECT_EQ(taken.holder(), "indexer -x1, process 15");
}

}  // namespace
}  // namespace qm
