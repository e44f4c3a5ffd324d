// The searcher program, run as a web server runs it, over configurations with the
// mistakes a person makes: a database id INDEX does not list, a misspelt [INDEX] or
// [DB-1], a template that names no file, a file saved as UTF-16 or not written at all, a
// document folder that does not exist, two databases in one index folder, a database
// without a description, an index the web server's user may not read. Each page names
// the file, the section or key, and what to do; the web server's error log gets the
// same words. And the viewer's way back: the link of a hit on any page of any list leads
// the viewer back to that very page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fixture.h"

namespace fs = std::filesystem;

namespace qm::test {
namespace {

std::vector<std::string> get(const std::string& query) { return {"REQUEST_METHOD=GET", "QUERY_STRING=" + query}; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kSettings =
    "[VESPRIN]\nSearcher=/cgi-bin/searcher\nHomePage=/index.htm\nSystemAdm=admin\n"
    "TmplFirstQuery=search_result.htm\nTmplNextQuery=search_next.htm\nTmplZeroHit=zero_hit.htm\n"
    "TmplError=error.htm\n";

// The error page's message, as the page shows it (HTML escaped).
std::string error_message(const std::string& page) {
  const size_t at = page.find("<p id=error>");
  if (at == std::string::npos) return {};
  const size_t start = at + 12;
  return page.substr(start, page.find("</p>", start) - start);
}

TEST(SearcherMistakes, EveryMistakeIsNamedWithItsFix) {
  SearcherSite site;
  const std::string b = site.bin();
  const std::string tea = "WorkDir=" + site.root() + "db/tea\n";
  write_file(b + "indexes.ini", kSettings + "[INDEXES]\n1=1\n[DB-1]\n" + tea);
  write_file(b + "dbl.ini", kSettings + "[INDEX]\n1=1\n[DB-l]\n" + tea);
  write_file(b + "tmpl.ini", "[VESPRIN]\nSearcher=/s\nHomePage=/\nSystemAdm=a\nTmplFirstQuery=search_results.htm\n"
                             "[INDEX]\n1=1\n[DB-1]\n" + tea);
  write_file(b + "nohtml.ini", kSettings + "[INDEX]\n5=1\n[DB-5]\nHtmlDir=" + site.root() + "notes\nWorkDir=" +
                                   site.root() + "db/unbuilt\n");
  write_file(b + "shared.ini", kSettings + "[INDEX]\n1=1\n[DB-1]\n" + tea + "\n[INDEX]\n2=1\n[DB-2]\n" + tea);
  write_file(b + "nodesc.ini", kSettings + "[INDEX]\n1=1\n[DB-1]\n" + tea);
  std::string utf16 = "\xFF\xFE";
  for (char c : kSettings + "[INDEX]\n1=1\n[DB-1]\n" + tea) utf16 += std::string{c, '\0'};
  write_file(b + "utf16.ini", utf16);

  const std::string ini = b + "vesprin.ini";
  const struct {
    std::string query;
    int exit_code;
    std::string message;  // the error page's, or a part of the page
  } cases[] = {
      {"s=7&p=tea", 255,
       "Invalid database ID ! Database 7 is not listed in [INDEX] of " + ini +
           ", which lists 1, 2, 3 and 5: add 7=1 to [INDEX], with a section [DB-7] that describes it."},
      {"s=1,7&p=tea", 255,
       "Invalid database ID ! Database 7 is not listed in [INDEX] of " + ini +
           ", which lists 1, 2, 3 and 5: add 7=1 to [INDEX], with a section [DB-7] that describes it."},
      {"s=abc&p=tea", 255,
       "No database for query !! s=abc names no database: ask for one that [INDEX] of " + ini +
           " lists (1, 2, 3 and 5), as s=1."},
      {"p=tea", 255,
       "No database for query !! The request has no s= to name a database: ask for one that [INDEX] of " + ini +
           " lists (1, 2, 3 and 5), as s=1."},
      {"s=1&p=tea&d=indexes.ini", 255,
       "Invalid database ID ! " + b +
           "indexes.ini has no section [INDEX] (found [INDEXES]: did you mean [INDEX]?): list each database "
           "there, as 1=1."},
      {"s=1&p=tea&d=dbl.ini", 255,
       "No section [DB-1] in " + b +
           "dbl.ini (found [DB-l]: did you mean [DB-1]?): database 1 is listed in [INDEX] but not described."},
      {"s=5&p=tea&d=nohtml.ini", 255,
       "Database 5 has not been built, and cannot be: its document folder " + site.root() +
           "notes/ (HtmlDir in [DB-5] of " + b +
           "nohtml.ini) does not exist. Correct HtmlDir, then build the database with indexer -x5."},
      {"s=2&p=tea&d=shared.ini", 255,
       "[DB-1] and [DB-2] have the same WorkDir, " + site.root() +
           "db/tea/: each database needs an index folder of its own"},
      {"s=1,2&p=tea&d=shared.ini", 255,
       "[DB-1] and [DB-2] have the same WorkDir, " + site.root() +
           "db/tea/: each database needs an index folder of its own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const RunResult r = run_program({site.program()}, get(c.query));
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(error_message(r.out), c.message) << r.out;
    // The web server's error log names the mistake too.
    EXPECT_TRUE(contains(r.err, "searcher: ")) << r.err;
    EXPECT_TRUE(contains(r.err, c.message.substr(c.message.size() - 42, 40))) << r.err;
  }

  // A template that names no file: the page the Part fixes, with the key and the file
  // nearest to the one named; an ordinary end.
  RunResult r = run_program({site.program()}, get("s=1&p=tea&d=tmpl.ini"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(contains(r.out, "\r\n\r\nTemplate file is not found: " + b + "search_results.htm ! TmplFirstQuery in "
                              "[VESPRIN] of " + b + "tmpl.ini names " + b +
                              "search_results.htm, which does not exist: did you mean search_result.htm?"))
      << r.out;
  EXPECT_TRUE(contains(r.err, "did you mean search_result.htm?")) << r.err;

  // Saved as UTF-16: nothing of the file can be read, so the message is plain text.
  r = run_program({site.program()}, get("s=1&p=tea&d=utf16.ini"));
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(contains(r.out, b + "utf16.ini is saved as UTF-16 (\"Unicode\"), which the system cannot read: save "
                                  "it as UTF-8 or Big5 (\"ANSI\")"))
      << r.out;

  // A database without a description goes by its id, on the result and zero-hit pages.
  r = run_program({site.program()}, get("s=1&p=tea&d=nodesc.ini"));
  EXPECT_TRUE(contains(r.out, "<p id=summary>Database 1: <b>7</b> hits for <b>tea</b>")) << r.out;
  r = run_program({site.program()}, get("s=1&p=coffee&d=nodesc.ini"));
  EXPECT_TRUE(contains(r.out, "<p id=summary>No document in Database 1 matches <b>coffee</b>.</p>")) << r.out;
}

// No vesprin.ini at all: the file, and the README step that writes it.
TEST(SearcherMistakes, AMissingConfigurationPointsAtTheReadme) {
  TempDir dir("qm-noini-");
  fs::create_symlink(std::string(QM_DIST_DIR) + "/searcher", dir / "searcher");
  const RunResult r = run_program({dir / "searcher"}, get("s=1&p=tea"));
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(contains(r.out, "Fail to open INI file! " + dir.path() +
                                  "vesprin.ini: there is no such file. Write it as step 3 of the README shows "
                                  "(\"Searching your own documents\")"))
      << r.out;
}

// An index built under umask 077 by another user (root) than the web server's: the
// files, or the folder, may not be read. Said as such, not as "damaged" or "not built".
// As root the searcher runs as nobody; otherwise the modes deny the test's own user.
TEST(SearcherMistakes, AnIndexThisUserMayNotReadIsNamedSo) {
  SearcherSite site;
  const bool root = geteuid() == 0;
  std::vector<std::string> argv = {site.program()};
  if (root) {
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    chmod(site.root().c_str(), 0755);
  }
  const std::string tea = site.root() + "db/tea/";
  const std::string expected = "Database 1 (Tea notes) cannot be read by this user (Permission denied): make its "
                               "WorkDir " + tea + " and the files in it readable by the web server&#39;s user.";
  // The readable set first: the user can search it.
  RunResult r = run_program(argv, get("s=1&p=tea"));
  ASSERT_TRUE(contains(r.out, "<b>7</b> hits for <b>tea</b>")) << r.out << r.err;

  const mode_t file_mode = root ? 0600 : 0000;
  for (const auto& e : fs::directory_iterator(tea)) chmod(e.path().c_str(), file_mode);
  r = run_program(argv, get("s=1&p=tea"));
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(error_message(r.out), expected) << r.out;
  for (const auto& e : fs::directory_iterator(tea)) chmod(e.path().c_str(), 0644);

  chmod(tea.c_str(), root ? 0700 : 0000);
  r = run_program(argv, get("s=1&p=tea"));
  EXPECT_EQ(error_message(r.out), expected) << r.out;
  // Among other databases it is left out, and the page says why.
  r = run_program(argv, get("s=1,2&p=river"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(contains(r.out, "<p class=skipped>Not searched: " + expected + "</p>")) << r.out;
  chmod(tea.c_str(), 0755);
}

// The address of the first page of the list, and of each hit's viewer on a page.
std::vector<std::string> viewer_links(const std::string& page) {
  std::vector<std::string> links;
  const std::regex marker("class=marker href=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), marker); it != std::sregex_iterator(); ++it)
    links.push_back(std::regex_replace((*it)[1].str(), std::regex("&amp;"), "&"));
  return links;
}

// The viewer's "Back to the result list" leads to the page its hit was shown on: the
// same databases, order, switches, rows and first hit, so the list comes back as it was.
TEST(SearcherMistakes, TheViewerReturnsToTheListItCameFrom) {
  SearcherSite site;
  fs::create_symlink(std::string(QM_DIST_DIR) + "/marker", site.bin() + "marker");
  const std::vector<std::string> lists = {
      "s=1,2&p=river&o=4&h=1",       // every database, newest first, homophones
      "s=2,1&p=river&a=5&b=6&o=3",   // the second page of five, oldest first
      "s=1&p=tea&t=1&f=1&a=5&b=6",   // titles only, fault tolerant, second page
      "s=1&p=tea",                   // the plain case: the link as before
      "s=1&z=20010101%2C20011231&o=3",  // a date range without keywords
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(list);
    const RunResult page = run_program({site.program()}, get(list));
    ASSERT_EQ(page.exit_code, 0) << page.out;
    const std::vector<std::string> links = viewer_links(page.out);
    ASSERT_FALSE(links.empty()) << page.out;
    for (const std::string& link : links) {
      ASSERT_EQ(link.rfind("/cgi-bin/marker?", 0), 0u) << link;
      const RunResult viewer = run_program({site.bin() + "marker"}, get(link.substr(16)));
      ASSERT_EQ(viewer.exit_code, 0) << viewer.out;
      std::smatch back;
      ASSERT_TRUE(std::regex_search(viewer.out, back, std::regex("<A HREF=\"/cgi-bin/searcher\\?([^\"]*)\">Back to "
                                                                 "the result list</A>")))
          << viewer.out;
      const std::string query = std::regex_replace(back[1].str(), std::regex("&amp;"), "&");
      // The list again, page for page (the second page's template is the paging links').
      const RunResult again = run_program({site.program()}, get(query));
      EXPECT_EQ(again.out, page.out) << query;
    }
  }
  // The plain case keeps its address as it was.
  const RunResult plain = run_program({site.program()}, get("s=1&p=tea"));
  EXPECT_EQ(viewer_links(plain.out)[0].find("&e="), std::string::npos);
}

}  // namespace
}  // namespace qm::test
