// Tests of the home-page rewriting: the reduced template reader (literal runs trimmed,
// T_Loop copies, T_Declare blocks left out, value names trimmed, tag kinds), the two
// pages rewritten with the addresses of vesprin.ini, a second run that changes nothing,
// a page that cannot be written, and a missing page or directory with their messages.
#include "setup/setup_home_page.h"

#include <gtest/gtest.h>

#include <langinfo.h>

#include <clocale>
#include <cstdlib>

#include "setup/setup_config.h"
#include "setup/setup_messages.h"
#include "setup/tests/setup_test_util.h"
#include "testsupport/test_files.h"

namespace qm {
namespace {

using test::caught_messages;
using test::read_file;
using test::TempDir;
using test::write_file;

std::string rewrite(std::string_view page, std::string_view name = "SearcherURL",
                    std::string_view value = "/cgi-bin/qm/searcher") {
  HomePageTemplate t = HomePageTemplate::parse(page);
  t.set_value(name, value);
  return t.render();
}

TEST(HomePageTemplate, PagesAsWritten) {
  struct Case {
    const char* page;
    const char* written;
  };
  const Case cases[] = {
      {"<form action=\"<!% SearcherURL %!>\">", "<form action=\"/cgi-bin/qm/searcher\">"},
      // Both tags of the name get the value.
      {"<a href=\"<!%SearcherURL%!>\">x</a><!% searcherurl %!>",
       "<a href=\"/cgi-bin/qm/searcher\">x</a>/cgi-bin/qm/searcher"},
      // Blanks and tabs at the ends of literal runs go, line breaks stay; "\r" and blanks
      // right after a tag go.
      {"  <p>one</p>\t\n<!% Other %!>\r\n  two  ", "<p>one</p>\t\n\n  two"},
      // T_Loop 3 writes its text three times; T_Declare is not written.
      {"<!% T_Loop 3 %!>ab<!% /T_Loop %!>|<!% T_Declare %!>hidden<!% /T_Declare %!>end",
       "ababab|end"},
      // Nested loops: 2 x (x + 2 y).
      {"<!% T_Loop 2 %!>x<!% T_Loop 2 %!>y<!% /T_Loop %!><!% /T_Loop %!>", "xyyxyy"},
      {"<!% T_Loop 0 %!>once<!% /T_Loop %!>", "once"},
      // T_CONST and SQL_CMD texts are written; other SQL tags and unknown T_ words are not.
      {"<!% T_CONST a = b %!>|<!% SQL_CMD x select * from t %!>|<!% SQL_RECNO %!><!% T_Nothing %!>",
       "a = b|select * from t|"},
      {"<!% T_CONST no equals %!>|<!% SQL_CMD no query %!>", "|"},
      // A value inside T_Declare is not filled.
      {"<!% T_Declare %!><!% SearcherURL %!><!% /T_Declare %!>[<!% SearcherURL %!>]",
       "[/cgi-bin/qm/searcher]"},
      // An unclosed tag is kept as text; a closing T_Loop without its block is ignored.
      {"a <!% SearcherURL", "a <!% SearcherURL"},
      {"a<!% /T_Loop %!>b", "ab"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(rewrite(c.page), c.written);
  }
}

TEST(HomePageTemplate, BoundsOfNamesLoopsAndNesting) {
  // A name past 512 bytes is cut there.
  std::string long_name(600, 'N');
  HomePageTemplate t = HomePageTemplate::parse("<!% " + long_name + " %!>");
  ASSERT_EQ(t.items().size(), 1u);
  EXPECT_EQ(t.items()[0].name.size(), kHomeNameMax);
  // A huge count stops at the copy limit.
  std::string many = rewrite("<!% T_Loop 99999999999 %!>z<!% /T_Loop %!>");
  EXPECT_EQ(many.size(), size_t(kHomeMaxLoopCopies));
  // Deep nesting is read without exhausting anything.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<!% T_Loop 1 %!>";
  deep += "k";
  for (int i = 0; i < 300; ++i) deep += "<!% /T_Loop %!>";
  EXPECT_EQ(rewrite(deep), "k");
  // A long text is written untrimmed, a short one trimmed.
  HomePageTemplate v = HomePageTemplate::parse("[<!% A %!>][<!% B %!>]");
  v.set_value("A", " short ");
  v.set_value("B", " " + std::string(4000, 'x') + " ");
  EXPECT_EQ(v.render(), "[short][ " + std::string(4000, 'x') + " ]");
}

class ModifyHomePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    caught_messages().clear();
    setup_set_message_sink(test::catch_message);
    write_file(ini_, "[VESPRIN]\nSearcher=/cgi-bin/qm/searcher\nSystemAdm=/cgi-bin/qm/sysadm\n[INDEX]\n1=1\n");
  }
  void TearDown() override { setup_set_message_sink(nullptr); }
  TempDir dir_;
  std::string ini_ = dir_ / "vesprin.ini";
  std::string www_ = dir_.sub("www");
};

TEST_F(ModifyHomePageTest, BothPagesAreRewrittenAndASecondRunChangesNothing) {
  write_file(www_ + "index.htm", "<form action=\"<!% SearcherURL %!>\">\n<!% SearcherURL %!>\n<!% DatabaseChoice %!>\n");
  write_file(www_ + "sysadm.htm", "<a href=\"<!% SysadmURL %!>\">admin</a>");
  ASSERT_TRUE(setup_modify_home_pages(ini_, www_));
  const std::string index = read_file(www_ + "index.htm");
  EXPECT_EQ(index, "<form action=\"/cgi-bin/qm/searcher\">\n/cgi-bin/qm/searcher\n<input type=hidden name=s value=\"1\">\n");
  EXPECT_EQ(read_file(www_ + "sysadm.htm"), "<a href=\"/cgi-bin/qm/sysadm\">admin</a>");
  ASSERT_TRUE(setup_modify_home_pages(ini_, www_));
  EXPECT_EQ(read_file(www_ + "index.htm"), index);
  EXPECT_TRUE(caught_messages().empty());
}

// The administration page links a mail address with mailto:, a page by its address.
TEST_F(ModifyHomePageTest, AnAdministratorsAddressIsMailedTo) {
  const struct {
    const char* admin;
    const char* link;
  } cases[] = {
      {"admin@localhost", "mailto:admin@localhost"},
      {"ann.lee@example.com", "mailto:ann.lee@example.com"},
      {"/cgi-bin/qm/sysadm", "/cgi-bin/qm/sysadm"},
      {"http://host/admin@x", "http://host/admin@x"},
      {"mailto:a@b", "mailto:a@b"},
      {"@nobody", "@nobody"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(setup_admin_link(c.admin), c.link) << c.admin;
  write_file(ini_, "[VESPRIN]\nSearcher=/cgi-bin/qm/searcher\nSystemAdm=admin@localhost\n");
  write_file(www_ + "index.htm", "<form action=\"<!% SearcherURL %!>\">");
  write_file(www_ + "sysadm.htm", "<a href=\"<!% SysadmLink %!>\"><!% SysadmURL %!></a>");
  ASSERT_TRUE(setup_modify_home_pages(ini_, www_));
  EXPECT_EQ(read_file(www_ + "sysadm.htm"), "<a href=\"mailto:admin@localhost\">admin@localhost</a>");
}

// Without a handler the messages speak the person's language in the terminal's charset:
// English, or Chinese under a Traditional Chinese locale; the path goes in as it is.
TEST(SetupMessages, TheLanguageFollowsTheLocale) {
  const struct {
    const char* lang;
    const char* expected;
  } cases[] = {
      {"C", "Setup error: Cannot read the configuration file /tmp/\xE8\x8C\xB6.ini !\n"},
      {"en_US.UTF-8", "Setup error: Cannot read the configuration file /tmp/\xE8\x8C\xB6.ini !\n"},
      // 設定錯誤: 無法讀取設定檔 ... !
      {"zh_TW.UTF-8",
       "\xE8\xA8\xAD\xE5\xAE\x9A\xE9\x8C\xAF\xE8\xAA\xA4: \xE7\x84\xA1\xE6\xB3\x95\xE8\xAE\x80"
       "\xE5\x8F\x96\xE8\xA8\xAD\xE5\xAE\x9A\xE6\xAA\x94 /tmp/\xE8\x8C\xB6.ini !\n"},
      // The same in Big5 for a Big5 terminal.
      {"zh_TW.Big5", "\xB3\x5D\xA9\x77\xBF\xF9\xBB\x7E: \xB5\x4C\xAA\x6B\xC5\xAA\xA8\xFA\xB3\x5D\xA9\x77"
                     "\xC0\xC9 /tmp/\xE8\x8C\xB6.ini !\n"},
      // A Chinese locale whose charset cannot hold Chinese: English rather than raw bytes.
      {"zh_TW", "Setup error: Cannot read the configuration file /tmp/\xE8\x8C\xB6.ini !\n"},
  };
  const std::string big5 = cases[3].expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    // Each case from a known start: a locale that cannot be set leaves "C" in force, not
    // the case's before. The locales need not be installed: the charset is then taken
    // from the name.
    std::setlocale(LC_ALL, "C");
    setenv("LC_ALL", c.lang, 1);
    const bool installed = std::setlocale(LC_ALL, "") != nullptr;
    // "zh_TW" alone is the Big5 locale of a machine that has one by that name.
    const std::string codeset = nl_langinfo(CODESET);
    const bool big5_locale = installed && (codeset == "BIG5" || codeset == "Big5" || codeset == "CP950");
    setup_set_message_sink(nullptr);
    testing::internal::CaptureStderr();
    setup_message(kCapSetupError, kMsgNoIniFile, "/tmp/\xE8\x8C\xB6.ini");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), big5_locale ? big5 : std::string(c.expected));
  }
  std::setlocale(LC_ALL, "C");
  unsetenv("LC_ALL");
}

