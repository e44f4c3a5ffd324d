// Tests of the options dialog's settings without Qt: the composed MarkBeginText, the
// re-application of a highlight to stored brief views (inside the mark tags only, lengths
// kept), the extension rules, the labels and page size read back, and the keys written by
// the four save steps, read back with Python's configparser.
#include "desktop/options_settings.h"

#include <gtest/gtest.h>

#include "testsupport/test_files.h"

namespace qm {
namespace {

// HighlightChoice is read as foreground index, background index and size index. The size index
// becomes SIZE = 5 − index: 0 gives 5, 2 gives 3, 4 gives 1, and 5 writes no SIZE. Attributes
// appear in the order SIZE, COLOR, STYLE, and each is left out when unset.
TEST(MarkBeginText, ComposedFromSizeAndColours) {
  struct Case {
    HighlightChoice choice;
    const char* text;
  } cases[] = {
      {{9, 15, 0}, "<FONT SIZE=5 COLOR=#ff0000 STYLE=BACKGROUND:#ffffff>"},
      {{-1, -1, 5}, "<FONT>"},
      {{12, -1, 5}, "<FONT COLOR=#0000ff>"},
      {{-1, 0, 2}, "<FONT SIZE=3 STYLE=BACKGROUND:#000000>"},
      {{1, 4, 4}, "<FONT SIZE=1 COLOR=#800000 STYLE=BACKGROUND:#000080>"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkBeginText(c.choice), c.text);
  // Grid indices give six lower-case hex digits (12 gives 0000ff, 8 gives c0c0c0). Both -1 and 16
  // give an empty text.
  EXPECT_EQ(KeyColorText(12), "0000ff");
  EXPECT_EQ(KeyColorText(8), "c0c0c0");
  EXPECT_EQ(KeyColorText(-1), "");
  EXPECT_EQ(KeyColorText(16), "");
  // HighlightMarksOf holds the SIZE value itself rather than the index: index 1 becomes 4, and
  // index 5 becomes -1 for none.
  const HighlightMarks off = HighlightMarksOf({-1, -1, 5});
  EXPECT_EQ(off, (HighlightMarks{-1, "", ""}));
  EXPECT_EQ(HighlightMarksOf({9, 15, 1}), (HighlightMarks{4, "ff0000", "ffffff"}));
}

// Every "<FONT" mark tag is rewritten in place while its length is kept. In "all off", " SIZE=5"
// and " COLOR=#ff0000 " turn into 7 and 15 spaces, STYLE= stays and its 18-character value is
// blanked. Text outside a tag is never touched, even when it looks like an attribute, and "<FONTX"
// and lower-case "<font" are skipped.
TEST(ReapplyHighlight, ChangesOnlyTheMarkTags) {
  const std::string mark = "<FONT SIZE=5 COLOR=#ff0000 STYLE=BACKGROUND:#ffffff>";
  struct Case {
    const char* name;
    std::string view;
    HighlightMarks marks;
    std::string expected;
  } cases[] = {
      {"new values", "a " + mark + "tea</FONT> b", {3, "0000ff", "00ff00"},
       "a <FONT SIZE=3 COLOR=#0000ff STYLE=BACKGROUND:#00ff00>tea</FONT> b"},
      {"all off", mark + "x</FONT>", {-1, "", ""},
       "<FONT" + std::string(7, ' ') + std::string(15, ' ') + "STYLE=" + std::string(18, ' ') +
           ">x</FONT>"},
      {"document text untouched", "SIZE=7 COLOR=#123456 " + mark + "x</FONT> BACKGROUND:#abcdef",
       {2, "800000", "000000"},
       "SIZE=7 COLOR=#123456 <FONT SIZE=2 COLOR=#800000 STYLE=BACKGROUND:#000000>x</FONT> "
       "BACKGROUND:#abcdef"},
      {"every mark of a long view",
       std::string(1500, 'z') + mark + "a</FONT>" + std::string(800, 'y') + mark + "b</FONT>",
       {1, "ffff00", "000080"},
       std::string(1500, 'z') + "<FONT SIZE=1 COLOR=#ffff00 STYLE=BACKGROUND:#000080>a</FONT>" +
           std::string(800, 'y') + "<FONT SIZE=1 COLOR=#ffff00 STYLE=BACKGROUND:#000080>b</FONT>"},
      {"a mark cut at the end stays", "x<FONT SIZE=5 COLOR=#ff", {2, "000000", ""},
       "x<FONT SIZE=2 COLOR=#ff"},
      {"other tags", "<FONTX SIZE=5><font size=5>", {2, "", ""}, "<FONTX SIZE=5><font size=5>"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = c.view.size();
    ReapplyHighlight(c.view, c.marks);
    EXPECT_EQ(c.view, c.expected);
    // The length check holds for every case, including the cut tag and the blanked one.
    EXPECT_EQ(c.view.size(), before);
  }
}

// The typed text is lower-cased before the check, so "TXT" and "LOG" meet entries already in the
// list. Empty and six-character entries are refused. The other refusals are fixed by the table as
// it stands.
TEST(Extensions, Rules) {
  const std::vector<std::string> list{"txt", "log"};
  struct Case {
    const char* typed;
    bool accepted;
  } cases[] = {{"TXT", false}, {"Pdf", false}, {"c++", false}, {"HTML", false}, {"pgx", false},
               {"LOG", false}, {"", false},    {"abcdef", false}, {"Ini", true}, {"c", true},
               {"mp3", true},  {"\xA4\xA4", false}, {"odt", false}, {"XLSX", false}};
  for (const Case& c : cases)
    EXPECT_EQ(OptionsExtAccept(list, OptionsExtNormalise(c.typed)), c.accepted) << c.typed;
  EXPECT_EQ(OptionsExtNormalise("AbC"), "abc");
  // Removing a selection with "txt" in it keeps "txt" first.
  EXPECT_EQ(OptionsExtRemove({"txt", "c", "h", "bas"}, {0, 1, 3}), (std::vector<std::string>{"txt", "h"}));
  EXPECT_EQ(OptionsExtRemove({"txt"}, {0}), (std::vector<std::string>{"txt"}));
}

TEST(OtherPage, LabelsAndPageSize) {
  // The leading integer is read with its sign, and an empty text gives 0.
  EXPECT_EQ(OptionsLeadingNumber("85%"), 85);
  EXPECT_EQ(OptionsLeadingNumber("-20%"), -20);
  EXPECT_EQ(OptionsLeadingNumber(""), 0);
  EXPECT_EQ(OptionsPercentLabel(85), "85%");
  const std::pair<const char*, int> counts[] = {{"5", 50}, {"100", 100}, {"", 50}, {"x", 50},
                                                {"30", 30}, {"500", 100}};
  // 100 and 30 show as stored. 500 shows 100, while 5, empty and "x" show 50.
  for (auto [value, shown] : counts) EXPECT_EQ(OptionsResultCount(value), shown) << value;
}

TEST(OptionsFile, LoadDefaultsAndStoredValues) {
  test::TempDir dir("qm-options-");
  const std::string ini = dir / "vesprin.ini";
  // With no file, the values match the defaults the form shows in valuesReadBack.
  const OptionsValues none = OptionsLoad(ini);
  // No keys: the search engine's own mark, red text of the page's size.
  EXPECT_EQ(none.highlight.fg_index, 9);
  EXPECT_EQ(none.highlight.bg_index, -1);
  EXPECT_EQ(none.highlight.size_index, 5);
  EXPECT_EQ(none.extensions, std::vector<std::string>{"txt"});
  EXPECT_EQ(none.result_count, 50);
  EXPECT_FALSE(none.idx_animate);

  test::write_file(ini, "[VESPRIN]\nKeyColorIndex=-1\nKeyColorBGIndex=99\nKeySize=3\n"
                        "TxtExtType=c,h,,bas\nMatchRate=85%\nPrecision=-20%\nIdxAnimate=1\n"
                        "ResultCount=5\n[DB-4]\nAutoIndex=1\n[DB-5]\nAutoIndex=yes\n");
  const OptionsValues v = OptionsLoad(ini);
  EXPECT_EQ(v.highlight.fg_index, -1);
  // KeyColorBGIndex 99 lies outside 0–15 and so reads as -1.
  EXPECT_EQ(v.highlight.bg_index, -1);  // outside the grid: the mark in force has none
  EXPECT_EQ(v.highlight.size_index, 3);
  // "txt" comes first, then c and h. Reading stops at the empty item, so "bas" is dropped.
  EXPECT_EQ(v.extensions, (std::vector<std::string>{"txt", "c", "h"}));
  EXPECT_EQ(v.match_rate_label, "85%");
  EXPECT_EQ(v.precision_label, "-20%");
  EXPECT_TRUE(v.idx_animate);
  // ResultCount 5 reads back as 50, as in the OptionsResultCount table.
  EXPECT_EQ(v.result_count, 50);
  EXPECT_TRUE(OptionsAutoIndex(ini, 4));
  // Only "1" turns AutoIndex on. "yes" in DB-5 and the absent DB-6 both read as off.
  EXPECT_FALSE(OptionsAutoIndex(ini, 5));
  EXPECT_FALSE(OptionsAutoIndex(ini, 6));
}

// The keys after a save, as Python's configparser reads the file.
TEST(OptionsFile, SavedKeysReadByConfigparser) {
  test::TempDir dir("qm-options-");
  const std::string ini = dir / "vesprin.ini";
  test::write_file(ini, "[VESPRIN]\nCacheFile=1\n[DB-3]\nDescription=Docs\n");
  OptionsValues v;
  v.highlight = {12, -1, 1};
  v.extensions = {"txt", "c", "log"};
  v.match_rate_label = "85%";
  v.precision_label = "-20%";
  v.idx_animate = true;
  v.result_count = 30;
  v.auto_index = {{3, true}, {7, false}};
  bool saved = false;
  // Size index 1 becomes SIZE=4, as in the marks returned. The foreground 12 gives #0000ff, and
  // background -1 writes no STYLE.
  const HighlightMarks marks = OptionsSave(ini, v, &saved);
  EXPECT_TRUE(saved);
  EXPECT_EQ(marks, (HighlightMarks{4, "0000ff", ""}));
  std::string out;
  // interpolation=None keeps "%" in the values from being read as interpolation. optionxform=str
  // keeps the key case as written.
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\nc.optionxform=str\n"
      "c.read(sys.argv[1])\n"
      "for s in c.sections():\n"
      "  for k in c[s]: print(s+'/'+k+'='+c[s][k])\n";
  test::write_file(dir / "read.py", script);
  // A nonzero exit status ends the test before the output is compared.
  ASSERT_EQ(test::command_output("python3 " + dir / "read.py" + " " + ini, out), 0);
  // The existing CacheFile and Description stay first in their sections. "txt" is left out of
  // TxtExtType, and auto_index entry 7 creates a DB-7 section.
  EXPECT_EQ(out,
            "VESPRIN/CacheFile=1\n"
            "VESPRIN/TxtExtType=c,log\n"
            "VESPRIN/MarkBeginText=<FONT SIZE=4 COLOR=#0000ff>\n"
            "VESPRIN/KeyColorIndex=12\n"
            "VESPRIN/KeyColorBGIndex=-1\n"
            "VESPRIN/KeySize=1\n"
            "VESPRIN/MatchRate=85%\n"
            "VESPRIN/Precision=-20%\n"
            "VESPRIN/IdxAnimate=1\n"
            "VESPRIN/ResultCount=30\n"
            "DB-3/Description=Docs\n"
            "DB-3/AutoIndex=1\n"
            "DB-7/AutoIndex=0\n");
  // Read back, the same values.
  const OptionsValues back = OptionsLoad(ini);
  EXPECT_EQ(back.highlight.fg_index, 12);
  EXPECT_EQ(back.highlight.bg_index, -1);
  // Loading puts "txt" first again, so the list equals the one saved.
  EXPECT_EQ(back.extensions, v.extensions);
  EXPECT_EQ(back.result_count, 30);
}

// A file that cannot be read is written new by the first three steps; the fourth is left out.
// The dialog opens on the highlight in force: saved unchanged, the mark stays as it was,
// whether it came with its index keys or alone (as the setup and older files write it).
TEST(OptionsFile, UnchangedSaveKeepsTheMarkInForce) {
  // A lone MarkBeginText is read into choices and written back normalised: hex in lower case, the
  // tag and attribute names in upper case. With no keys at all, the defaults give "<FONT
  // COLOR=#ff0000>".
  const struct {
    const char* keys;
    const char* mark_after;
  } cases[] = {
      {"", "<FONT COLOR=#ff0000>"},
      {"MarkBeginText=<FONT COLOR=#FF0000>\n", "<FONT COLOR=#ff0000>"},
      {"MarkBeginText=<FONT SIZE=3 COLOR=#0000ff>\n", "<FONT SIZE=3 COLOR=#0000ff>"},
      {"MarkBeginText=<font size=2 style=background:#ffff00>\n", "<FONT SIZE=2 STYLE=BACKGROUND:#ffff00>"},
      {"MarkBeginText=<FONT SIZE=5 COLOR=#ff0000 STYLE=BACKGROUND:#ffffff>\n",
       "<FONT SIZE=5 COLOR=#ff0000 STYLE=BACKGROUND:#ffffff>"},
      {"MarkBeginText=<FONT>\n", "<FONT>"},
      // The index keys, when present, are the dialog's own record and win.
      {"MarkBeginText=<FONT COLOR=#FF0000>\nKeySize=2\nKeyColorIndex=12\nKeyColorBGIndex=-1\n",
       "<FONT SIZE=3 COLOR=#0000ff>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    test::TempDir dir("qm-options-");
    const std::string ini = dir / "vesprin.ini";
    test::write_file(ini, std::string("[VESPRIN]\n") + c.keys);
    bool saved = false;
    OptionsSave(ini, OptionsLoad(ini), &saved);
    const std::string text = test::read_file(ini);
    // The check only requires the line to appear, so other keys may surround it.
    EXPECT_NE(text.find(std::string("MarkBeginText=") + c.mark_after), std::string::npos) << text;
  }
}

TEST(OptionsFile, MissingFileGetsTheFirstThreeSteps) {
  test::TempDir dir("qm-options-");
  const std::string ini = dir / "vesprin.ini";
  OptionsValues v;
  v.result_count = 70;
  // saved starts true, so the test proves the call sets it to false.
  bool saved = true;
  OptionsSave(ini, v, &saved);
  const std::string text = test::read_file(ini);
  // A default-constructed OptionsValues writes the same tag as choice {9, 15, 0} and KeySize=0.
  // ResultCount 70 is not written.
  EXPECT_NE(text.find("MarkBeginText=<FONT SIZE=5 COLOR=#ff0000 STYLE=BACKGROUND:#ffffff>"), std::string::npos);
  EXPECT_NE(text.find("KeySize=0"), std::string::npos);
  EXPECT_EQ(text.find("ResultCount"), std::string::npos);
  EXPECT_FALSE(saved);
}

}  // namespace
}  // namespace qm
