// The readers of Word, Excel and PowerPoint binaries, and the fixtures that LibreOffice
// wrote from the flat ODF sources (make-fixtures.sh): Word text against catdoc, Excel text
// cells against xls2csv, PowerPoint text against the flat ODF's own paragraphs, the
// LibreOffice DOCX, ODT, XLSX and ODS against office_text.py, PDF text against pdftotext
// and mutool; Chinese titles of LibreOffice's Word and RTF files; the children's statuses
// and the lines that say why (missing program, time limit, signal, failure), their time
// and memory limits (a Word file that makes antiword loop while it allocates), Word files
// marked encrypted, and seeded corruptions of the binaries read in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "filters/framework/chunk_script.h"
#include "filters/framework/readers/child_tools.h"
#include "filters/framework/readers/doc_notes.h"
#include "filters/framework/readers/reader.h"
#include "platform/process.h"
#include "testsupport/corrupt.h"
#include "testsupport/test_files.h"
#include "filters/framework/tests/reader_helpers.h"

namespace kvx::test {
namespace {

const std::string kData = QM_READERS_DATA;

std::vector<std::string> word_list(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string run(const std::vector<std::string>& argv) {
  qm::ProcessOptions opt;
  opt.argv = argv;
  opt.timeout_ms = 60000;
  qm::ProcessResult r = qm::process_run(opt);
  EXPECT_TRUE(r.exited && r.exit_code == 0) << argv[0] << " " << r.error;
  return r.output;
}

// Restores the children's settings after a test changed them.
struct ToolsGuard {
  readers::ChildTools saved = readers::child_tools();
  ~ToolsGuard() { readers::child_tools() = saved; }
};

// antiword marks notes "[?]" and gives no footnote text; our notes (read from the file's
// own tables) stand at those marks, while catdoc prints the notes' texts after the body.
// With the notes' texts of the flat ODF source moved to the end (and full stops and
// catdoc's field codes set aside), every word of ours stands in catdoc's text in the
// same order, and none of catdoc's is left over.
TEST(LegacyReadersTest, WordTextAgreesWithCatdoc) {
  std::string path = kData + "/office.doc";
  std::string bytes = qm::test::read_file(path);
  ASSERT_EQ(readers::detect_format(bytes, ""), uint32_t(KVXFI_DOC));
  auto m = read(KVXFI_DOC, bytes);
  ASSERT_TRUE(m);
  std::string ours = model_text(*m);
  EXPECT_EQ(ours.find("[?]"), std::string::npos) << ours;
  EXPECT_EQ(ours.find("[i]"), std::string::npos) << ours;
  for (const char* note : {"A footnote's text", "An endnote"}) {
    size_t at = ours.find(note);
    ASSERT_NE(at, std::string::npos) << note << "\n" << ours;
    ours.erase(at, std::strlen(note));
    ours += std::string(" ") + note;
  }
  ours = std::regex_replace(ours, std::regex(R"(\.)"), " ");
  std::string oracle = std::regex_replace(run({"catdoc", "-d", "utf-8", path}),
                                          std::regex(R"(HYPERLINK\s+(\\l\s+)?"[^"]*"|\.)"), " ");
  std::vector<std::string> a = word_list(ours), b = word_list(oracle), left;
  size_t j = 0;
  for (const std::string& w : a) {
    while (j < b.size() && b[j] != w) left.push_back(b[j++]);
    ASSERT_LT(j, b.size()) << "\"" << w << "\" is not in catdoc's text in order\n" << ours << "\n" << oracle;
    ++j;
  }
  left.insert(left.end(), b.begin() + long(j), b.end());
  EXPECT_EQ(left, std::vector<std::string>{});
  std::string s = script_of(*m);
  for (const char* piece : {"group 0xA0010004 6 254\ntext unicode \"Sample document\"\nend\n",
                            "group 0xA0010004 4 254\ntext unicode \"Ada Lovelace\"\nend\n",
                            "text unicode \"Plain \"\nitem 8 2 1 0\ntext unicode \"bold\"\nitem 8 2 0 0\n",
                            "table 2 3\ncell\ntext unicode \"a1\"\nendcell\n",
                            // The footnote and the endnote at their marks.
                            "text unicode \" text\"\nitem 44 1 1 0\ngroup 0xA00A0000 1 1\n"
                            "text unicode \"A footnote's text\"\npara\nend\ntext unicode \".\"\npara\n",
                            "text unicode \"After the table\"\nitem 44 2 2 0\ngroup 0xA00A0000 2 2\n"
                            "text unicode \"An endnote\"\npara\nend\ntext unicode \" Second page\"\npara\n"})
    EXPECT_NE(s.find(piece), std::string::npos) << piece << "\n" << s;
}

// The notes from the file's own tables: the footnote and the endnote of the source with
// their texts (the mark and the tab before the text left out), in the order of their
// references; compound files that are no Word documents and cut Word files give none.
// Small Word files that LibreOffice wrote (data/small/make-fixtures.sh): the words of
// their sources are read, and none of the converters' own marks. antiword declines the
// short ones (catdoc reads them, without its field instructions); a manual line break
// and a cell end separate words; a picture's stand-in is no word; every table is kept.
TEST(LegacyReadersTest, SmallWordCases) {
  struct Case {
    const char* file;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"one-word.doc", {"Quillmere"}, {}},
      {"link.doc", {"Read", "the", "Debian", "manual", "before", "requiring", "knowledge", "packages"},
       {"HYPERLINK", "https", "requiringknowledge"}},
      {"picture-tables.doc", {"Before", "alpha", "bravo", "Between", "charlie", "delta", "echo", "foxtrot", "After"},
       {"[pic]", "pic"}},
      {"line-break.doc", {"manual", "requiring", "knowledge", "cell", "one", "next", "line", "two", "second", "last"},
       {"requiringknowledge", "onenext", "linetwo", "[pic]", "pic", "HYPERLINK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    KVXSTATUS st = KVXERR_BADFORMAT;
    auto m = read(KVXFI_DOC, qm::test::read_file(kData + "/small/" + c.file), &st);
    ASSERT_EQ(st, KVX_OK);
    ASSERT_TRUE(m);
    const std::string text = model_text(*m);
    const std::vector<std::string> words = qm::test::ascii_words(text, "[pic]");
    for (const std::string& w : c.present)
      EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w << "\n" << text;
    for (const std::string& w : c.absent)
      EXPECT_EQ(std::find(words.begin(), words.end(), w), words.end()) << w << "\n" << text;
  }
}

// catdoc's field instructions go, with their quoted arguments, switches and bookmark
// names; the shown text and capitalised words of running text stay.
TEST(LegacyReadersTest, FieldInstructionsLeaveTheShownText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Read the   HYPERLINK \"https://x.org/\" Debian manual  now", "Read the Debian manual  now"},
      {"go  HYPERLINK  \\l\n\"intro_mark\" back", "go back"},
      {"see  PAGEREF _Toc123 \\h 4 here", "see 4 here"},
      {"x TOC \\o \"1-3\" \\h Contents", "x Contents"},
      {"A HYPERLINK in prose, a PAGE and a DATE stay", "A HYPERLINK in prose, a PAGE and a DATE stay"},
      {"HYPERLINKS and TOCs stay", "HYPERLINKS and TOCs stay"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(readers::strip_field_codes(c.in), c.out) << c.in;
}

// A missing catdoc leaves antiword's refusal as the document's failure.
TEST(LegacyReadersTest, ShortWordWithoutCatdoc) {
  ToolsGuard guard;
  readers::child_tools().catdoc = "/nonexistent/catdoc";
  KVXSTATUS st = KVX_OK;
  read(KVXFI_DOC, qm::test::read_file(kData + "/small/one-word.doc"), &st);
  EXPECT_EQ(st, KVXERR_BADFORMAT);
}

TEST(LegacyReadersTest, WordNotesFromTheFileTables) {
  std::string doc = qm::test::read_file(kData + "/office.doc");
  std::vector<readers::WordNote> notes = readers::word_notes(doc);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].type, 1u);
  EXPECT_EQ(notes[1].type, 2u);
  EXPECT_LT(notes[0].position, notes[1].position);
  auto ascii = [](const std::vector<uint16_t>& units) { return std::string(units.begin(), units.end()); };
  EXPECT_EQ(ascii(notes[0].text), "A footnote's text\n");
  EXPECT_EQ(ascii(notes[1].text), "An endnote\n");
  for (const char* other : {"office.xls", "office.ppt"})
    EXPECT_TRUE(readers::word_notes(qm::test::read_file(kData + "/" + other)).empty()) << other;
  for (size_t cut : {size_t(512), doc.size() / 2, doc.size() - 1})
    EXPECT_LE(readers::word_notes(doc.substr(0, cut)).size(), 2u) << cut;
}

// A footnote with a mark of its own (antiword shows the mark, no "[?]") is set at the
// end; the automatically numbered endnote still takes its "[?]".
TEST(LegacyReadersTest, WordFootnoteWithItsOwnMark) {
  std::string doc = qm::test::read_file(kData + "/office.doc");
  const std::string numbered("t\0e\0x\0t\0\x02\0", 10);
  size_t at = doc.find(numbered);
  ASSERT_NE(at, std::string::npos);
  doc[at + 8] = '*';
  auto m = read(KVXFI_DOC, doc);
  ASSERT_TRUE(m);
  std::string s = script_of(*m);
  for (const char* piece : {"text unicode \" text*.\"\npara\n",
                            "text unicode \"After the table\"\nitem 44 2 1 0\ngroup 0xA00A0000 1 2\n"
                            "text unicode \"An endnote\"\npara\nend\n",
                            "text unicode \" Second page\"\npara\nitem 44 1 2 0\ngroup 0xA00A0000 2 1\n"
                            "text unicode \"A footnote's text\"\npara\nend\n"})
    EXPECT_NE(s.find(piece), std::string::npos) << piece << "\n" << s;
}

// The text cells, row by row, equal xls2csv's fields that are no numbers.
TEST(LegacyReadersTest, ExcelTextCellsAgreeWithXls2csv) {
  std::string path = kData + "/office.xls";
  std::string bytes = qm::test::read_file(path);
  ASSERT_EQ(readers::detect_format(bytes, ""), uint32_t(KVXFI_XLS));
  auto m = read(KVXFI_XLS, bytes);
  ASSERT_TRUE(m);
  std::vector<std::string> ours, theirs;
  std::string cell;
  // Text cells only: numbers, dates and times, which xls2csv gives as serials, are
  // checked in SheetCellsReadAsLibreOfficeShowsThem.
  // Booleans too: xls2csv gives them as 1 and 0, this reader as Excel and LibreOffice
  // show them (ExcelFormulaResults).
  const std::regex value(R"(-?[0-9.,]+%?(E[-+][0-9]+)?|\d{4}-\d\d-\d\d|\d\d:\d\d(:\d\d)?|TRUE|FALSE)");
  for (char c : model_text(*m) + "\n") {
    if (c == '\t' || c == '\n') {
      if (!cell.empty() && !std::regex_match(cell, value)) ours.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  for (char c : run({"xls2csv", "-d", "utf-8", "-c", "\t", "-q", "0", path}) + "\n") {
    if (c == '\t' || c == '\n' || c == '\f') {
      char* end = nullptr;
      std::strtod(cell.c_str(), &end);
      if (!cell.empty() && *end != '\0') theirs.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  EXPECT_EQ(ours, theirs);
  std::string s = script_of(*m);
  // Numbers in their own formats, read from the workbook's FORMAT and XF records: the
  // date, the negative-number format and the time (formats 2, 3 and 4).
  for (const char* piece : {"section ss \"Data\" date 0x24D9AC 1\n", "cell\nvalue 1234.5\n",
                            "cell 2\nvalue 45306\n", "cell 3\nvalue -12.5\ncell 4\nvalue 0.4375\n",
                            "group 0xA0100000 4\ngroup 0x20130000 1\nitem 24 306 0 0\nitem 24 297 0 0\n",
                            "section ss \"\xE4\xB8\xAD\xE6\x96\x87\" date 0x24D9AC 1\nitem 84 1 2 0\ncolumns 2\n"})
    EXPECT_NE(s.find(piece), std::string::npos) << piece << "\n" << s;
}

// A sheet's text as its first column's cells against the second's (trailing tabs and
// spaces dropped).
std::map<std::string, std::string> two_columns(const std::string& text) {
  std::map<std::string, std::string> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string value = line.substr(tab + 1);
    while (!value.empty() && (value.back() == '\t' || value.back() == ' ')) value.pop_back();
    rows[line.substr(0, tab)] = value;
  }
  return rows;
}

// Formula cells of an .xls give their cached results (libfreexl gives none): a number, a
// text from the STRING record, a boolean as its number (as LibreOffice shows it) and an
// error's name; an empty text result stays empty, and a constant cell keeps its value.
// So do an Excel 95 (BIFF5) workbook's, Gnumeric's Excel 95 copy of the same sheet, which
// libfreexl finds no sheet in (its cells come from the workbook's own records).
TEST(LegacyReadersTest, ExcelFormulaResults) {
  for (const char* name : {"formulas.xls", "formulas95.xls"}) {
    SCOPED_TRACE(name);
    auto m = read(KVXFI_XLS, qm::test::read_file(kData + "/small/" + name));
    ASSERT_TRUE(m);
    const std::map<std::string, std::string> want = {
        {"Kind", "Amount"}, {"apples", "12"}, {"pears", "30"}, {"total", "42"}, {"label", "fruitbasket"},
        {"check", "0"}, {"broken", "#DIV/0!"}, {"flag", "1"}, {"empty", ""}};
    EXPECT_EQ(two_columns(model_text(*m)), want);
  }
}

// Text cells of an .xls show through their format's text section, as LibreOffice shows
// them (its CSV "as shown" of text-sections.xls); a lone text section leaves numbers
// alone, and a cell in General keeps its text. The same in Excel 95's copy.
TEST(LegacyReadersTest, ExcelTextCellsThroughTheTextSection) {
  for (const char* name : {"text-sections.xls", "text-sections95.xls"}) {
    SCOPED_TRACE(name);
    auto m = read(KVXFI_XLS, qm::test::read_file(kData + "/small/" + name));
    ASSERT_TRUE(m);
    const std::map<std::string, std::string> want = {
        {"four", "t:abc"}, {"lone", "pre abc"}, {"number", "5"}, {"plain", "abc"}};
    EXPECT_EQ(two_columns(model_text(*m)), want);
  }
}

// An Excel 95 workbook's number formats (FORMAT records of byte strings), formula results
// (a text and numbers), text sections and 1904 date system read as an Excel 97 one's: as
// Gnumeric, which wrote them, shows them.
TEST(LegacyReadersTest, Excel95FormatsAndDates) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      {"formats95.xls",
       {"zebrafish", "2020-01-01", "1,234.50", "text", "0.333", "pre plain", "2469", "113/1/1", "quokka"}},
      {"dates1904-95.xls", {"1904-01-01", "2024-01-02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = read(KVXFI_XLS, qm::test::read_file(kData + "/small/" + c.name));
    ASSERT_TRUE(m);
    std::istringstream in(model_text(*m));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line) && lines.size() < c.lines.size();) lines.push_back(line);
    // The first sheet's last cell may run on into the next sheet's text.
    if (lines.size() == c.lines.size()) lines.back() = lines.back().substr(0, c.lines.back().size());
    EXPECT_EQ(lines, c.lines);
  }
}

// The numbers, decimals, percentages, dates and times of cells.csv in the workbooks that
// LibreOffice made of it read as LibreOffice shows them (its CSV of the sheet as shown,
// cells.shown.csv), the .xls with the format codes of its own FORMAT and XF records.
TEST(LegacyReadersTest, SheetCellsReadAsLibreOfficeShowsThem) {
  auto grid = [](const std::string& text, char separator) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      rows.emplace_back();
      std::istringstream cells(line + separator);
      for (std::string cell; std::getline(cells, cell, separator);) rows.back().push_back(cell);
    }
    return rows;
  };
  const auto shown = grid(qm::test::read_file(kData + "/cells.shown.csv"), ',');
  ASSERT_EQ(shown.size(), 4u);
  struct Difference {
    size_t row, column;
    const char* text;
  };
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<Difference> differences;
  } cases[] = {
      {"cells.xlsx", KVXFI_XLSX, {}},
      {"cells.ods", KVXFI_ODS, {}},  // percent and date styles are the columns' default cell styles
      {"cells.xls", KVXFI_XLS, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = qm::test::read_file(kData + "/" + c.name);
    ASSERT_EQ(readers::detect_format(bytes, ""), c.format);
    auto m = read(c.format, bytes);
    ASSERT_TRUE(m);
    auto expected = shown;
    for (const Difference& d : c.differences) expected[d.row][d.column] = d.text;
    EXPECT_EQ(grid(model_text(*m), '\t'), expected);
  }
}

// One cell per case of every family of number formats (numfmt.*, from
// make_numfmt_fixture.py) reads in all three workbooks as LibreOffice shows it (its CSV
// "as shown" of the .xlsx), column B in General and column C in the case's format, but
// where ours differs on purpose: a thousands element without a decimal point writes no
// separators (the number stays one word), "#.##" keeps its point as Excel does, a time a
// moment before midnight rounds to it as in Excel, and General follows Excel (two exponent
// digits, the exponent form past 11 integer digits). The .xls formats come from its own
// FORMAT and XF records.
TEST(LegacyReadersTest, NumberFormatsReadAsLibreOfficeShowsThem) {
  // A CSV line's fields (quoted fields may hold commas and doubled quotes).
  auto fields = [](const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') out.back() += line[++i];
      else if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) out.emplace_back();
      else out.back() += c;
    }
    return out;
  };
  std::vector<std::vector<std::string>> shown;
  std::istringstream csv(qm::test::read_file(kData + "/numfmt.shown.csv"));
  for (std::string line; std::getline(csv, line);) shown.push_back(fields(line));
  ASSERT_EQ(shown.size(), 96u);
  struct Difference {
    size_t row, column;  // 1-based row, 0-based column, as the CSV counts them
    const char* ours;
  };
  const std::vector<Difference> common = {
      {17, 2, "1234568"}, {18, 2, "1000"}, {24, 2, "10."}, {45, 2, "00:00:00"},
      {80, 1, "1E+25"},   {80, 2, "1E+25"}, {83, 1, "1.23456789012E+11"}, {83, 2, "1.23456789012E+11"},
  };
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<Difference> own;  // LibreOffice's own .ods shows these so itself
  } cases[] = {
      {"numfmt.xlsx", KVXFI_XLSX, {}},
      // ODF has no "?" before the point: LibreOffice writes "???.??" as "#.??" in its .ods.
      {"numfmt.ods", KVXFI_ODS, {{26, 2, ".5 "}, {27, 2, "12.25"}}},
      {"numfmt.xls", KVXFI_XLS, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = qm::test::read_file(kData + "/" + c.name);
    ASSERT_EQ(readers::detect_format(bytes, ""), c.format);
    auto m = read(c.format, bytes);
    ASSERT_TRUE(m);
    auto expected = shown;
    for (const auto* list : {&common, &c.own})
      for (const Difference& d : *list) expected[d.row - 1][d.column] = d.ours;
    std::istringstream text(model_text(*m));
    size_t row = 0;
    for (std::string line; std::getline(text, line); ++row) {
      ASSERT_LT(row, expected.size());
      std::vector<std::string> cells;
      std::istringstream in(line + "\t");
      for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
      ASSERT_EQ(cells.size(), 3u) << line;
      EXPECT_EQ(cells[1], expected[row][1]) << "row " << row + 1 << ": " << expected[row][0];
      EXPECT_EQ(cells[2], expected[row][2]) << "row " << row + 1 << ": " << expected[row][0];
    }
    EXPECT_EQ(row, expected.size());
  }
}

// The slides' words equal the text paragraphs of the flat ODF they were written from.
TEST(LegacyReadersTest, PowerPointTextAgreesWithItsSource) {
  std::string bytes = qm::test::read_file(kData + "/office.ppt");
  ASSERT_EQ(readers::detect_format(bytes, ""), uint32_t(KVXFI_PPT));
  auto m = read(KVXFI_PPT, bytes);
  ASSERT_TRUE(m);
  std::string source = qm::test::read_file(kData + "/office.fodp"), expected;
  std::regex para("<text:p>([^<]*)</text:p>");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), para); it != std::sregex_iterator(); ++it)
    expected += (*it)[1].str() + "\n";
  EXPECT_EQ(model_text(*m), expected);
}

