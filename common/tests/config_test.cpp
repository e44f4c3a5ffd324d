// Tests of the configuration loader: every VESPRIN and DB-<id> key missing, out of bounds
// and present, the fatal endings of the search engine, the desktop's rules, and the
// database table built for the id set.
#include "common/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/dbid.h"
#include "common/fatal.h"
#include "common/files.h"
#include "common/html.h"
#include "common/ini.h"
#include "common/progress.h"
#include "platform/fatal.h"
#include "testsupport/test_files.h"

namespace fs = std::filesystem;
using qm::DatabaseEntry;
using qm::SearchSettings;

namespace {

// The three keys a search-engine load requires in [VESPRIN]. Cases append to them or replace one,
// and MissingRequiredKeyEndsTheSearchEngine leaves each one out in turn.
const std::string kRequiredKeys =
    "Searcher=http://host/cgi-bin/searcher\n"
    "HomePage=http://host/search/index.htm\n"
    "SystemAdm=admin@host\n";
// The smallest file that passes the required-key check. Tests append more [VESPRIN] keys or
// further sections after it.
const std::string kRequired = "[VESPRIN]\n" + kRequiredKeys;

// Sorts a StringList and joins it with commas, so expectations do not depend on the list's own
// order. For example, a list read as txt, htm, html gives "htm,html,txt", and an empty list gives
// "".
std::string list_text(const qm::StringList& list) {
  std::vector<std::string> v(list.begin(), list.end());
  std::sort(v.begin(), v.end());
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Writes files into a temporary folder and loads them through one Config built over ids_. ids_ is
// declared before config_, so it is constructed before config_ receives it.
class ConfigTest : public ::testing::Test {
 protected:
  // reset runs both before and after each test, so the fatal handler, the program output and the
  // program folder, which are set through free functions and setters, never carry over from one
  // test to the next.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // set_program_dir("") makes the PageSavePath default follow the loaded file's folder.
  // reset(false) empties the id set; with false an inactive database asked for is refused, as
  // TableFollowsTheIdSet shows.
  void reset() {
    config_.free();
    config_.set_program_dir("");
    ids_.reset(false);
    qm::fatal_reset();
    qm::prog_set_output(nullptr);
  }
  // Writes in binary mode so byte-order marks, UTF-16 zero bytes and bare "\n" line ends reach the
  // file exactly as given. A name with a folder needs that folder to exist first, as
  // PageSavePathDefaultsBesideTheFile arranges.
  std::string write(const std::string& text, const std::string& name = "vesprin.ini") {
    std::ofstream(dir_ + name, std::ios::binary) << text;
    return dir_ + name;
  }
  // Loads text as the search engine's entry does (its response takes the loaded content
  // type; a load that fails with a message ends the run through fatal_text) and gives that
  // message (empty when the load did not end the run) and what was written on the
  // program's output.
  std::string load_fatal(const std::string& path, std::string* output = nullptr) {
    // The temporary file takes everything fatal_text writes to the program output, so the header
    // and the message can be checked. Output is set back to nullptr before the file is closed.
    std::FILE* out = std::tmpfile();
    qm::prog_set_output(out);
    std::string message;
    qm::HtmlResponse response;
    try {
      const bool loaded = config_.load(path);
      // The content type is copied after the load whether it succeeded or not, so the header names
      // whatever type the load had read before it stopped.
      response.content_type = config_.settings.ContentType;
      // A failed load with an empty error does not end the run, like the desktop's missing file.
      // Otherwise the catch below expects fatal_text to end the run by throwing FatalError under
      // the profile fatal_reset leaves.
      if (!loaded && !config_.error().empty()) qm::fatal_text(response, config_.error());
    } catch (const qm::FatalError& e) {
      message = e.what();
    }
    qm::prog_set_output(nullptr);
    if (output) {
      std::rewind(out);
      // Output past 4096 bytes is not read. The checks look only at the header at its start and at
      // a single message.
      char buf[4096];
      size_t n = std::fread(buf, 1, sizeof buf, out);
      output->assign(buf, n);
    }
    std::fclose(out);
    return message;
  }
  qm::DatabaseIdSet ids_;
  qm::Config config_{ids_};
  qm::test::TempDir tmp_{"qm_cfg_"};
  std::string dir_ = tmp_.path();
};

}  // namespace

TEST_F(ConfigTest, GlobalSettingsDefaultsBoundsAndRules) {
  using Get = std::function<std::string(const SearchSettings&)>;
  // Each helper turns a pointer to a member into a getter that returns the field as text, so each
  // case names its field once. Numbers go through to_string, and flags become "1" or "0".
  auto num = [](int SearchSettings::*f) -> Get { return [f](const SearchSettings& s) { return std::to_string(s.*f); }; };
  auto flag = [](bool SearchSettings::*f) -> Get { return [f](const SearchSettings& s) { return std::string(s.*f ? "1" : "0"); }; };
  auto text = [](std::string SearchSettings::*f) -> Get { return [f](const SearchSettings& s) { return s.*f; }; };
  // The case's lines come before the required keys, so a case that gives Searcher or HomePage
  // replaces the required value. For example, Searcher=searcher makes Marker "marker".
  struct Case {
    std::string lines;  // VESPRIN lines before the required keys (the first match counts)
    Get get;
    std::string expected;
  };
  const std::string big5_dir = "D:\\\xb3\x5c\\\xa5\x5c";  // D:\許\功: trail bytes 0x5C stay
  // The string is 300 characters, longer than the cut. "/" plus 300 characters is cut to 259, and
  // the slash is then appended, giving 260. TmplError is cut to 259 with no slash added.
  const std::string s259(300, 'x');
  // Out-of-range numbers behave differently per key. MatchRate clamps to 50..100, and "abc" ends
  // at 50. MaxParsingTime=5 falls back to the default 60, while 10 stays. TraverseOpt 5 or -1
  // becomes 0. Marker defaults to Searcher's folder plus "marker". TmplNextQuery copies
  // TmplFirstQuery unless it is given, even when it is given empty.
  const Case cases[] = {
      {"", text(&SearchSettings::CacheDir), ""},
      {"CacheDir=C:\\Cache", text(&SearchSettings::CacheDir), "C:/Cache/"},
      {"CacheDir=/var/cache/qm/", text(&SearchSettings::CacheDir), "/var/cache/qm/"},
      {"CacheDir=" + big5_dir, text(&SearchSettings::CacheDir), "D:/\xb3\x5c/\xa5\x5c/"},
      {"CacheDir=", text(&SearchSettings::CacheDir), ""},  // never the root
      // A folder cut at 259 characters still ends in "/".
      {"CacheDir=/" + s259, [](const SearchSettings& s) { return std::to_string(s.CacheDir.size()) + s.CacheDir.back(); },
       "260/"},
      {"", flag(&SearchSettings::CacheFile), "0"},
      {"CacheFile=1", flag(&SearchSettings::CacheFile), "1"},
      {"CacheFile=yes", flag(&SearchSettings::CacheFile), "0"},
      {"", num(&SearchSettings::MatchRate), "70"},
      {"MatchRate=30", num(&SearchSettings::MatchRate), "50"},
      {"MatchRate=120", num(&SearchSettings::MatchRate), "100"},
      {"MatchRate=85%", num(&SearchSettings::MatchRate), "85"},
      {"MatchRate=abc", num(&SearchSettings::MatchRate), "50"},
      {"MatchRate=99999999999999", num(&SearchSettings::MatchRate), "100"},
      {"", num(&SearchSettings::Precision), "100"},
      {"Precision=-150", num(&SearchSettings::Precision), "-100"},
      {"Precision=150", num(&SearchSettings::Precision), "100"},
      {"Precision=-20", num(&SearchSettings::Precision), "-20"},
      {"", text(&SearchSettings::ActivePage), ""},
      {"ActivePage=http://other/cgi-bin/searcher", text(&SearchSettings::ActivePage),
       "http://other/cgi-bin/searcher"},
      {"ActivePage=" + std::string(1100, 'a'), [](const SearchSettings& s) { return std::to_string(s.ActivePage.size()); }, "1023"},
      {"UseOtherSearcher=x", text(&SearchSettings::UseOtherSearcher), "x"},
      {"", text(&SearchSettings::Searcher), "http://host/cgi-bin/searcher"},
      {"", text(&SearchSettings::Marker), "http://host/cgi-bin/marker"},
      {"", flag(&SearchSettings::MarkerGiven), "0"},
      {"Marker=http://host/view/marker", text(&SearchSettings::Marker), "http://host/view/marker"},
      {"Marker=http://host/view/marker", flag(&SearchSettings::MarkerGiven), "1"},
      {"Marker=", text(&SearchSettings::Marker), "http://host/cgi-bin/marker"},
      {"Searcher=searcher", text(&SearchSettings::Marker), "marker"},
      {"HomePage=index.htm", text(&SearchSettings::HomePageBase), ""},
      {"", text(&SearchSettings::HomePageBase), "http://host/search/"},
      {"", text(&SearchSettings::SystemAdm), "admin@host"},
      {"", text(&SearchSettings::TmplFirstQuery), ""},
      {"", text(&SearchSettings::TmplNextQuery), ""},
      {"TmplFirstQuery=tmpl\\first.htm", text(&SearchSettings::TmplFirstQuery), "tmpl/first.htm"},
      {"TmplFirstQuery=tmpl\\first.htm", text(&SearchSettings::TmplNextQuery), "tmpl/first.htm"},
      {"TmplFirstQuery=a.htm\nTmplNextQuery=", text(&SearchSettings::TmplNextQuery), ""},
      {"TmplNextQuery=next.htm", text(&SearchSettings::TmplNextQuery), "next.htm"},
      {"TmplZeroHit=z\\" + big5_dir, text(&SearchSettings::TmplZeroHit), "z/D:/\xb3\x5c/\xa5\x5c"},
      {"TmplError=C:\\err.htm", text(&SearchSettings::TmplError), "C:/err.htm"},
      {"TmplError=" + s259, [](const SearchSettings& s) { return std::to_string(s.TmplError.size()); }, "259"},
      {"", num(&SearchSettings::ParaPerPage), "15"},
      {"ParaPerPage=500", num(&SearchSettings::ParaPerPage), "500"},
      {"", text(&SearchSettings::MarkBeginText), "<FONT COLOR=#FF0000>"},
      {"", text(&SearchSettings::MarkEndText), "</FONT>"},
      {"MarkBeginText=<B>\nMarkEndText=</B>", [](const SearchSettings& s) { return s.MarkBeginText + s.MarkEndText; }, "<B></B>"},
      {"", text(&SearchSettings::PageSavePath), "/opt/qm/WebPages/"},
      {"PageSavePath=E:\\pages", text(&SearchSettings::PageSavePath), "E:/pages/"},
      {"", num(&SearchSettings::MaxParsingTime), "60"},
      {"MaxParsingTime=5", num(&SearchSettings::MaxParsingTime), "60"},
      {"MaxParsingTime=1000", num(&SearchSettings::MaxParsingTime), "600"},
      {"MaxParsingTime=10", num(&SearchSettings::MaxParsingTime), "10"},
      {"", text(&SearchSettings::ContentType), "text/html"},
      {"ContentType=text/html; charset=big5", text(&SearchSettings::ContentType), "text/html; charset=big5"},
      {"UseProxy=1\nProxyIP=10.0.0.1\nProxyPort=8080",
       [](const SearchSettings& s) { return std::to_string(s.UseProxy) + s.ProxyIP + ":" + std::to_string(s.ProxyPort); },
       "110.0.0.1:8080"},
      {"", [](const SearchSettings& s) { return std::to_string(s.UseProxy) + s.ProxyIP + std::to_string(s.ProxyPort); }, "00"},
      {"", num(&SearchSettings::DirDepth), "10"},
      {"DirDepth=0", num(&SearchSettings::DirDepth), "1"},
      {"", num(&SearchSettings::DownToDepth), "1"},
      {"DownToDepth=-4", num(&SearchSettings::DownToDepth), "1"},
      {"DownToDepth=3", num(&SearchSettings::DownToDepth), "3"},
      {"", num(&SearchSettings::TraverseOpt), "0"},
      {"TraverseOpt=4", num(&SearchSettings::TraverseOpt), "4"},
      {"TraverseOpt=5", num(&SearchSettings::TraverseOpt), "0"},
      {"TraverseOpt=-1", num(&SearchSettings::TraverseOpt), "0"},
      {"ShutdownModem=1\nConnection=0\nDialupEntry=Office",
       [](const SearchSettings& s) { return std::to_string(s.ShutdownModem) + std::to_string(s.Connection) + s.DialupEntry; },
       "10Office"},
  };
  // With a program folder set, the PageSavePath default is "/opt/qm/WebPages/". Without one it
  // lies beside the file, as PageSavePathDefaultsBesideTheFile shows.
  config_.set_program_dir("/opt/qm/");
  for (const Case& c : cases) {
    // The "\n" after the case's lines ends its last line. When lines is empty it leaves a blank
    // line that the load must skip.
    std::string path = write("[VESPRIN]\n" + c.lines + "\n" + kRequiredKeys);
    // Each case frees the previous load and empties the id set. With no id given and no INDEX in
    // the file, the load succeeds with an empty table.
    config_.free();
    ids_.reset(false);
    ASSERT_TRUE(config_.load(path)) << c.lines;
    EXPECT_EQ(c.get(config_.settings), c.expected) << c.lines;
  }
}

// reload replaces the settings instead of merging them. The second file omits ContentType, so it
// returns to the default text/html, and its CacheFile=1 turns the cache on.
TEST_F(ConfigTest, ContentTypeAndCacheFlagFollowTheFileLoaded) {
  ASSERT_TRUE(config_.load(write(kRequired + "ContentType=text/plain\n")));
  EXPECT_EQ(config_.settings.ContentType, "text/plain");
  EXPECT_TRUE(config_.cache_enabled() == false);
  ASSERT_TRUE(config_.reload(write(kRequired + "CacheFile=1\n")));
  EXPECT_TRUE(config_.cache_enabled());
  EXPECT_EQ(config_.settings.ContentType, "text/html");
}

// The header of a load that ends the run names the file's content type once the settings
// are read, and text/html when the load ends before them (never an empty type).
TEST_F(ConfigTest, FailedLoadsHeaderNamesTheContentTypeReadSoFar) {
  struct Case {
    std::string text;  // "" for a missing file
    std::string header;
  } cases[] = {
      {"", "Content-Type: text/html\r\n\r\n"},
      {"[VESPRIN]\nContentType=text/plain\nHomePage=h\nSystemAdm=a\n", "Content-Type: text/html\r\n\r\n"},
      {kRequired + "ContentType=text/plain\n[INDEX]\n1=1\n", "Content-Type: text/plain\r\n\r\n"},
      {kRequired + "ContentType=\n[INDEX]\n1=1\n", "Content-Type: \r\n\r\n"},  // empty as given
  };
  // The missing file fails before [VESPRIN] is read, and the second file lacks Searcher, so both
  // fall back to text/html. The third fails later, at the missing [DB-1], so its own text/plain is
  // used. The fourth keeps its empty type.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    config_.free();
    ids_.reset(false);
    // Database 1 is asked for, and no case has [DB-1], so a file whose [VESPRIN] is complete still
    // fails after the settings have been read.
    ids_.add(1, true);
    std::string output;
    EXPECT_NE(load_fatal(c.text.empty() ? dir_ + "none.ini" : write(c.text), &output), "");
    // rfind from position 0 matches only at the start, so this checks that the output begins with
    // the header.
    EXPECT_EQ(output.rfind(c.header, 0), 0u) << output;
  }
}

