// The program `indexer` over configurations with the mistakes a person makes: a misspelt
// [INDEX] or [DB-1], a file saved as UTF-16 or not written at all, a page template that
// names no file, a database under a second [INDEX] that names another's index folder,
// and an index folder of another user. Each '3' line (or warning) names the file, the
// section or key, and what to do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testsupport/test_files.h"

namespace {

namespace fs = std::filesystem;
using qm::test::write_file;

class IndexerMistakes : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    fs::create_directories(docs_);
    fs::create_symlink(std::string(QM_DIST_DIR) + "/indexer", bin_ + "indexer");
    write_file(docs_ + "a.txt", "alpha tea");
  }
  // The progress lines of a run with code (the text after "<code> ").
  std::vector<std::string> run(char code, const std::vector<std::string>& before = {}) {
    qm::ProcessOptions o;
    o.argv = before;
    for (const std::string& a : {bin_ + "indexer", std::string("-w1"), std::string("-f10"), std::string("-x1")})
      o.argv.push_back(a);
    o.timeout_ms = 120000;
    o.stderr_mode = qm::ProcessStderr::Merge;
    const qm::ProcessResult r = qm::process_run(o);
    exit_code_ = r.exit_code;
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t cr; (cr = r.output.find('\r', pos)) != std::string::npos; pos = cr + 1)
      if (r.output.compare(pos, 2, std::string{code, ' '}) == 0) lines.push_back(r.output.substr(pos + 2, cr - pos - 2));
    return lines;
  }
  std::string db() const { return "HtmlDir=" + docs_ + "\nWorkDir=" + work_ + "\n"; }

  qm::test::TempDir tmp_{"qm-indexer-mistakes-"};
  std::string bin_ = tmp_.path() + "bin/", docs_ = tmp_.path() + "docs/", work_ = tmp_.path() + "db/";
  std::string ini_ = bin_ + "vesprin.ini";
  int exit_code_ = -1;
};

TEST_F(IndexerMistakes, EachRefusalNamesTheMistakeAndItsFix) {
  std::string utf16 = "\xFF\xFE";
  for (char c : "[INDEX]\n1=1\n[DB-1]\n" + db()) utf16 += std::string{c, '\0'};
  const struct {
    std::string what, ini, refusal;
  } cases[] = {
      {"no file", "",
       "Cannot read " + ini_ + ": there is no such file. Write it as step 3 of the README shows (\"Searching your "
       "own documents\")"},
      {"[INDEXES]", "[INDEXES]\n1=1\n[DB-1]\n" + db(),
       ini_ + " has no section [INDEX] (found [INDEXES]: did you mean [INDEX]?): list each database there, as 1=1"},
      {"[DB-l]", "[INDEX]\n1=1\n[DB-l]\n" + db(), "No section [DB-1] in " + ini_ + " (found [DB-l]: did you mean [DB-1]?)"},
      {"no [DB-1]", "[INDEX]\n1=1\n", "No section [DB-1] in " + ini_ + ": add it, with the database's HtmlDir and WorkDir"},
      {"UTF-16", utf16,
       ini_ + " is saved as UTF-16 (\"Unicode\"), which the system cannot read: save it as UTF-8 or Big5 (\"ANSI\")"},
      // A database appended under a second [INDEX] with the first one's index folder (a
      // copy-paste slip): both builds are refused, since each would replace the other's.
      {"second [INDEX] with the same WorkDir", "[INDEX]\n1=1\n[DB-1]\n" + db() + "\n[INDEX]\n2=1\n[DB-2]\n" + db(),
       "[DB-1] and [DB-2] have the same WorkDir, " + work_ + ": each database needs an index folder of its own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(ini_);
    if (!c.ini.empty()) write_file(ini_, c.ini);
    EXPECT_EQ(run('3'), std::vector<std::string>{c.refusal});
    EXPECT_EQ(exit_code_, 1);
  }
}

// A template of [VESPRIN] that names no file is told before the build, which goes on.
TEST_F(IndexerMistakes, TemplatesThatNameNoFileAreTold) {
  write_file(bin_ + "search_result.htm", "x");
  write_file(ini_, "[VESPRIN]\nTmplFirstQuery=search_results.htm\nTmplNextQuery=search_result.htm\n[INDEX]\n1=1\n[DB-1]\n" +
                       db());
  const std::vector<std::string> status = run('1');
  EXPECT_EQ(exit_code_, 0);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0], "Warning: TmplFirstQuery in [VESPRIN] of " + ini_ + " names " + bin_ +
                           "search_results.htm, which does not exist: did you mean search_result.htm?");
  EXPECT_TRUE(fs::exists(work_ + "cross.db"));
}

// An index folder this user may not write (built by root, the indexer run by another
// user): who owns it, and what to do. As root the indexer runs as nobody; otherwise the
// folder is made read-only to the test's own user.
TEST_F(IndexerMistakes, AnIndexFolderOfAnotherUserSaysWhoseItIs) {
  write_file(ini_, "[INDEX]\n1=1\n[DB-1]\n" + db());
  ASSERT_EQ(run('3'), std::vector<std::string>{});
  std::vector<std::string> as_other;
  std::string fix;
  if (geteuid() == 0) {
    as_other = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    chmod(tmp_.path().c_str(), 0755);
    fix = "it belongs to root; run the indexer as root, or let nobody write the folder and its files";
  } else {
    chmod(work_.c_str(), 0555);
    chmod((work_ + "index.build").c_str(), 0444);
    fix = "make the folder and its files writable by ";
  }
  const std::vector<std::string> refusal = run('3', as_other);
  chmod(work_.c_str(), 0755);
  chmod((work_ + "index.build").c_str(), 0644);
  ASSERT_EQ(refusal.size(), 1u);
  EXPECT_EQ(refusal[0].rfind("Cannot lock the index folder " + work_ + " (Permission denied): " + fix, 0), 0u)
      << refusal[0];
}

// An index folder to be made in a folder this user may not write (WorkDir below a folder
// of root's, the indexer run by another user): the folder that refuses, whose it is, and
// the key to change. As root the indexer runs as nobody; otherwise the folder above is
// made read-only to the test's own user.
TEST_F(IndexerMistakes, AnIndexFolderThatCannotBeMadeSaysWhy) {
  const std::string above = tmp_.path() + "locked";
  fs::create_directories(above);
  write_file(ini_, "[INDEX]\n1=1\n[DB-1]\nHtmlDir=" + docs_ + "\nWorkDir=" + above + "/db/\n");
  std::vector<std::string> as_other;
  std::string why;
  if (geteuid() == 0) {
    as_other = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    chmod(tmp_.path().c_str(), 0755);
    why = above + " belongs to root; make the folder as root for nobody, or change WorkDir in [DB-1]";
  } else {
    chmod(above.c_str(), 0555);
    why = above + " is read-only; let ";
  }
  const std::vector<std::string> refusal = run('3', as_other);
  chmod(above.c_str(), 0755);
  ASSERT_EQ(refusal.size(), 1u);
  EXPECT_EQ(refusal[0].rfind("Cannot create the index folder " + above + "/db/ (Permission denied): " + why, 0), 0u)
      << refusal[0];
}

}  // namespace