// What LibreOffice wrote of the same sources reads as office_text.py reads it.
TEST(LegacyReadersTest, LibreOfficePackagesAgreeWithPythonZipfile) {
  for (std::string name : {"office.docx", "office.odt", "office.xlsx", "office.ods"}) {
    std::string path = kData + "/" + name;
    std::string bytes = qm::test::read_file(path);
    auto m = read(readers::detect_format(bytes, ""), bytes);
    ASSERT_TRUE(m) << name;
    std::vector<std::string> ours = word_list(model_text(*m));
    EXPECT_EQ(ours, word_list(run({"python3", kData + "/office_text.py", path}))) << name;
  }
}

// The PDF that LibreOffice wrote keeps the document's properties in its info dictionary.
TEST(LegacyReadersTest, PdfInfoDictionaryGivesProperties) {
  auto m = read(KVXFI_PDF, qm::test::read_file(kData + "/office.pdf"));
  ASSERT_TRUE(m);
  EXPECT_EQ(script_of(*m).find("section wp\n"
                               "group 0xA0010004 6 254\ntext unicode \"Sample document\"\nend\n"
                               "group 0xA0010004 5 254\ntext unicode \"Testing\"\nend\n"
                               "group 0xA0010004 4 254\ntext unicode \"Ada Lovelace\"\nend\n"),
            std::string("kvx-chunks 1\n").size());
}