TEST_F(ConfigTest, PageSavePathDefaultsBesideTheFile) {
  // A load that ends the run must not leave its folder behind for the next load.
  fs::create_directories(dir_ + "a");
  fs::create_directories(dir_ + "b");
  // This [VESPRIN] lacks Searcher and SystemAdm, so the load ends at the first missing key before
  // any settings are kept.
  EXPECT_NE(load_fatal(write("[VESPRIN]\nHomePage=h\n", "a/vesprin.ini")), "");
  config_.free();
  ids_.reset(false);
  ASSERT_TRUE(config_.load(write(kRequired, "b/vesprin.ini")));
  // No program folder is set after reset, so the default is WebPages/ in the folder of the file
  // just loaded, b/ and not a/.
  EXPECT_EQ(config_.settings.PageSavePath, dir_ + "b/WebPages/");
}

// The message names the file, the section and the key missing, and a misspelt key that
// stands in its place.
TEST_F(ConfigTest, MissingRequiredKeyEndsTheSearchEngine) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The prefix shared by every message. Each message then names the missing key and ends in
  // "\r\n".
  const std::string file = "Fail to read INI file " + dir_ + "vesprin.ini: [VESPRIN], ";
  const Case cases[] = {
      {"[VESPRIN]\nHomePage=h\nSystemAdm=a\n", file + "Searcher is missing\r\n"},
      {"[VESPRIN]\nSearcher=s\nSystemAdm=a\n", file + "HomePage is missing\r\n"},
      {"[VESPRIN]\nSearcher=s\nHomePage=h\n", file + "SystemAdm is missing\r\n"},
      {"[OTHER]\nSearcher=s\n", file + "Searcher is missing\r\n"},
      {"[VESPRIN]\nSeacher=s\nHomePage=h\nSystemAdm=a\n",
       file + "Searcher is missing (Seacher= is not a key the system reads: did you mean Searcher?)\r\n"},
  };
  // The [OTHER] case has no [VESPRIN] at all and is reported like a missing Searcher. The Seacher
  // case adds the near key as a hint. The written output must hold the message followed by one
  // more newline.
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(load_fatal(write(c.text), &output), c.message);
    EXPECT_NE(output.find(c.message + "\n"), std::string::npos) << output;
  }
  // An empty value is present: nothing ends.
  EXPECT_EQ(load_fatal(write("[VESPRIN]\nSearcher=s\nHomePage=\nSystemAdm=a\n")), "");
}