TEST_F(ModifyHomePageTest, AMissingPageGivesItsMessageAndTheOtherIsDone) {
  write_file(www_ + "sysadm.htm", "<!% SysadmURL %!>");
  ASSERT_TRUE(setup_modify_home_pages(ini_, www_));
  EXPECT_EQ(read_file(www_ + "sysadm.htm"), "/cgi-bin/qm/sysadm");
  ASSERT_EQ(caught_messages().size(), 1u);
  EXPECT_EQ(caught_messages()[0].first, kCapError);
  EXPECT_EQ(caught_messages()[0].second, setup_format(kMsgNoSearchPage, www_.substr(0, www_.size() - 1) + "/index.htm"));

  caught_messages().clear();
  ::unlink((www_ + "sysadm.htm").c_str());
  write_file(www_ + "index.htm", "<!% SearcherURL %!>");
  ASSERT_TRUE(setup_modify_home_pages(ini_, www_));
  EXPECT_EQ(read_file(www_ + "index.htm"), "/cgi-bin/qm/searcher");
  ASSERT_EQ(caught_messages().size(), 1u);
  EXPECT_EQ(caught_messages()[0].second, setup_format(kMsgNoAdminPage, www_.substr(0, www_.size() - 1) + "/sysadm.htm"));
}

TEST_F(ModifyHomePageTest, AMissingDirectoryIsRefused) {
  EXPECT_FALSE(setup_modify_home_pages(ini_, dir_ / "nowhere"));
  write_file(dir_ / "afile", "x");
  EXPECT_FALSE(setup_modify_home_pages(ini_, dir_ / "afile"));
  ASSERT_EQ(caught_messages().size(), 2u);
  EXPECT_EQ(caught_messages()[0],
            (std::pair<std::string, std::string>(kCapSetupError, setup_format(kMsgNoHomeDir, dir_ / "nowhere"))));
  EXPECT_EQ(caught_messages()[1].second, setup_format(kMsgNoHomeDir, dir_ / "afile"));
}