// Two PDF text extractors apart from poppler, pdftotext and mupdf's mutool, agree with
// the reader: word for word on the plain sample; on LibreOffice's PDF, whose footnote and
// table cells each tool places in its own order, as the same words (pdftotext) or the
// same characters (mutool).
TEST(LegacyReadersTest, PdfTextAgreesWithPdftotextAndMutool) {
  for (std::string name : {"sample.pdf", "office.pdf"}) {
    std::string path = kData + "/" + name;
    auto m = read(KVXFI_PDF, qm::test::read_file(path));
    ASSERT_TRUE(m) << name;
    std::vector<std::string> ours = word_list(model_text(*m));
    std::vector<std::string> poppler = word_list(run({"pdftotext", "-enc", "UTF-8", path, "-"}));
    std::vector<std::string> mupdf = word_list(run({"mutool", "draw", "-q", "-F", "txt", "-o", "-", path}));
    if (name == "sample.pdf") {
      EXPECT_EQ(ours, poppler);
      EXPECT_EQ(ours, mupdf);
      continue;
    }
    for (auto* v : {&ours, &poppler}) std::sort(v->begin(), v->end());
    EXPECT_EQ(ours, poppler) << name;
    // mutool sets the raised endnote mark against the word before it ("tablei"), so
    // against it the characters count, whitespace aside.
    auto letters = [](const std::vector<std::string>& v) {
      std::string all;
      for (const std::string& w : v) all += w;
      std::sort(all.begin(), all.end());
      return all;
    };
    EXPECT_EQ(letters(ours), letters(mupdf)) << name;
  }
}