// Keys nothing reads are reported with the known key nearest to them; a section without a
// folder says which key it lacks, and which misspelt key stands in its place.
TEST_F(ConfigTest, UnknownKeysAndIncompleteSections) {
  // The load succeeds despite an unknown key in [VESPRIN], a misspelt HtmlDir in [DB-1], a
  // lowercase workdir in [DB-2] and a missing WorkDir in [DB-3]. These become warnings and section
  // problems, not errors.
  ASSERT_TRUE(config_.load(write(kRequired + "Precisoin=80\nColour=red\n[INDEX]\n1=1\n2=1\n3=1\n"
                                 "[DB-1]\nHtmlDri=/docs/\nWorkDir=/work/\nDescription=One\n"
                                 "[DB-2]\nHtmlDir=/docs/\nworkdir=/w2/\n"
                                 "[DB-3]\nHtmlDir=/docs/\n[DB-4]\nWhatever=1\n")));
  const std::string file = dir_ + "vesprin.ini";
  // The warnings are expected in the order their keys stand in the file, [VESPRIN] first. A key
  // with no near known key says that nothing reads it.
  const std::vector<std::string> expected = {
      "Unknown key Precisoin in [VESPRIN] of " + file + ": did you mean Precision?",
      "Unknown key Colour in [VESPRIN] of " + file + ": no part of the system reads it",
      "Unknown key HtmlDri in [DB-1] of " + file + ": did you mean HtmlDir?",
  };
  EXPECT_EQ(config_.unknown_key_warnings(), expected);  // [DB-4] is not loaded
  // section_problem takes a database id. [DB-1] has its WorkDir, but its HtmlDir is misspelt, so
  // it lacks HtmlDir and the hint names the misspelling.
  EXPECT_EQ(config_.section_problem(1), "[DB-1] of " + file +
                                            " lacks HtmlDir (HtmlDri= is not a key the system reads: "
                                            "did you mean HtmlDir?)");
  EXPECT_EQ(config_.section_problem(2), "");  // keys are case-blind
  EXPECT_EQ(config_.section_problem(3), "[DB-3] of " + file + " lacks WorkDir");

  struct Near {
    const char* key;
    bool database;
    const char* nearest;
  };
  // The flag picks the key set: database keys when true, [VESPRIN] keys when false. Searcher is
  // therefore no hint among database keys. htmldir gives "" because a case-blind match is the key
  // itself, and short or distant names such as Ab, X and Mial find nothing.
  const Near cases[] = {
      {"HtmlDri", true, "HtmlDir"},  {"htmldir", true, ""},        {"WrokDir", true, "WorkDir"},
      {"Descripton", true, "Description"}, {"X", true, ""},        {"Zebra", true, ""},
      {"Searcher", true, ""},        {"Seacher", false, "Searcher"}, {"HomePag", false, "HomePage"},
      {"Mail", true, ""},            {"Mial", true, ""},            {"Ab", false, ""},
  };
  for (const Near& c : cases)
    EXPECT_EQ(qm::config_nearest_key(c.key, c.database), c.nearest) << c.key;
}

