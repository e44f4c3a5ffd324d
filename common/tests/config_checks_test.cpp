// Tests of the configuration mistakes named for the person who made them: a misspelt
// section ([INDEXES], [DB-l]), a database that INDEX does not list (with the ones it
// does), a second INDEX section read like the first, a file saved as UTF-16, a file that
// is missing or empty, an index folder two databases share (refused to the search engine
// whichever of them is asked for), and a page template that names no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/config.h"
#include "common/dbid.h"
#include "common/ini.h"
#include "testsupport/test_files.h"

namespace {

using qm::test::write_file;

const std::string kRequired =
    "[VESPRIN]\nSearcher=/cgi-bin/searcher\nHomePage=/index.htm\nSystemAdm=admin\n";

class ConfigChecks : public ::testing::Test {
 protected:
  // The search engine's load of ids from text (vesprin.ini of the test's folder).
  bool load(const std::string& text, std::vector<uint16_t> ids) {
    write_file(path_, text);
    ids_.reset(false);
    ids_.add(0, true);
    for (uint16_t id : ids) ids_.add(id, true);
    return config_.load(path_);
  }
  qm::test::TempDir tmp_{"qm_cfgchk_"};
  std::string dir_ = tmp_.path();
  std::string path_ = dir_ + "vesprin.ini";
  qm::DatabaseIdSet ids_;
  qm::Config config_{ids_};
};

}  // namespace

// A section the system does not read that stands near the one sought is named with it;
// real sections of other databases are not taken for misspellings.
TEST(ConfigSectionHint, NamesTheMisspeltSection) {
  const struct {
    const char* ini;
    const char* wanted;
    const char* hint;
  } cases[] = {
      {"[INDEXES]\n1=1\n", "INDEX", " (found [INDEXES]: did you mean [INDEX]?)"},
      {"[Indx]\n1=1\n", "INDEX", " (found [Indx]: did you mean [INDEX]?)"},
      {"[DB-l]\nHtmlDir=/d\n", "DB-1", " (found [DB-l]: did you mean [DB-1]?)"},
      {"[DB1]\nHtmlDir=/d\n", "DB-1", " (found [DB1]: did you mean [DB-1]?)"},
      // Other databases' sections and the system's own are no misspellings.
      {"[DB-11]\n[DB-10]\n[StopPath-1]\n[Alias-1]\n[HISTORY]\n", "DB-1", ""},
      {"[VESPRIN]\n[SIZE]\n", "INDEX", ""},
      {"[Colours]\n", "INDEX", ""},
      {"", "INDEX", ""},
  };
  for (const auto& c : cases) {
    qm::IniTree tree;
    tree.parse(c.ini);
    EXPECT_EQ(qm::config_section_hint(tree, c.wanted), c.hint) << c.ini;
  }
}

// Why INDEX gives a database no entry, and what to do, as the searcher's "Invalid
// database ID !" and the index builder go on to say.
TEST(ConfigIndexProblem, SaysWhichDatabasesAreListed) {
  const std::string f = "/x/vesprin.ini";
  const struct {
    const char* ini;
    uint16_t id;
    bool include_inactive;
    std::string problem;
  } cases[] = {
      {"[INDEX]\n1=1\n2=1\n[DB-1]\n[DB-2]\n", 7, false,
       "Database 7 is not listed in [INDEX] of " + f +
           ", which lists 1 and 2: add 7=1 to [INDEX], with a section [DB-7] that describes it"},
      {"[INDEX]\n1=1\n[DB-7]\n", 7, false, "Database 7 is not listed in [INDEX] of " + f + ", which lists 1: add 7=1 to [INDEX]"},
      {"[INDEX]\n1=0\n", 7, false,
       "Database 7 is not listed in [INDEX] of " + f +
           ", which lists no active database: add 7=1 to [INDEX], with a section [DB-7] that describes it"},
      // The second INDEX section counts: the listing and the look-up read both.
      {"[INDEX]\n1=1\n[INDEX]\n2=1\n3=1\n5=1\n", 9, false,
       "Database 9 is not listed in [INDEX] of " + f +
           ", which lists 1, 2, 3 and 5: add 9=1 to [INDEX], with a section [DB-9] that describes it"},
      {"[INDEX]\n1=1\n[INDEX]\n2=1\n", 2, false, ""},
      {"[INDEX]\n3=0\n", 3, false, "Database 3 is inactive in [INDEX] of " + f + " (3=0): make it 3=1 to search it"},
      {"[INDEX]\n3=0\n", 3, true, ""},
      {"[INDEXES]\n1=1\n[DB-1]\n", 1, false,
       f + " has no section [INDEX] (found [INDEXES]: did you mean [INDEX]?): list each database there, as 1=1"},
      {"[DB-1]\n", 1, false, f + " has no section [INDEX]: list each database there, as 1=1"},
  };
  for (const auto& c : cases) {
    qm::IniTree tree;
    tree.parse(c.ini);
    EXPECT_EQ(qm::config_index_problem(tree, f, c.id, c.include_inactive), c.problem) << c.ini;
  }
  qm::IniTree many;
  std::string index = "[INDEX]\n";
  for (int id = 1; id <= 12; ++id) index += std::to_string(id) + "=1\n";
  many.parse(index);
  EXPECT_EQ(qm::config_listed_databases(many), "1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more");
}