// LibreOffice's RTF: \info properties, both notes (the endnote marked \ftnalt) at their
// places, the HYPERLINK fields' results in hyperlink groups; its words equal those of the
// ODT that LibreOffice wrote of the same source.
TEST(LegacyReadersTest, LibreOfficeRtf) {
  auto m = read(KVXFI_RTF, qm::test::read_file(kData + "/office.rtf"));
  ASSERT_TRUE(m);
  std::string s = script_of(*m);
  for (const char* piece : {"group 0xA0010004 6 254\ntext unicode \"Sample document\"\nend\n",
                            "item 44 1 1 0\ngroup 0xA00A0000 1 1\n", "item 44 2 2 0\ngroup 0xA00A0000 2 2\n",
                            // LibreOffice underlines its links in navy (\cf over its colour table).
                            "group 0x20000001 22 21\nitem 60 0 0x800000 0\nitem 8 4 1 0\ntext unicode \"the site\"\n"
                            "item 8 4 0 0\nitem 60 0 0 0\nend\n",
                            "group 0x20000001 43 11\nitem 60 0 0x800000 0\nitem 8 4 1 0\ntext unicode \"back\"\n"})
    EXPECT_NE(s.find(piece), std::string::npos) << piece << "\n" << s;
  auto odt = read(KVXFI_ODT, qm::test::read_file(kData + "/office.odt"));
  ASSERT_TRUE(odt);
  EXPECT_EQ(word_list(model_text(*m)), word_list(model_text(*odt)));
}