TEST_F(ConfigTest, MissingFileEndsTheSearchEngine) {
  const std::string path = dir_ + "none.ini";
  // Each with why, and what to do.
  EXPECT_EQ(load_fatal(path), "Fail to open INI file! " + path +
                                  ": there is no such file. Write it as step 3 of the README shows (\"Searching your "
                                  "own documents\")");
  // An empty file is refused like a missing one, with the same prefix and its own reason and
  // advice.
  EXPECT_EQ(load_fatal(write("", "empty.ini")), "Fail to open INI file! " + dir_ +
                                                    "empty.ini: it is empty. Write its settings as step 3 of the "
                                                    "README shows");
}

// The load itself returns in every program; the CGI program's entry then exits with 255.
TEST_F(ConfigTest, CgiProfileExitsOnAMissingKey) {
  // The file lacks Searcher and SystemAdm, so the load fails with a message.
  const std::string path = write("[VESPRIN]\nHomePage=h\n");
  // EXPECT_EXIT runs the block in a child process, so the Cgi profile set there does not reach
  // later tests. exit(0) is reached only if fatal_text returns, which fails the expected code 255.
  EXPECT_EXIT(
      {
        qm::fatal_set_profile(qm::FatalProfile::Cgi);
        qm::HtmlResponse response;
        if (!config_.load(path)) qm::fatal_text(response, config_.error());
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");
}

// Rules the cases below fix: MaxDisplayRows is kept within 1..6. TraverseAll=no keeps the default
// 1. UrlIgnoreCase sets UrlKeepCase to its opposite. An http or https HtmlDir gets its scheme
// lowercased and no slashes changed or added. A local folder gets "/" for "\" and a trailing
// slash.
TEST_F(ConfigTest, DatabaseEntryDefaultsBoundsAndRules) {
  using Get = std::function<std::string(const DatabaseEntry&)>;
  auto num = [](int DatabaseEntry::*f) -> Get { return [f](const DatabaseEntry& e) { return std::to_string(e.*f); }; };
  auto text = [](std::string DatabaseEntry::*f) -> Get { return [f](const DatabaseEntry& e) { return e.*f; }; };
  // A list field is compared as sorted text. "*.htm; *.txt" loses its "*." prefixes and splits at
  // spaces and semicolons, an empty value keeps the default htm,html,txt, and a lone "*." stays.
  auto list = [](qm::StringList DatabaseEntry::*f) -> Get { return [f](const DatabaseEntry& e) { return list_text(e.*f); }; };
  struct Case {
    std::string lines;  // section DB-1
    Get get;
    std::string expected;
  };
  const Case cases[] = {
      {"", num(&DatabaseEntry::TitleParagraph), "1"},
      {"TitleParagraph=3", num(&DatabaseEntry::TitleParagraph), "3"},
      {"", num(&DatabaseEntry::MaxDisplayRows), "6"},
      {"MaxDisplayRows=0", num(&DatabaseEntry::MaxDisplayRows), "1"},
      {"MaxDisplayRows=9", num(&DatabaseEntry::MaxDisplayRows), "6"},
      {"MaxDisplayRows=4", num(&DatabaseEntry::MaxDisplayRows), "4"},
      {"", num(&DatabaseEntry::TraverseAll), "1"},
      {"TraverseAll=no", num(&DatabaseEntry::TraverseAll), "1"},
      {"TraverseAll=0", num(&DatabaseEntry::TraverseAll), "0"},
      {"", num(&DatabaseEntry::CgiEnabled), "1"},
      {"CgiEnabled=0", num(&DatabaseEntry::CgiEnabled), "0"},
      {"", num(&DatabaseEntry::UrlKeepCase), "1"},
      {"UrlIgnoreCase=1", num(&DatabaseEntry::UrlKeepCase), "0"},
      {"UrlIgnoreCase=0", num(&DatabaseEntry::UrlKeepCase), "1"},
      {"", num(&DatabaseEntry::SaveFile), "0"},
      {"SaveFile=1", num(&DatabaseEntry::SaveFile), "1"},
      {"TitleOnly=1", num(&DatabaseEntry::TitleOnly), "1"},
      {"", num(&DatabaseEntry::TitleOnly), "0"},
      {"IndexType=2", num(&DatabaseEntry::IndexType), "2"},
      {"", num(&DatabaseEntry::IndexType), "0"},
      {"", text(&DatabaseEntry::HtmlDir), ""},
      {"HtmlDir=D:\\docs", text(&DatabaseEntry::HtmlDir), "D:/docs/"},
      {"HtmlDir=D:\\\xb3\x5c", text(&DatabaseEntry::HtmlDir), "D:/\xb3\x5c/"},  // D:\許
      {"HtmlDir=HTTP://www.example.com/a\\b", text(&DatabaseEntry::HtmlDir), "http://www.example.com/a\\b"},
      {"HtmlDir=Https://x/", text(&DatabaseEntry::HtmlDir), "https://x/"},
      {"WorkDir=D:\\idx\\db1\\", text(&DatabaseEntry::WorkDir), "D:/idx/db1/"},
      {"WorkDir=", text(&DatabaseEntry::WorkDir), ""},
      {"HomeUrl=http://h/\nDescription=\xb8\xea\xae\xc6\xae\x77",
       [](const DatabaseEntry& e) { return e.HomeUrl + "|" + e.Description; }, "http://h/|\xb8\xea\xae\xc6\xae\x77"},
      {"", text(&DatabaseEntry::DefaultHTML), "index.htm"},
      {"DefaultHTML=default.asp", text(&DatabaseEntry::DefaultHTML), "default.asp"},
      {"", text(&DatabaseEntry::HomePageURL), "http://host/search/index.htm"},
      {"HomePageURL=http://db/", text(&DatabaseEntry::HomePageURL), "http://db/"},
      {"CodeConvert=gb\nNotesDomino=n\nTitleTag=H1",
       [](const DatabaseEntry& e) { return e.CodeConvert + e.NotesDomino + e.TitleTag; }, "gbnH1"},
      {"DataInputPort=/opt/qm/libpostbridge.so;mbox;/idx/",
       text(&DatabaseEntry::DataInputPort), "/opt/qm/libpostbridge.so;mbox;/idx/"},
      {"", text(&DatabaseEntry::ODBC_DSN), ""},
      {"DB_Kind=ODBC\nODBC_DSN=dsn\nDB_User=u\nDB_Passwd=p\nDB_Table=t\nTable_Key=k\nTable_Doc=d\nKey_Data_Type=int\nASP=http://a/q.asp",
       [](const DatabaseEntry& e) {
         // The nine values are all distinct, so a value read into the wrong member changes the
         // joined string.
         return e.DB_Kind + e.ODBC_DSN + e.DB_User + e.DB_Passwd + e.DB_Table + e.Table_Key + e.Table_Doc +
                e.Key_Data_Type + e.ASP;
       },
       "ODBCdsnuptkdinthttp://a/q.asp"},
      {"", list(&DatabaseEntry::MetaTag), ""},
      {"MetaTag=author, keywords", list(&DatabaseEntry::MetaTag), "author,keywords"},
      {"", list(&DatabaseEntry::LocalFileType), "htm,html,txt"},
      {"LocalFileType=", list(&DatabaseEntry::LocalFileType), "htm,html,txt"},
      {"LocalFileType=*.htm; *.txt", list(&DatabaseEntry::LocalFileType), "htm,txt"},
      {"LocalFileType=*.,doc,,;pdf", list(&DatabaseEntry::LocalFileType), "*.,doc,pdf"},
      {"", list(&DatabaseEntry::RemoteFileType), "htm,html,txt"},
      {"RemoteFileType=txt,asp,cgi", list(&DatabaseEntry::RemoteFileType), "asp,cgi,txt"},
  };
  for (const Case& c : cases) {
    // Each case's file lists only database 1 and gives [DB-1] the case's lines, so the table holds
    // exactly one entry.
    std::string path = write(kRequired + "[INDEX]\n1=1\n[DB-1]\n" + c.lines + "\n");
    config_.free();
    ids_.reset(false);
    ASSERT_TRUE(config_.load(path)) << c.lines;
    ASSERT_EQ(config_.table.entries.size(), 1u);
    EXPECT_EQ(config_.table.entries[0].Id, 1);
    EXPECT_EQ(c.get(config_.table.entries[0]), c.expected) << c.lines;
  }
}

TEST_F(ConfigTest, TableFollowsTheIdSet) {
  const std::string path = write(kRequired +
                                 "[INDEX]\n3=1\n5=0\n9=1\n"
                                 "[DB-3]\nDescription=three\n[DB-5]\nDescription=five\n[DB-9]\nDescription=nine\n"
                                 "[StopPath-9]\n1=/a/\n2=/b/\n4=/d/\n[Alias-9]\n1=nine\n"
                                 "[StopPath-3]\n2=/x/\n");
  // All: the active databases of INDEX.
  ASSERT_TRUE(config_.load(path));
  // With an empty id set, the table takes the active databases of INDEX in order: slot 0 is 3 and
  // slot 1 is 9, and inactive 5 has no slot. slot_of maps an id back to its slot.
  const qm::DatabaseTable& t = config_.table;
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_EQ(t.entries[0].Description, "three");
  EXPECT_EQ(t.entries[1].Description, "nine");
  EXPECT_EQ(t.slot_of(9), 1);
  ASSERT_EQ(t.StopPathLists.size(), 2u);
  EXPECT_TRUE(t.StopPathLists[0].empty());  // the list ends at its first missing number
  // [StopPath-9] numbers 1, 2 and 4, so only /a/ and /b/ are kept.
  EXPECT_EQ(std::vector<std::string>(t.StopPathLists[1].begin(), t.StopPathLists[1].end()),
            (std::vector<std::string>{"/a/", "/b/"}));
  EXPECT_EQ(std::vector<std::string>(t.AliasLists[1].begin(), t.AliasLists[1].end()),
            (std::vector<std::string>{"nine"}));

  // A requested set: 3 and 7, 7 missing from INDEX.
  config_.free();
  ids_.reset(false);
  ids_.add(0, true);
  ids_.add(7, true);
  ids_.add(3, true);
  // The load fails because 7 is not in INDEX, yet the entries already read stay in the table.
  EXPECT_FALSE(config_.load(path));
  EXPECT_EQ(config_.table.entries[0].Description, "three");  // slot 0 was read
  // The slot for 7 exists but keeps an empty entry.
  EXPECT_EQ(config_.table.entries[1].Description, "");

  // An inactive database requested: refused unless inactive ones are included.
  config_.free();
  ids_.reset(false);
  ids_.add(5, true);
  // 5 is 5=0 in INDEX, and reset(false) leaves inactive databases out, so asking for it fails.
  // reset(true) below lets the same request load.
  EXPECT_FALSE(config_.load(path));
  config_.free();
  ids_.reset(true);
  ids_.add(5, true);
  ASSERT_TRUE(config_.load(path));
  EXPECT_EQ(config_.table.entries[0].Description, "five");

  // Reloading takes all of INDEX again, inactive ones included now.
  ASSERT_TRUE(config_.reload(path));
  EXPECT_EQ(ids_.ids(), (std::vector<uint16_t>{3, 5, 9}));
  // One entry for each of the three ids, inactive 5 included.
  EXPECT_EQ(config_.table.entries.size(), 3u);

  config_.free();
  // free empties the entries and their per-slot lists alike.
  EXPECT_TRUE(config_.table.entries.empty());
  EXPECT_TRUE(config_.table.StopPathLists.empty());
  EXPECT_EQ(ids_.count(), 3u);  // the set itself stays
}

// A database listed in INDEX without its section (a misspelt [DB-n]) ends the search
// engine's load with a message naming the section and the file; the desktop reads on.
TEST_F(ConfigTest, ListedDatabaseWithoutItsSectionIsNamed) {
  // INDEX lists 1 and 2, but database 2's section is misspelt as [DB2].
  const std::string path = write(kRequired + "[INDEX]\n1=1\n2=1\n[DB-1]\nWorkDir=/w\n[DB2]\nWorkDir=/v\n");
  ids_.reset(false);
  ids_.add(2, true);
  EXPECT_EQ(load_fatal(path), "No section [DB-2] in " + path +
                                  " (found [DB2]: did you mean [DB-2]?): database 2 is listed in [INDEX] but not "
                                  "described.");
  config_.free();
  ids_.reset(false);
  ids_.add(1, true);
  // Only the databases asked for must be described, so asking for 1 alone loads even though [DB-2]
  // is missing.
  EXPECT_TRUE(config_.load(path));
  // The desktop config gets its own id set, because a Config takes its set when it is constructed.
  qm::DatabaseIdSet ids;
  ids.add(2, true);
  qm::Config desktop(ids, qm::CommonProfile::Desktop);
  EXPECT_TRUE(desktop.load(path));
}

// A file saved by a modern editor: a byte-order mark is skipped, and a Description
// typed in UTF-8 is shown in Big5; paths stay the bytes the file system holds.
TEST_F(ConfigTest, Utf8FileWithByteOrderMarkIsRead) {
  // 我的筆記 in UTF-8; in Big5 A7DA AABA B5A7 B04F.
  const std::string notes_utf8 = "\xE6\x88\x91\xE7\x9A\x84\xE7\xAD\x86\xE8\xA8\x98";
  const std::string notes_big5 = "\xA7\xDA\xAA\xBA\xB5\xA7\xB0\x4F";
  struct Case {
    std::string bom, description, description_shown;
  };
  // A byte-order mark is skipped. A UTF-8 Description reaches Big5 with or without the mark, and
  // Big5 bytes stay as they are.
  const Case cases[] = {
      {"\xEF\xBB\xBF", "My notes", "My notes"},
      {"\xEF\xBB\xBF", notes_utf8, notes_big5},
      {"", notes_utf8, notes_big5},
      {"", notes_big5, notes_big5},  // a Big5 file as it always was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    config_.free();
    ids_.reset(false);
    ids_.add(1, true);
    const std::string path = write(c.bom + kRequired + "[INDEX]\n1=1\n[DB-1]\nHtmlDir=/home/u/" + notes_utf8 +
                                   "\nDescription=" + c.description + "\n");
    EXPECT_EQ(load_fatal(path), "");
    ASSERT_EQ(config_.table.entries.size(), 1u);
    EXPECT_EQ(config_.settings.Searcher, "http://host/cgi-bin/searcher");  // [VESPRIN] read
    EXPECT_EQ(config_.table.entries[0].Description, c.description_shown);
    EXPECT_EQ(config_.table.entries[0].HtmlDir, "/home/u/" + notes_utf8 + "/");
  }
}

TEST_F(ConfigTest, ReadDatabaseFromATree) {
  qm::IniTree tree;
  tree.parse("[INDEX]\n4=1\n[DB-4]\nWorkDir=C:\\w\n");
  // read_database fills the given slot from the given database's section in an already parsed
  // tree.
  ASSERT_TRUE(config_.read_database(tree, 0, 4));
  EXPECT_EQ(config_.table.entries[0].WorkDir, "C:/w/");
  // [DB-5] is absent, so the call fails, but slot 1 still exists afterwards and carries Id 5.
  EXPECT_FALSE(config_.read_database(tree, 1, 5));
  EXPECT_EQ(config_.table.entries[1].Id, 5);
}

// The desktop reads TextExtName and leaves out MatchRate, TitleTag and LocalFileType. Its
// DefaultHTML default is index.html rather than index.htm, and it takes the number before ";" of
// DataInputPort as DataInputPortValue.
TEST_F(ConfigTest, DesktopRules) {
  qm::DatabaseIdSet ids;
  qm::Config desktop(ids, qm::CommonProfile::Desktop);
  desktop.set_program_dir("/opt/qm/");
  // No file: 0, and the run goes on.
  EXPECT_FALSE(desktop.load(dir_ + "none.ini"));
  EXPECT_EQ(desktop.error(), "");

  const std::string path = write(
      "[VESPRIN]\nTextExtName=log, ini,,me\nMatchRate=10\n"
      "[INDEX]\n1=1\n2=0\n"
      "[DB-1]\nDataInputPort=12;x\nTitleTag=H1\nLocalFileType=doc\nHtmlDir=D:\\mail\n"
      "[DB-2]\nDefaultHTML=home.htm\n");
  // reset(true) admits inactive databases, so database 2, which is 2=0 in INDEX, gets a slot.
  ids.reset(true);
  ids.add(1, true);
  ids.add(2, false);
  ids.add(3, true);  // no INDEX entry: an empty slot, loading goes on
  ASSERT_TRUE(desktop.load(path));
  const SearchSettings& s = desktop.settings;
  // "log, ini,,me" splits at commas and spaces and drops the empty parts, leaving three names.
  EXPECT_EQ(list_text(s.TextExtName), "ini,log,me");
  EXPECT_EQ(s.PageSavePath, "/opt/qm/WebPages/");
  EXPECT_EQ(s.MatchRate, 0);  // not read by the desktop
  const auto& e = desktop.table.entries;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].DataInputPortValue, 12);
  EXPECT_EQ(e[0].TitleTag, "");
  EXPECT_TRUE(e[0].LocalFileType.empty());
  EXPECT_EQ(e[0].DefaultHTML, "index.html");
  EXPECT_EQ(e[0].HtmlDir, "D:/mail/");
  EXPECT_EQ(e[1].DefaultHTML, "home.htm");
  EXPECT_EQ(e[2].Id, 3);
  EXPECT_EQ(e[2].Description, "");

  // Missing required search-engine keys do not matter to the desktop.
  EXPECT_TRUE(desktop.reload(write("[VESPRIN]\nPageSavePath=" + std::string(1100, 'p') + "\n")));
  EXPECT_EQ(desktop.settings.PageSavePath.size(), 1024u);  // 1023 and the slash
}