// Without the searcher's address the form would reload the home page: an ini file that
// cannot be read, or has no Searcher, is refused with a message naming the file, and the
// pages stay as they were.
TEST_F(ModifyHomePageTest, AnIniFileWithoutSearcherIsRefusedNamingFileAndKey) {
  const std::string page = "<form action=\"<!% SearcherURL %!>\">";
  write_file(www_ + "index.htm", page);
  write_file(www_ + "sysadm.htm", page);
  struct Case {
    std::string ini, content, message;
  };
  const std::vector<Case> cases = {
      // A file that is not there: the README step that writes it.
      {dir_ / "vesprin.inii", "", setup_format(kMsgIniFileMissing, dir_ / "vesprin.inii")},
      {dir_ / "blank.ini", "", setup_format(kMsgNoIniFile, dir_ / "blank.ini")},
      // Saved as "Unicode" by a Windows editor.
      {dir_ / "utf16.ini", std::string("\xFF\xFE[\0V\0E\0S\0P\0R\0I\0N\0]\0", 20),
       setup_format(kMsgIniFileUtf16, dir_ / "utf16.ini")},
      {dir_ / "nosearcher.ini", "[VESPRIN]\nSystemAdm=a\n", setup_format(kMsgNoSearcherKey, dir_ / "nosearcher.ini")},
      {dir_ / "empty.ini", "[VESPRIN]\nSearcher=\n", setup_format(kMsgNoSearcherKey, dir_ / "empty.ini")},
      {dir_ / "section.ini", "[VESPRlN]\nSearcher=/s\n", setup_format(kMsgNoSearcherKey, dir_ / "section.ini")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    caught_messages().clear();
    if (c.ini != dir_ / "vesprin.inii") write_file(c.ini, c.content);
    EXPECT_FALSE(setup_modify_home_pages(c.ini, www_));
    ASSERT_EQ(caught_messages().size(), 1u);
    EXPECT_EQ(caught_messages()[0], (std::pair<std::string, std::string>(kCapSetupError, c.message)));
    EXPECT_EQ(read_file(www_ + "index.htm"), page);
  }
}

// A home page over databases listed under a misspelt [INDEX] would fail every search: it
// is not made, and the message names the file, the section found and the fix. A file
// that lists no database yet (an installation's first settings) gets the pages and a
// warning.
TEST_F(ModifyHomePageTest, DatabasesOutsideIndexAreNamed) {
  const std::string page = "<form action=\"<!% SearcherURL %!>\"><!% DatabaseChoice %!>";
  write_file(www_ + "index.htm", page);
  write_file(www_ + "sysadm.htm", page);
  write_file(ini_, "[VESPRIN]\nSearcher=/s\n[INDEXES]\n1=1\n[DB-1]\nHtmlDir=/d\n");
  EXPECT_FALSE(setup_modify_home_pages(ini_, www_));
  ASSERT_EQ(caught_messages().size(), 1u);
  EXPECT_EQ(caught_messages()[0],
            (std::pair<std::string, std::string>(
                kCapSetupError, setup_format(kMsgNoIndexSection, ini_ + " (found [INDEXES]: did you mean [INDEX]?)"))));
  EXPECT_EQ(read_file(www_ + "index.htm"), page);

  caught_messages().clear();
  write_file(ini_, "[VESPRIN]\nSearcher=/s\n[INDEX]\n1=0\n");
  EXPECT_TRUE(setup_modify_home_pages(ini_, www_));
  ASSERT_EQ(caught_messages().size(), 1u);
  EXPECT_EQ(caught_messages()[0],
            (std::pair<std::string, std::string>(kCapWarning, setup_format(kMsgNoActiveDatabase, ini_))));
  EXPECT_EQ(read_file(www_ + "index.htm"), "<form action=\"/s\"><input type=hidden name=s value=\"1\">");
}

// The home page offers every active database of [INDEX]: one alone as a hidden field,
// several as a list whose selected first choice searches them all.
TEST(DatabaseChoice, EveryActiveDatabaseIsOffered) {
  struct Case {
    std::string index, field;
  };
  const std::vector<Case> cases = {
      {"[INDEX]\n1=1\n[DB-1]\nDescription=Notes\n", "<input type=hidden name=s value=\"1\">"},
      {"[INDEX]\n1=0\n3=1\n", "<input type=hidden name=s value=\"3\">"},
      {"[VESPRIN]\nSearcher=/s\n", "<input type=hidden name=s value=\"1\">"},
      {"[INDEX]\n1=1\n2=1\n5=0\n[DB-1]\nDescription=My <notes>\n",
       "<p><label>Search in: <select name=s id=s>\n<option value=\"1,2\" selected>all databases</option>\n"
       "<option value=\"1\">My &lt;notes&gt;</option>\n<option value=\"2\">Database 2</option>\n"
       "</select></label></p>"},
      // A database appended under a second [INDEX] is offered too; an id listed twice
      // keeps its first value.
      {"[INDEX]\n1=1\n4=0\n[DB-1]\nDescription=Notes\n[INDEX]\n2=1\n4=1\n[DB-2]\nDescription=Mail\n",
       "<p><label>Search in: <select name=s id=s>\n<option value=\"1,2\" selected>all databases</option>\n"
       "<option value=\"1\">Notes</option>\n<option value=\"2\">Mail</option>\n</select></label></p>"},
  };
  for (const Case& c : cases) {
    IniTree tree;
    tree.parse(c.index);
    EXPECT_EQ(setup_database_choice(tree), c.field) << c.index;
  }
}

TEST_F(ModifyHomePageTest, APageThatCannotBeWrittenStaysWhole) {
  const std::string page = "<html><form action=\"<!% SearcherURL %!>\"></form></html>\n";
  write_file(www_ + "index.htm", page);
  write_file(www_ + "sysadm.htm", page);
  EXPECT_EQ(test::run_with_file_limit(16, [&] { return setup_modify_home_pages(ini_, www_); }), 1);
  EXPECT_EQ(read_file(www_ + "index.htm"), page);
  EXPECT_EQ(read_file(www_ + "sysadm.htm"), page);
  // A read-only folder, where permissions hold (not for the super-user).
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(www_.c_str(), 0555), 0);
    EXPECT_TRUE(setup_modify_home_pages(ini_, www_));
    ::chmod(www_.c_str(), 0755);
    EXPECT_EQ(read_file(www_ + "index.htm"), page);
  }
}

}  // namespace
}  // namespace qm
