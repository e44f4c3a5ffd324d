// Safe replacement: content, kept mode, no temporary files left, old file whole on failure.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/test_files.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder; tmp_ is declared before dir_ and file_, so it is built
// first and dir_ can read its path, and dir_ is set before file_ is built from it.
class AtomicFile : public ::testing::Test {
 protected:
  std::string read(const std::string& p) const {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Counts everything in the scratch folder; the tests expect 1, meaning no temporary file is left
  // beside the target.
  size_t entries() const { return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }
  qm::test::TempDir tmp_{"qm-atomic-"};
  std::string dir_ = tmp_.dir(), file_ = dir_ + "/vesprin.ini";
};

TEST_F(AtomicFile, ReplacesKeepingModeAndLeavesNoTemporary) {
  // The scratch form (no wait for the disk) replaces the same way.
  for (auto replace : {&qm::atomic_replace, &qm::scratch_replace}) {
    SCOPED_TRACE(replace == &qm::atomic_replace ? "atomic_replace" : "scratch_replace");
    // Clears the file made by the previous pass, so the second function also creates a new file
    // and the count check at 47 still expects one entry.
    fs::remove(dir_ + "/new.dat");
    std::ofstream(file_) << "old";
    ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(replace(file_, "[VESPRIN]\r\nSearcher=1\r\n", &error)) << error;
    EXPECT_EQ(read(file_), "[VESPRIN]\r\nSearcher=1\r\n");
    struct stat st;
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    // The mask keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1u);

    ASSERT_TRUE(replace(dir_ + "/new.dat", "", nullptr));  // a new, empty file
    EXPECT_TRUE(fs::exists(dir_ + "/new.dat"));
    // A folder that takes no new file: refused, the old file whole.
    ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
    // A user who can write anyway, such as root, is not stopped by mode 0500, so the refusal is
    // checked only when the folder is really read-only.
    if (access(dir_.c_str(), W_OK) != 0) {
      EXPECT_FALSE(replace(file_, "new", &error));
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(read(file_), "[VESPRIN]\r\nSearcher=1\r\n");
    }
    // Gives write permission back, so the next pass and the folder's removal can proceed.
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  }
}

TEST_F(AtomicFile, AbandonedOrRefusedWriteLeavesOldFile) {
  std::ofstream(file_) << "old";
  {
    qm::AtomicFileWriter w;
    ASSERT_TRUE(w.open(file_));
    std::fputs("half written", w.file());
  }  // never committed
  EXPECT_EQ(read(file_), "old");
  EXPECT_EQ(entries(), 1u);

  fs::create_directory(dir_ + "/sub");
  std::string error;
  EXPECT_FALSE(qm::atomic_replace(dir_ + "/sub", "x", &error));
  EXPECT_FALSE(error.empty());
  // The parent folder does not exist, and no error string is passed.
  EXPECT_FALSE(qm::atomic_replace(dir_ + "/absent/x", "x"));
}

TEST_F(AtomicFile, WriteFailureKeepsOldFileAndRemovesTemporary) {
  // Inside EXPECT_EXIT, SIGXFSZ is ignored so a write past the 4096-byte limit returns an error
  // instead of killing the child; the 100000-byte content cannot fit.
  std::ofstream(file_) << "old";
  // In a child: a file-size limit makes the write itself fail part way.
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl;
        rl.rlim_cur = rl.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &rl);
        bool ok = qm::atomic_replace(file_, std::string(100000, 'x'));
        bool kept = read(file_) == "old";
        std::exit(!ok && kept && entries() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(AtomicFile, SymbolicLinkReplacesItsTarget) {
  std::ofstream(file_) << "old";
  // The link is the path handed to atomic_replace; the link must survive and its target gets the
  // new content.
  fs::create_symlink(file_, dir_ + "/link.ini");
  ASSERT_TRUE(qm::atomic_replace(dir_ + "/link.ini", "new"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/link.ini"));
  EXPECT_EQ(read(file_), "new");
}

}  // namespace