// The desktop's configuration and the search engine's, made in one process over one file
// and loaded in turn: each follows its own rules whatever the other did before it.
TEST_F(ConfigTest, DesktopAndSearchEngineSideBySide) {
  const std::string path = write(kRequired +
                                 "MatchRate=80\nTextExtName=log\n"
                                 "[INDEX]\n1=1\n2=1\n"
                                 "[DB-1]\nHtmlDir=https://host/docs\nTitleTag=H1\nLocalFileType=doc\n");
  qm::DatabaseIdSet engine_ids, desktop_ids;
  qm::Config engine(engine_ids);
  qm::Config desktop(desktop_ids, qm::CommonProfile::Desktop);
  EXPECT_EQ(engine.profile(), qm::CommonProfile::SearchEngine);
  EXPECT_EQ(desktop.profile(), qm::CommonProfile::Desktop);
  // Two rounds, so in the second each config loads after the other has already loaded and failed,
  // showing that neither depends on the other's earlier state.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Database 1 only: both load it, each by its own rules.
    engine_ids.reset(false);
    engine_ids.add(1, true);
    desktop_ids.reset(false);
    desktop_ids.add(1, true);
    ASSERT_TRUE(desktop.load(path));
    ASSERT_TRUE(engine.load(path));
    const DatabaseEntry& e = engine.table.entries.at(0);
    const DatabaseEntry& d = desktop.table.entries.at(0);
    EXPECT_EQ(e.HtmlDir, "https://host/docs");   // an address, kept as given
    EXPECT_EQ(d.HtmlDir, "https://host/docs/");  // the desktop knows only "http:/"
    EXPECT_EQ(e.TitleTag, "H1");
    EXPECT_EQ(d.TitleTag, "");
    EXPECT_EQ(e.DefaultHTML, "index.htm");
    EXPECT_EQ(d.DefaultHTML, "index.html");
    EXPECT_EQ(list_text(e.LocalFileType), "doc");
    EXPECT_TRUE(d.LocalFileType.empty());
    EXPECT_EQ(engine.settings.MatchRate, 80);
    EXPECT_EQ(desktop.settings.MatchRate, 0);
    EXPECT_EQ(engine.settings.Searcher, "http://host/cgi-bin/searcher");
    EXPECT_EQ(desktop.settings.Searcher, "");
    EXPECT_TRUE(engine.settings.TextExtName.empty());
    EXPECT_EQ(list_text(desktop.settings.TextExtName), "log");

    // Database 2 is listed but has no section: the search engine stops, the desktop
    // reads on.
    engine_ids.add(2, true);
    desktop_ids.add(2, true);
    EXPECT_FALSE(engine.load(path));
    EXPECT_EQ(engine.error(),
              "No section [DB-2] in " + path + ": database 2 is listed in [INDEX] but not described.");
    EXPECT_TRUE(desktop.load(path));
    EXPECT_EQ(desktop.error(), "");

    // No file: the search engine's message, the desktop's silence.
    EXPECT_FALSE(desktop.load(dir_ + "none.ini"));
    EXPECT_FALSE(engine.load(dir_ + "none.ini"));
    EXPECT_EQ(engine.error().rfind("Fail to open INI file! " + dir_ + "none.ini: there is no such file.", 0), 0u);
    EXPECT_EQ(desktop.error(), "");
  }
}