// The search engine's load: a database of a second [INDEX] is read, one INDEX does not
// list is told with the ones it does, a misspelt section is named.
TEST_F(ConfigChecks, TheSearchEngineNamesTheMistake) {
  const std::string two = kRequired + "[INDEX]\n1=1\n[DB-1]\nWorkDir=" + dir_ + "a\n\n[INDEX]\n2=1\n[DB-2]\nWorkDir=" +
                          dir_ + "b\n";
  EXPECT_TRUE(load(two, {2}));
  EXPECT_EQ(config_.table.entries[0].WorkDir, dir_ + "b/");
  ids_.reset(false);
  ASSERT_TRUE(config_.load(path_));
  EXPECT_EQ(ids_.ids(), (std::vector<uint16_t>{1, 2}));

  EXPECT_FALSE(load(two, {1, 7}));
  EXPECT_EQ(config_.error(), "");
  EXPECT_EQ(config_.database_problem(),
            "Database 7 is not listed in [INDEX] of " + path_ +
                ", which lists 1 and 2: add 7=1 to [INDEX], with a section [DB-7] that describes it");
  EXPECT_FALSE(load(kRequired + "[INDEXES]\n1=1\n[DB-1]\nWorkDir=/w\n", {1}));
  EXPECT_EQ(config_.database_problem(), path_ +
                                            " has no section [INDEX] (found [INDEXES]: did you mean [INDEX]?): list "
                                            "each database there, as 1=1");
  EXPECT_FALSE(load(kRequired + "[INDEX]\n1=1\n[DB-l]\nWorkDir=/w\n", {1}));
  EXPECT_EQ(config_.error(), "No section [DB-1] in " + path_ +
                                 " (found [DB-l]: did you mean [DB-1]?): database 1 is listed in [INDEX] but not "
                                 "described.");
  EXPECT_EQ(config_.database_problem(), "");
}

// "Unicode" as a Windows editor saves it: UTF-16 with its mark, or without one.
TEST_F(ConfigChecks, AFileSavedAsUtf16IsNamed) {
  std::string utf16 = "\xFF\xFE";
  for (char c : kRequired + "[INDEX]\n1=1\n[DB-1]\nWorkDir=/w\n") utf16 += std::string{c, '\0'};
  std::string unmarked = utf16.substr(2);
  for (const std::string& text : {utf16, unmarked}) {
    EXPECT_FALSE(load(text, {1}));
    EXPECT_EQ(config_.error(), path_ + " is saved as UTF-16 (\"Unicode\"), which the system cannot read: save it "
                                       "as UTF-8 or Big5 (\"ANSI\")");
    std::string error;
    ids_.reset(true);
    ids_.add(1, true);
    EXPECT_FALSE(config_.load_for_build(path_, error));
    EXPECT_EQ(error, config_.error());
  }
  qm::IniTree tree;
  tree.parse("[INDEX]\n1=1\n");
  EXPECT_FALSE(tree.utf16());
  tree.parse("\xEF\xBB\xBF[INDEX]\n1=1\n");  // UTF-8 with its mark
  EXPECT_FALSE(tree.utf16());
}