// A Chinese title as LibreOffice writes it: in UTF-8 in the Word file's summary
// information (antiword reads it byte by byte), and in the RTF's \upr both as "?" for each
// Chinese character and as Unicode (\*\ud). The title property holds the characters.
TEST(LegacyReadersTest, LibreOfficeChineseTitlesKeepTheirCharacters) {
  const struct {
    uint32_t format;
    const char* file;
  } cases[] = {{KVXFI_DOC, "zh-title.doc"}, {KVXFI_RTF, "zh-title.rtf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto m = read(c.format, qm::test::read_file(kData + "/" + c.file));
    ASSERT_TRUE(m);
    EXPECT_EQ(model_property(*m, 6), "\xE7\xAC\xAC 1 \xE7\xAB\xA0 GnuPG \xE7\xB7\x9A\xE4\xB8\x8A\xE8\xAA\xAA\xE6\x98\x8E");
    EXPECT_NE(model_text(*m).find(".gpg.edit_ownertrust.value"), std::string::npos);
  }
}

// Reads the source with the format's reader; the status, and the reader's error in *why.
KVXSTATUS read_status(uint32_t format, const std::string& bytes, std::string* why, std::string* text = nullptr) {
  ChunkBuilder b;
  KVXSTATUS st = readers::read_document(format, bytes, b);
  *why = b.error();
  if (st == KVX_OK && text != nullptr) {
    if (auto m = b.finish()) *text = model_text(*m);
  }
  return st;
}

// Each way a child can go wrong, its status and the line that says so: a program that
// cannot be run, one that outlives its limit (killed with its group), one killed by a
// signal, one that fails.
TEST(LegacyReadersTest, ChildrenStatuses) {
  ToolsGuard guard;
  const std::string doc = qm::test::read_file(kData + "/office.doc"), ppt = qm::test::read_file(kData + "/office.ppt");
  const qm::test::TempDir tools("legacy-tools-");
  const std::string dir = tools.dir();
  qm::test::write_file(dir + "/slow", "#!/bin/sh\nsleep 60 &\nsleep 60\n");
  qm::test::write_file(dir + "/fails", "#!/bin/sh\necho partial\nexit 3\n");
  qm::test::write_file(dir + "/killed", "#!/bin/sh\necho partial\nkill -9 $$\n");
  for (const char* f : {"/slow", "/fails", "/killed"})
    std::filesystem::permissions(dir + f, std::filesystem::perms::owner_all);
  readers::child_tools().timeout_ms = 300;
  readers::child_tools().timeout_ms_per_mb = 0;
  struct Case {
    uint32_t format;
    std::string tool;
    KVXSTATUS status;
    std::string why;  // the start of the reader's error
  } cases[] = {
      {KVXFI_DOC, "/nonexistent/antiword", KVXERR_NOTOOL, "antiword cannot be run: "},
      {KVXFI_PPT, "/nonexistent/catppt", KVXERR_NOTOOL, "catppt cannot be run: "},
      {KVXFI_DOC, dir + "/slow", KVXERR_BADFORMAT, "slow ran past its time limit of 0.3 s and was stopped"},
      {KVXFI_PPT, dir + "/fails", KVXERR_BADFORMAT, "fails failed (exit code 3)"},
      {KVXFI_DOC, dir + "/killed", KVXERR_BADFORMAT, "killed was ended by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    (c.format == KVXFI_DOC ? readers::child_tools().antiword : readers::child_tools().catppt) = c.tool;
    std::string why;
    EXPECT_EQ(read_status(c.format, c.format == KVXFI_DOC ? doc : ppt, &why), c.status);
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
}

// The time limit of a child: the floor, plus so much a MiB of the source, capped; a floor
// above the cap stands (a host's own limit is not cut).
TEST(LegacyReadersTest, ChildTimeLimitGrowsWithTheSourceUpToTheCap) {
  ToolsGuard guard;
  constexpr size_t kMiB = size_t(1) << 20;
  struct Case {
    int floor, per_mb, cap;
    size_t bytes;
    int ms;
  } cases[] = {
      {10000, 10000, 300000, 0, 10000},
      {10000, 10000, 300000, 1023, 10000},               // whole KiB count: none yet
      {10000, 10000, 300000, kMiB - 1, 19990},           // 1,023 KiB
      {10000, 10000, 300000, kMiB + kMiB / 2, 25000},    // 1.5 MiB
      {10000, 10000, 300000, 29 * kMiB, 300000},         // the cap, exactly
      {10000, 10000, 300000, 256 * kMiB, 300000},        // past it
      {400000, 10000, 300000, 5 * kMiB, 400000},         // a floor above the cap
      {0, 0, 300000, 5 * kMiB, 1},                       // never no limit at all
      {2000000000, 2000000000, 2147483647, 256 * kMiB, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.floor << " + " << c.per_mb << "/MiB, cap " << c.cap << ", " << c.bytes);
    readers::child_tools().timeout_ms = c.floor;
    readers::child_tools().timeout_ms_per_mb = c.per_mb;
    readers::child_tools().timeout_ms_cap = c.cap;
    EXPECT_EQ(readers::child_timeout_ms(c.bytes), c.ms);
    // A host's own limit stands as given, whatever the source's size and the cap.
    EXPECT_EQ(readers::child_timeout_ms(c.bytes, 1234), 1234);
    EXPECT_EQ(readers::child_timeout_ms(c.bytes, 600000), 600000);
  }
}

// A Word file that makes antiword loop while it allocates: LibreOffice's .doc of the
// GPL's first lines with two bytes changed (a mini-FAT entry that turns the table
// stream's chain into a cycle, and the high byte of the section table's length), so that
// antiword reads a 512 MB table round the cycle (about 1 GB and a minute and a half, then
// exit 0 with nothing of use). Under the memory cap it fails at its first large
// allocation; without the cap only the time limit stops it. The document it was made
// from reads as usual under the same limits.
TEST(LegacyReadersTest, LoopingAntiwordMeetsTheMemoryCap) {
  ToolsGuard guard;
  // antiword alone: its fallback for the documents it declines is out of the way.
  readers::child_tools().catdoc = "/nonexistent/catdoc";
  const std::string looping = qm::test::read_file(kData + "/../../fuzz/corpus/doc/regress-antiword-loop");
  std::string original = looping;
  ASSERT_EQ(original.size(), 11776u);
  original[1640] = '\x1B';
  original[4817] = '\0';
  struct Case {
    const char* what;
    const std::string* source;
    size_t memory;
    int timeout_ms;
    KVXSTATUS status;
    const char* why;
  } cases[] = {
      // The shipped cap, with time to spare (a cap that did not hold would show as the
      // time limit).
      {"the document it was made from", &original, readers::ChildTools{}.worker_memory, 120000, KVX_OK, ""},
      {"the looping document under the cap", &looping, readers::ChildTools{}.worker_memory, 120000,
       KVXERR_BADFORMAT, "antiword failed (exit code 1)"},
      {"the looping document without a cap", &looping, 0, 2000, KVXERR_BADFORMAT,
       "antiword ran past its time limit of 2.0 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    readers::child_tools().worker_memory = c.memory;
    readers::child_tools().timeout_ms = c.timeout_ms;
    readers::child_tools().timeout_ms_per_mb = 0;
    std::string why, text;
    EXPECT_EQ(read_status(KVXFI_DOC, *c.source, &why, &text), c.status);
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    if (c.status == KVX_OK) {
      EXPECT_NE(text.find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
    }
  }
}

// A converter runs with the memory cap from its start, and with a time limit that grows
// with the source: stand-ins for antiword that allocate, or take a second, and then
// print a book. A larger source gives the same slow stand-in the time it needs.
TEST(LegacyReadersTest, ChildrenRunWithinMemoryAndSizedTimeLimits) {
  ToolsGuard guard;
  // antiword alone: its fallback for the documents it declines is out of the way.
  readers::child_tools().catdoc = "/nonexistent/catdoc";
  const qm::test::TempDir limits("legacy-limits-");
  const std::string dir = limits.dir();
  const std::string book = "echo '<book><para>done</para></book>'";
  qm::test::write_file(dir + "/allocates",
                       "#!/bin/sh\n/usr/bin/python3 -c 'import mmap; mmap.mmap(-1, 512 << 20)' 2>/dev/null || exit 1\n" + book + "\n");
  qm::test::write_file(dir + "/slow", "#!/bin/sh\nsleep 1\n" + book + "\n");
  for (const char* f : {"/allocates", "/slow"})
    std::filesystem::permissions(dir + f, std::filesystem::perms::owner_all);
  const std::string doc = qm::test::read_file(kData + "/office.doc");
  std::string large = doc;
  large.resize(size_t(2) << 20, '\0');  // the stand-ins do not read it
  struct Case {
    const char* what;
    const char* tool;
    const std::string* source;
    size_t memory;
    int timeout_ms, per_mb;
    KVXSTATUS status;
    int cap = 300000;
  } cases[] = {
      {"allocation past the cap fails", "/allocates", &doc, size_t(256) << 20, 30000, 0, KVXERR_BADFORMAT},
      {"allocation within the cap", "/allocates", &doc, size_t(2) << 30, 30000, 0, KVX_OK},
      {"small source, short limit", "/slow", &doc, size_t(1) << 30, 300, 4000, KVXERR_BADFORMAT},
      {"large source, its limit grown", "/slow", &large, size_t(1) << 30, 300, 4000, KVX_OK},
      {"large source, its limit capped", "/slow", &large, size_t(1) << 30, 300, 4000, KVXERR_BADFORMAT, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    readers::child_tools().antiword = dir + c.tool;
    readers::child_tools().worker_memory = c.memory;
    readers::child_tools().timeout_ms = c.timeout_ms;
    readers::child_tools().timeout_ms_per_mb = c.per_mb;
    readers::child_tools().timeout_ms_cap = c.cap;
    KVXSTATUS st = KVX_OK;
    std::unique_ptr<ChunkModel> m = read(KVXFI_DOC, *c.source, &st);
    EXPECT_EQ(st, c.status);
    if (c.status == KVX_OK && m) {
      EXPECT_NE(model_text(*m).find("done"), std::string::npos);
    }
  }
}

// A compound file whose WordDocument stream starts with a file-information block that
// carries fEncrypted; no Excel workbook or presentation at all; an unreadable compound
// file; a workbook that breaks libfreexl.
TEST(LegacyReadersTest, EncryptedAndBrokenBinaries) {
  std::string ole = qm::test::encrypted_word_file();
  KVXSTATUS st = KVX_OK;
  EXPECT_FALSE(read(KVXFI_DOC, ole, &st));
  EXPECT_EQ(st, KVXERR_ENCRYPTED);
  ole[1024 + 0x0B] = 0;
  EXPECT_FALSE(read(KVXFI_DOC, ole, &st));
  EXPECT_EQ(st, KVXERR_BADFORMAT);  // antiword finds no document in it
  EXPECT_FALSE(read(KVXFI_XLS, ole, &st));
  EXPECT_EQ(st, KVXERR_BADFORMAT);
  EXPECT_FALSE(read(KVXFI_XLS, "not a workbook", &st));
  EXPECT_EQ(st, KVXERR_BADFORMAT);
  // catppt exits 0 on anything: no compound file, or one without a presentation, is no
  // presentation (and no empty one).
  for (const std::string& not_ppt : {std::string("not a presentation\n"), std::string(2048, '\0'), ole}) {
    EXPECT_FALSE(read(KVXFI_PPT, not_ppt, &st));
    EXPECT_EQ(st, KVXERR_BADFORMAT);
  }
  // A workbook on which libfreexl reads past its own buffers: its worker dies, this
  // process does not.
  std::string xls = qm::test::read_file(kData + "/office.xls");
  qm::test::apply_edits(xls, {{qm::test::Edit::Set16, 1528, 0xFFFF},
                              {qm::test::Edit::Set32, 2486, 0xFFFFFFFF},
                              {qm::test::Edit::Flip, 3303, 0x11}});
  read(KVXFI_XLS, xls, &st);
  EXPECT_TRUE(st == KVX_OK || st == KVXERR_BADFORMAT) << st;
}

// libfreexl allocates the grid that a sheet's dimensions record declares: its worker runs
// with a cap on the memory it may add and with the time limit, and either ends it as a bad
// source while this process goes on.
TEST(LegacyReadersTest, ExcelWorkerRunsWithinLimits) {
  ToolsGuard guard;
  std::string xls = qm::test::read_file(kData + "/office.xls");
  // The first sheet's dimensions record: 65,536 rows of 256 columns.
  ASSERT_EQ(xls.substr(3902, 4), std::string("\x00\x02\x0e\x00", 4));
  std::string huge = xls;
  qm::test::apply_edits(huge, {{qm::test::Edit::Set32, 3902 + 8, 65536}, {qm::test::Edit::Set16, 3902 + 14, 256}});
  KVXSTATUS st = KVX_OK;
  readers::child_tools().timeout_ms_per_mb = 0;  // the limits as given, whatever the size
  struct Case {
    const std::string* source;
    size_t memory;
    int timeout_ms;
    KVXSTATUS status;
  } cases[] = {
      {&xls, size_t(1) << 30, 30000, KVX_OK},
      {&huge, size_t(1) << 30, 30000, KVX_OK},              // a full BIFF8 sheet fits the cap
      {&xls, size_t(64) << 20, 30000, KVX_OK},
      {&huge, size_t(64) << 20, 30000, KVXERR_BADFORMAT},  // its grid does not fit this one
      {&xls, size_t(1) << 30, 0, KVXERR_BADFORMAT},         // killed at once
  };
  for (const Case& c : cases) {
    readers::child_tools().worker_memory = c.memory;
    readers::child_tools().timeout_ms = c.timeout_ms;
    read(KVXFI_XLS, *c.source, &st);
    EXPECT_EQ(st, c.status) << c.memory << " " << c.timeout_ms;
  }
}

TEST(LegacyReadersTest, SeededCorruptionsReadCleanly) {
  qm::test::VariantTrace trace;
  struct Source {
    std::string name;
    uint32_t format;
    int variants;
  } sources[] = {{"office.doc", KVXFI_DOC, 40}, {"office.xls", KVXFI_XLS, 150}, {"office.ppt", KVXFI_PPT, 40},
                 {"office.docx", KVXFI_DOCX, 100}, {"office.xlsx", KVXFI_XLSX, 100}, {"office.ods", KVXFI_ODS, 100},
                 {"office.odt", KVXFI_ODT, 100}};
  for (const Source& src : sources) {
    std::string original = qm::test::read_file(kData + "/" + src.name);
    qm::test::Corruptor corrupt(29);
    for (int v = 0; v < src.variants; ++v) {
      qm::test::Edits edits = corrupt.any(original.size());
      std::string bytes = original;
      qm::test::apply_edits(bytes, edits);
      trace.set(src.name, edits);
      readers::detect_format(bytes, src.name);
      KVXSTATUS st = KVX_OK;
      auto m = read(src.format, bytes, &st);
      ASSERT_TRUE(st == KVX_OK || st == KVXERR_BADFORMAT || st == KVXERR_ENCRYPTED)
          << src.name << " " << st << qm::test::describe(edits);
      if (m) {
        model_text(*m);
        std::string s;
        write_chunk_script(*m, s, nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace kvx::test