TEST(ConfigHelpers, ListsAndKinds) {
  struct Case {
    const char* list;
    const char* name;
    int expected;
  };
  const Case cases[] = {
      {"htm,html,txt", "a.HTM", 1},      {"htm,html,txt", "a.doc", 0},
      {"htm,html,txt", "README", 0},     {"*.,txt", "README", 1},
      {"*.htm;*.txt", "x.txt", 1},       {"*.htm;*.txt", "x.tar.htm", 1},
      {"", "a.htm", 0},                  {"a b;c", "x.b", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qm::db_has_extension(qm::string_split_list(c.list), c.name), c.expected) << c.list << " " << c.name;
  EXPECT_TRUE(qm::string_split_list(" ,; ").empty());
  // Only the first 1,024 bytes are split.
  std::string long_list(1020, ',');
  long_list += "abcdefgh";
  EXPECT_EQ(list_text(qm::string_split_list(long_list)), "abcd");
  // db_is_odbc is expected to accept "odbc" in lower case and "OtherDB", and to refuse an empty
  // kind and "ODBC2".
  EXPECT_EQ(qm::db_is_odbc("odbc"), 1);
  EXPECT_EQ(qm::db_is_odbc("OtherDB"), 1);
  EXPECT_EQ(qm::db_is_odbc(""), 0);
  EXPECT_EQ(qm::db_is_odbc("ODBC2"), 0);
}

// The cache folder keeps apart from every database's document and index folders, and
// each database has an index folder of its own: folders are compared with their links
// resolved, "/" repeated or left off, and parts that do not exist yet as written.
TEST(ConfigFolders, CacheAndIndexFoldersKeepApart) {
  qm::test::TempDir tmp("qm-folders-");
  const std::string root = tmp.path();
  // real/docs exists and link points at real, so some cases compare folders through the link.
  fs::create_directories(root + "real/docs");
  fs::create_symlink(root + "real", root + "link");
  struct Case {
    std::string cache;
    std::vector<std::pair<std::string, std::string>> dbs;  // HtmlDir, WorkDir
    std::string found;                                     // what the message begins with
  };
  // An index inside its own documents is allowed, and so is a WorkDir inside another's WorkDir. A
  // cache that contains, equals or lies inside a document or index folder is refused, even when
  // the path does not exist yet. An http HtmlDir is not compared as a folder, but its WorkDir
  // still is.
  const std::vector<Case> cases = {
      {root + "cache/", {{root + "docs/", root + "db/"}}, ""},
      {"", {{root + "docs/", root + "docs/"}}, ""},  // an index inside its documents is allowed
      {root, {{root + "docs/", root + "db/"}}, "CacheDir " + root + " and the HtmlDir of [DB-1]"},
      {root + "db/", {{root + "docs/", root + "db/"}}, "CacheDir " + root + "db/ and the WorkDir of [DB-1]"},
      {root + "db//", {{root + "docs/", root + "db"}}, "CacheDir " + root + "db// and the WorkDir of [DB-1]"},
      {root + "docs/new/cache/", {{root + "docs/", root + "db/"}}, "CacheDir " + root + "docs/new/cache/ and the HtmlDir"},
      {root + "link/docs/", {{root + "real/", root + "db/"}}, "CacheDir " + root + "link/docs/ and the HtmlDir"},
      {root + "cache/", {{"http://example.com/", root + "cache/1/"}}, "CacheDir " + root + "cache/ and the WorkDir"},
      {root + "cache/", {{root + "a/", root + "db-a/"}, {root + "cache/2/", root + "db-b/"}},
       "CacheDir " + root + "cache/ and the HtmlDir of [DB-2]"},
      {"", {{root + "a/", root + "db/"}, {root + "b/", root + "link/../db/"}},  // real/.. is root
       "[DB-1] and [DB-2] have the same WorkDir"},
      {"", {{root + "a/", root + "real/x/"}, {root + "b/", root + "link/x/"}},
       "[DB-1] and [DB-2] have the same WorkDir"},
      {"", {{root + "a/", root + "db/"}, {root + "b/", root + "db/sub/"}}, ""},
  };
  for (const Case& c : cases) {
    SearchSettings settings;
    settings.CacheDir = c.cache;
    qm::DatabaseTable table;
    for (size_t i = 0; i < c.dbs.size(); ++i) {
      DatabaseEntry e;
      e.Id = uint16_t(i + 1);
      e.HtmlDir = c.dbs[i].first;
      e.WorkDir = c.dbs[i].second;
      table.entries.push_back(e);
    }
    const std::string message = qm::config_folder_overlap(settings, table, true);
    SCOPED_TRACE(c.cache);
    if (c.found.empty()) {
      EXPECT_EQ(message, "");
    } else {
      // Only the start of the message is checked, up to the part that names the two folders.
      EXPECT_EQ(message.rfind(c.found, 0), 0u) << message;
    }
  }
}