// A file that cannot be read says why and what to do.
TEST_F(ConfigChecks, AFileThatCannotBeReadSaysWhy) {
  const std::string readme =
      ": there is no such file. Write it as step 3 of the README shows (\"Searching your own documents\")";
  EXPECT_EQ(qm::config_unreadable_reason(dir_ + "none.ini"), readme);
  write_file(dir_ + "empty.ini", "");
  EXPECT_EQ(qm::config_unreadable_reason(dir_ + "empty.ini"),
            ": it is empty. Write its settings as step 3 of the README shows");
  EXPECT_EQ(qm::config_unreadable_reason(tmp_.dir()), ": it is not a file");
  write_file(dir_ + "good.ini", kRequired);
  EXPECT_EQ(qm::config_unreadable_reason(dir_ + "good.ini"), "");
  ids_.reset(false);
  EXPECT_FALSE(config_.load(dir_ + "none.ini"));
  EXPECT_EQ(config_.error(), "Fail to open INI file! " + dir_ + "none.ini" + readme);
  std::string error;
  EXPECT_FALSE(config_.load_for_build(dir_ + "none.ini", error));
  EXPECT_EQ(error, "Cannot read " + dir_ + "none.ini" + readme);
}

// Two databases in one index folder: whichever is searched, alone or with others, the
// search engine refuses, naming both sections; a link to the folder is the same folder.
TEST_F(ConfigChecks, AnIndexFolderOfTwoDatabasesIsRefused) {
  ASSERT_EQ(mkdir((dir_ + "a").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir_ + "a").c_str(), (dir_ + "link").c_str()), 0);
  const std::string shared = kRequired + "[INDEX]\n1=1\n3=0\n[DB-1]\nWorkDir=" + dir_ + "a\n[DB-3]\nWorkDir=" + dir_ +
                             "c\n\n[INDEX]\n2=1\n[DB-2]\nWorkDir=" + dir_ + "a/\n";
  for (const std::vector<uint16_t>& ids : {std::vector<uint16_t>{2}, {1}, {1, 2}}) {
    EXPECT_FALSE(load(shared, ids));
    EXPECT_NE(config_.error().find("have the same WorkDir, " + dir_ + "a/: each database needs an index folder of its own"),
              std::string::npos)
        << config_.error();
  }
  EXPECT_EQ(config_.error(), "[DB-1] and [DB-2] have the same WorkDir, " + dir_ +
                                 "a/: each database needs an index folder of its own");
  // An inactive database counts: its build would replace the index all the same.
  EXPECT_FALSE(load(kRequired + "[INDEX]\n1=1\n3=0\n[DB-1]\nWorkDir=" + dir_ + "link\n[DB-3]\nWorkDir=" + dir_ + "a\n",
                    {1}));
  EXPECT_EQ(config_.error(), "[DB-1] and [DB-3] have the same WorkDir, " + dir_ +
                                 "link/: each database needs an index folder of its own");
  EXPECT_TRUE(load(kRequired + "[INDEX]\n1=1\n2=1\n[DB-1]\nWorkDir=" + dir_ + "a\n[DB-2]\nWorkDir=" + dir_ + "b\n",
                   {1, 2}));
}

// A page template that names no file: the key, the file and the nearest file of its
// folder, or what to name.
TEST_F(ConfigChecks, TemplatesThatNameNoFile) {
  write_file(dir_ + "search_result.htm", "x");
  write_file(dir_ + "error.htm", "x");
  const std::string settings = "[VESPRIN]\nSearcher=/s\nHomePage=/\nSystemAdm=a\nTmplFirstQuery=search_results.htm\n"
                               "TmplZeroHit=nothing_here.htm\nTmplError=" + dir_ + "error.htm\n[INDEX]\n1=1\n[DB-1]\n"
                               "WorkDir=/w\n";
  ASSERT_TRUE(load(settings, {1}));
  const std::vector<std::string> expected = {
      "TmplFirstQuery in [VESPRIN] of " + path_ + " names " + dir_ +
          "search_results.htm, which does not exist: did you mean search_result.htm?",
      "TmplZeroHit in [VESPRIN] of " + path_ + " names " + dir_ +
          "nothing_here.htm, which does not exist: name a page template of " + dir_,
  };
  // TmplNextQuery, absent, takes TmplFirstQuery's value and is not told twice.
  EXPECT_EQ(config_.template_problems(), expected);
  EXPECT_EQ(qm::config_template_problem("TmplError", "", dir_, path_), "");
  EXPECT_EQ(qm::config_template_problem("TmplError", dir_, dir_, path_),
            "TmplError in [VESPRIN] of " + path_ + " names " + dir_ + ", which is not a file: name a page template of " +
                dir_);
}
