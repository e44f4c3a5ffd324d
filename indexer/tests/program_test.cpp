// End-to-end tests of the program `indexer`: it runs from a folder of its own (a link to
// the built program beside a vesprin.ini), with stand-in converters where a failure or a
// time-out is wanted; its progress stream is checked line by line and the database it
// writes is read back with the index readers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "index/index_format.h"
#include "index/index_reader.h"
#include "platform/process.h"
#include "indexer/tests/live_indexer.h"
#include "testsupport/test_files.h"


namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct Output {
  std::string raw;
  Lines lines;  // without their CR
  bool end_mark = false;
  int exit_code = -1;

  Lines with_code(char code) const {
    Lines out;
    for (const std::string& l : lines)
      if (!l.empty() && l[0] == code) out.push_back(l.substr(2));
    return out;
  }
};

Output parse(std::string raw) {
  Output r;
  r.raw = raw;
  if (raw.size() >= 2 && raw.compare(raw.size() - 2, 2, "\x1A\x1A") == 0) {
    r.end_mark = true;
    raw.resize(raw.size() - 2);
  }
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t cr = raw.find('\r', pos);
    if (cr == std::string::npos) {
      r.lines.push_back("UNTERMINATED:" + raw.substr(pos));
      break;
    }
    r.lines.push_back(raw.substr(pos, cr - pos));
    pos = cr + 1;
  }
  return r;
}

bool process_stopped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return true;
  std::string line;
  std::getline(in, line);
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

class IndexerProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    bin_ = root_ + "bin/";
    docs_ = root_ + "docs/";
    work_ = root_ + "db/";
    tools_ = root_ + "tools/";
    for (const std::string& d : {bin_, docs_, tools_}) fs::create_directories(d);
    fs::create_symlink(std::string(QM_DIST_DIR) + "/indexer", bin_ + "indexer");
  }

  void ini(const std::string& db_keys, const std::string& vesprin = "", long id = 1) {
    std::ofstream(bin_ + "vesprin.ini")
        << "[VESPRIN]\n" << vesprin << "[INDEX]\n" << id << "=1\n[DB-" << id << "]\n"
        << db_keys;
  }
  void doc(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(docs_ + name).parent_path());
    std::ofstream(docs_ + name, std::ios::binary) << text;
  }
  void tool(const std::string& name, const std::string& script) {
    std::ofstream(tools_ + name) << "#!/bin/sh\n" << script << "\n";
    chmod((tools_ + name).c_str(), 0755);
  }
  // The indexer runs as nobody from here on when the test runs as root, so that folder
  // modes apply to it: the test folders become open to it, the index folder its own.
  void run_unprivileged() {
    if (geteuid() != 0) return;
    as_nobody_ = true;
    chmod(root_.c_str(), 0755);
    fs::create_directories(work_);
    for (const auto& e : fs::recursive_directory_iterator(work_))
      EXPECT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
    EXPECT_EQ(lchown(work_.c_str(), 65534, 65534), 0);
  }
  std::vector<std::string> command(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (as_nobody_)
      argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string& a : {std::string("/usr/bin/env"), "QM_INDEXER_CONVERTER_DIR=" + tools_,
                                 "QM_INDEXER_CONVERTER_TIMEOUT_MS=" + std::to_string(timeout_ms_)})
      argv.push_back(a);
    argv.insert(argv.end(), faults_.begin(), faults_.end());
    argv.push_back(bin_ + "indexer");
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  Output run(const std::vector<std::string>& args = {"-w1234", "-f10", "-x1"}) {
    qm::ProcessOptions o;
    o.argv = command(args);
    o.timeout_ms = 120000;
    o.stderr_mode = qm::ProcessStderr::Merge;
    qm::ProcessResult r = qm::process_run(o);
    EXPECT_TRUE(r.exited) << r.error;
    EXPECT_FALSE(r.timed_out);
    Output out = parse(r.output);
    out.exit_code = r.exit_code;
    for (const std::string& l : out.lines) {
      EXPECT_LT(l.size() + 1, 255u) << l;
      EXPECT_EQ(l.find('\n'), std::string::npos) << l;
      EXPECT_FALSE(l.rfind("UNTERMINATED:", 0) == 0) << l;
    }
    return out;
  }
  std::string std_db(const std::string& extra = "") {
    return "HtmlDir=" + docs_ + "\nWorkDir=" + work_ + "\n" + extra;
  }
  // Every file below folder (not the two lock files) with its bytes, links by their target.
  static std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      const std::string name = e.path().string().substr(folder.size());
      if (name == qm::index_format::kBuildLockFile || name == qm::index_format::kLockFile) continue;
      if (e.is_symlink())
        out[name] = "-> " + fs::read_symlink(e.path()).string();
      else if (e.is_regular_file())
        out[name] = qm::test::read_file(e.path().string());
      else
        out[name] = "folder";
    }
    return out;
  }
  // The names whose entries differ between two snapshots; empty when they are equal.
  static std::vector<std::string> changed(const std::map<std::string, std::string>& a,
                                          const std::map<std::string, std::string>& b) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : a)
      if (!b.count(name) || b.at(name) != bytes) out.push_back(name);
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) out.push_back(name);
    return out;
  }
  std::vector<std::string> temporaries() {
    std::vector<std::string> out;
    if (!fs::exists(work_)) return out;
    for (const auto& e : fs::directory_iterator(work_))
      if (e.path().extension() == ".tmp") out.push_back(e.path().filename());
    return out;
  }

  // Faults injected into the indexer (testsupport/fs_faults.c): its variables, as
  // "NAME=value"; empty for none.
  void inject(const std::vector<std::string>& faults) {
    faults_.clear();
    if (faults.empty()) return;
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The preloaded library comes before the sanitizer's run-time in a sanitized build.
    faults_ = {"LD_PRELOAD=" + std::string(QM_DIST_DIR) + "/../tests/fs_faults.so",
               "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
    faults_.insert(faults_.end(), faults.begin(), faults.end());
  }

  qm::test::TempDir tmp_{"qm-indexer-"};
  std::string root_, bin_, docs_, work_, tools_;
  int timeout_ms_ = 10000;
  bool as_nobody_ = false;
  std::vector<std::string> faults_;
};

// Documents whose '0' lines name them, in order.
TEST_F(IndexerProgramTest, SamplesBuildIntoASearchableDatabase) {
  const std::string samples = std::string(QM_SOURCE_DIR) + "/samples/";
  ini("HtmlDir=" + samples + "\nWorkDir=" + work_ + "\nLocalFileType=txt,htm,html\n");
  Output r = run();
  ASSERT_TRUE(r.end_mark) << r.raw;
  ASSERT_GE(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0].substr(0, 2), "1 ");
  EXPECT_EQ(r.lines[1], "1 12 documents to index");
  EXPECT_EQ(r.lines[2], "2 0");
  const Lines names = {"library-en.htm", "library-zh.htm", "notes-zh-en.htm", "recipe-en.txt",
                       "recipe-zh.txt",  "river-en.htm",   "river-zh.htm",    "tea-en.txt",
                       "tea-zh.txt",     "weather-en.txt", "weather-zh.txt",  "words-en.txt"};
  EXPECT_EQ(r.with_code('0'), names);
  Lines percents = r.with_code('2');
  EXPECT_EQ(percents.back(), "100");
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end(),
                             [](const std::string& a, const std::string& b) {
                               return std::stoi(a) < std::stoi(b);
                             }));
  // README.md is of no listed type: passed over, and counted after the usual summary.
  EXPECT_EQ(r.lines.back(), "1 12 documents indexed, 0 skipped, 1 file of another type passed over");
  EXPECT_TRUE(r.with_code('3').empty());

  qm::IndexFileSet set;
  ASSERT_TRUE(set.open(work_, 0, true));
  ASSERT_EQ(set.document_count(), 12u);
  std::string path;
  ASSERT_TRUE(set.read_path(6, path));
  EXPECT_EQ(path, "river-zh.htm");  // relative to the document folder
  qm::CrossRecord cross;
  ASSERT_TRUE(set.read_cross(6, cross));
  qm::Paragraph title = set.read_paragraph(cross.fulltext_offset, 0);
  EXPECT_EQ(title.kind, 1);
  EXPECT_EQ(title.text, "\xB2\x48\xA4\xF4\xAA\x65\xB4\xB2\xA8\x42");  // 淡水河散步

  // 茶 (AF F9) is found in the Chinese tea note and the river walk.
  qm::CharHashRecord tea;
  ASSERT_TRUE(set.read_char_hash(qm::index_format::char_slot(0xAF, 0xF9), tea));
  std::vector<qm::PostingEntry> postings;
  ASSERT_TRUE(set.append_char_postings(tea.offset, tea.count, postings));
  std::set<uint32_t> docs;
  for (const auto& p : postings) docs.insert(p.document);
  EXPECT_TRUE(docs.count(8));  // tea-zh.txt
  EXPECT_TRUE(docs.count(6));  // river-zh.htm
  // The English word TEA is in tea-en.txt.
  bool found = false;
  for (uint32_t i = 0; i < set.word_count(); ++i) {
    qm::WordHashRecord w;
    ASSERT_TRUE(set.read_word_hash(i, w));
    if (w.word != "TEA") continue;
    uint32_t offset, count;
    ASSERT_TRUE(set.word_list_range(i, offset, count));
    std::vector<qm::PostingEntry> list;
    ASSERT_TRUE(set.append_word_postings(offset, count, list));
    found = std::any_of(list.begin(), list.end(), [](const auto& p) { return p.document == 7; });
  }
  EXPECT_TRUE(found);
  // Nothing from the script block of library-en.htm was indexed as a word.
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(IndexerProgramTest, PhraseDatabases) {
  doc("a.txt", "\xA4\xA4\xA4\xE5 text");  // 中文
  ini(std_db("SaveFile=1\nIndexType=1\n"));
  Output r = run();
  ASSERT_TRUE(r.end_mark) << r.raw;
  EXPECT_TRUE(fs::exists(work_ + "clist.db"));
  qm::IndexFileSet set;
  ASSERT_TRUE(set.open(work_, 1, false));
  EXPECT_TRUE(set.has_char_pairs());

  // A phrase database needs IndexType: the build ends at once and writes nothing.
  fs::remove_all(work_);
  ini(std_db("SaveFile=1\n"));
  r = run();
  EXPECT_FALSE(r.end_mark);
  ASSERT_EQ(r.lines.size(), 1u) << r.raw;
  EXPECT_EQ(r.lines[0].substr(0, 2), "3 ");
  EXPECT_FALSE(fs::exists(work_ + "cross.db"));
}

TEST_F(IndexerProgramTest, UnreadableDocumentsAreSkippedAndTheBuildGoesOn) {
  doc("a-good.txt", "alpha text");
  doc("b-report.doc", "binary");
  doc("c-broken.xls", "binary");
  doc("d-slow.pdf", "binary");
  doc("e-page.pgx", "binary");
  doc("f-no-tool.ppt", "binary");
  doc("g-last.htm", "<title>Last</title><p>omega</p>");
  const bool root = geteuid() == 0;
  if (!root) {
    doc("h-locked.txt", "secret");
    chmod((docs_ + "h-locked.txt").c_str(), 0);
  }
  // The framework's converter as a stand-in that does not serve (started without a
  // document it ends), each document read by a process of its own: a Word text, a failing
  // sheet, a slow PDF that leaves a grandchild (both must go when the limit passes) and a
  // presentation whose reader misses its program (the one-process road keeps no reason).
  tool("kvxdump", "case \"$4\" in\n"
                  "*.doc) printf '\\nReport\\n\\nbody text\\n' ;;\n"
                  "*.xls) exit 2 ;;\n"
                  "*.pdf) sleep 30 & echo $! > " + root_ + "grandchild; sleep 30 ;;\n"
                  "*.ppt) echo \"kvxdump: $4: format 7, status -5 catppt is not installed\" >&2; exit 1 ;;\n"
                  "esac");
  timeout_ms_ = 500;
  ini(std_db("LocalFileType=txt,doc,xls,pdf,pgx,ppt,htm\n"));
  Output r = run();
  ASSERT_TRUE(r.end_mark) << r.raw;
  EXPECT_EQ(r.with_code('0'), (Lines{"a-good.txt", "b-report.doc", "g-last.htm"}));
  Lines skipped;
  for (const std::string& s : r.with_code('1'))
    if (s.rfind("Skipped ", 0) == 0) skipped.push_back(s);
  ASSERT_EQ(skipped.size(), root ? 4u : 5u) << r.raw;
  EXPECT_NE(skipped[0].find("c-broken.xls: kvxdump failed (exit code 2)"), std::string::npos) << skipped[0];
  EXPECT_NE(skipped[1].find("d-slow.pdf: kvxdump ran past"), std::string::npos) << skipped[1];
  EXPECT_NE(skipped[2].find("e-page.pgx: page documents"), std::string::npos);
  EXPECT_NE(skipped[3].find("f-no-tool.ppt: "), std::string::npos);
  EXPECT_NE(skipped[3].find("kvxdump failed (exit code 1)"), std::string::npos) << skipped[3];
  if (!root) {
    EXPECT_NE(skipped[4].find("h-locked.txt"), std::string::npos);
  }
  EXPECT_EQ(r.lines.back(), root ? "1 3 documents indexed, 4 skipped"
                                 : "1 3 documents indexed, 5 skipped");

  // Every converter run was announced by its process id and then cleared with 0: the
  // four documents', and the first one's trial of a kept converter when it was seen at
  // work before it ended.
  Lines helpers = r.with_code('4');
  ASSERT_TRUE(helpers.size() == 8u || helpers.size() == 10u) << r.raw;
  for (size_t i = 0; i < helpers.size(); i += 2) {
    EXPECT_GT(std::stol(helpers[i]), 0);
    EXPECT_EQ(helpers[i + 1], "0");
  }
  std::ifstream in(root_ + "grandchild");
  long grandchild = 0;
  in >> grandchild;
  ASSERT_GT(grandchild, 0);
  for (int i = 0; i < 200 && !process_stopped(pid_t(grandchild)); ++i) usleep(10000);
  EXPECT_TRUE(process_stopped(pid_t(grandchild)));

  qm::IndexFileSet set;
  ASSERT_TRUE(set.open(work_, 0, false));
  EXPECT_EQ(set.document_count(), 3u);
}

// The documents that hold an English word (as the index keeps it, in capitals).
std::set<uint32_t> documents_with_word(qm::IndexFileSet& set, const std::string& word) {
  std::set<uint32_t> docs;
  for (uint32_t i = 0; i < set.word_count(); ++i) {
    qm::WordHashRecord w;
    if (!set.read_word_hash(i, w) || w.word != word) continue;
    uint32_t offset, count;
    std::vector<qm::PostingEntry> list;
    if (set.word_list_range(i, offset, count) && set.append_word_postings(offset, count, list))
      for (const auto& p : list) docs.insert(p.document);
  }
  return docs;
}

// Office documents that LibreOffice made from system texts are indexed by their words
// through the framework's kvxdump (of the converter folder the tests name), whatever their names say;
// none of their packages' member names is a word of the index. A binary file under a
// text name and a format without a reader are skipped with a line naming them.
TEST_F(IndexerProgramTest, OfficeDocumentsAreFoundByTheirWords) {
  for (const char* f : {"kvxdump", "libkvxzip.so", "libkvxpdf.so"})
    fs::create_symlink(std::string(QM_DIST_DIR) + "/" + f, tools_ + f);
  const std::string data = std::string(QM_SOURCE_DIR) + "/indexer/tests/data/office/";
  const std::pair<const char*, const char*> files[] = {
      {"a-bsd.docx", "bsd.docx"},         {"b-bsd.odt", "bsd.odt"},
      {"c-debian.xlsx", "debian.xlsx"},   {"d-debian.ods", "debian.ods"},
      {"e-renamed.txt", "bsd.docx"},      {"f-gnupg-help.rtf", "gnupg-help.rtf"},
      {"h-slides.pptx", "slides.pptx"}};
  for (const auto& [name, fixture] : files) doc(name, qm::test::read_file(data + fixture));
  doc("g-program.txt", qm::test::read_file("/bin/true"));
  ini(std_db("LocalFileType=txt,docx,xlsx,odt,ods,rtf,pptx\n"));
  Output r = run();
  ASSERT_TRUE(r.end_mark) << r.raw;
  EXPECT_EQ(r.with_code('0'), (Lines{"a-bsd.docx", "b-bsd.odt", "c-debian.xlsx", "d-debian.ods",
                                     "e-renamed.txt", "f-gnupg-help.rtf"}));
  Lines skipped;
  for (const std::string& s : r.with_code('1'))
    if (s.rfind("Skipped ", 0) == 0) skipped.push_back(s);
  ASSERT_EQ(skipped.size(), 2u) << r.raw;
  EXPECT_NE(skipped[0].find("g-program.txt: binary content"), std::string::npos) << skipped[0];
  EXPECT_NE(skipped[1].find("h-slides.pptx: no reader"), std::string::npos) << skipped[1];
  EXPECT_EQ(r.lines.back(), "1 6 documents indexed, 2 skipped");

  qm::IndexFileSet set;
  ASSERT_TRUE(set.open(work_, 0, false));
  ASSERT_EQ(set.document_count(), 6u);
  EXPECT_EQ(documents_with_word(set, "REDISTRIBUTION"), (std::set<uint32_t>{0, 1, 4}));
  EXPECT_EQ(documents_with_word(set, "BOOKWORM"), (std::set<uint32_t>{2, 3}));
  for (const char* member : {"XML", "RELS", "CONTENT", "TYPES", "MIMETYPE", "MANIFEST", "PK"})
    EXPECT_TRUE(documents_with_word(set, member).empty()) << member;
  // The RTF's title is its Unicode form: "GnuPG 線上說明".
  qm::CrossRecord cross;
  ASSERT_TRUE(set.read_cross(5, cross));
  EXPECT_EQ(set.read_paragraph(cross.fulltext_offset, 0).text,
            "GnuPG \xBD\x75\xA4\x57\xBB\xA1\xA9\xFA");
}

// The small Word, Excel and PowerPoint cases LibreOffice wrote, built through the kept
// framework converter: each is found by the words of its source and by none of the
// converters' marks. Documents whose reader gives no text (an encrypted Word file, a PDF
// without a text layer) are named with the reason and counted apart.
TEST_F(IndexerProgramTest, SmallOfficeCasesAndDocumentsWithoutText) {
  for (const char* f : {"kvxdump", "libkvxzip.so", "libkvxpdf.so"})
    fs::create_symlink(std::string(QM_DIST_DIR) + "/" + f, tools_ + f);
  const std::string data = std::string(QM_SOURCE_DIR) + "/filters/framework/tests/data/";
  const std::pair<const char*, const char*> files[] = {
      {"a-one-word.doc", "small/one-word.doc"},   {"b-link.doc", "small/link.doc"},
      {"c-pictures.doc", "small/picture-tables.doc"}, {"d-breaks.doc", "small/line-break.doc"},
      {"e-formulas.xls", "small/formulas.xls"},   {"f-slides.ppt", "office.ppt"}};
  for (const auto& [name, fixture] : files) doc(name, qm::test::read_file(data + fixture));
  doc("g-locked.doc", qm::test::encrypted_word_file());
  // A one-page PDF that only draws a line.
  const std::string drawing = "0 0 m 100 100 l S";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream"};
  const std::string pdf = qm::test::pdf_of_objects(objects);
  doc("h-drawing.pdf", pdf);
  ini(std_db("LocalFileType=doc,xls,ppt,pdf\n"));
  Output r = run();
  ASSERT_TRUE(r.end_mark) << r.raw;
  const Lines status = r.with_code('1');
  for (const char* line : {"No text in g-locked.doc: encrypted", "No text in h-drawing.pdf: no text layer"})
    EXPECT_NE(std::find(status.begin(), status.end(), line), status.end()) << line << "\n" << r.raw;
  EXPECT_EQ(r.lines.back(), "1 6 documents indexed, 0 skipped, 2 documents without text") << r.raw;

  qm::IndexFileSet set;
  ASSERT_TRUE(set.open(work_, 0, false));
  ASSERT_EQ(set.document_count(), 8u);
  struct Case {
    const char* word;  // as the index keeps it
    std::set<uint32_t> documents;
  } cases[] = {
      {"QUILLMERE", {0}},         {"MANUAL", {1, 3}},     {"REQUIRING", {1, 3}},  {"KNOWLEDGE", {1, 3}},
      {"REQUIRINGKNOWLEDGE", {}}, {"HYPERLINK", {}},      {"HTTPS", {}},          {"PIC", {}},
      {"ALPHA", {2}},             {"CHARLIE", {2}},       {"FOXTROT", {2}},       {"ONENEXT", {}},
      {"FRUITBASKET", {4}},       {"FALSE", {}},         {"42", {4}},            {"SLIDE", {5}},
  };
  for (const Case& c : cases) EXPECT_EQ(documents_with_word(set, c.word), c.documents) << c.word;
}

TEST_F(IndexerProgramTest, RefusedJobsEndWithALineOfCodeThree) {
  doc("a.txt", "alpha");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string db;
    const char* text_part;
  } cases[] = {
      {"mail database without DataInputPort", {"-ncl", "-w1", "-f10", "-x1"}, std_db(),
       "lacks DataInputPort"},
      {"mail with attachments", {"-mail", "-ncl", "-w1", "-f10", "-x1"}, std_db(),
       "lacks DataInputPort"},
      {"attachments alone", {"-mail", "-w1", "-f10", "-x1"}, std_db(), "lacks DataInputPort"},
      {"no id", {"-w1", "-f10"}, std_db(), "id"},
      {"unknown database", {"-w1", "-f10", "-x2"}, std_db(), "DB-2"},
      {"missing document folder", {"-w1", "-f10", "-x1"},
       "HtmlDir=" + root_ + "nowhere\nWorkDir=" + work_ + "\n", "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ini(c.db);
    Output r = run(c.args);
    EXPECT_FALSE(r.end_mark);
    ASSERT_EQ(r.lines.size(), 1u) << r.raw;
    EXPECT_EQ(r.lines[0].substr(0, 2), "3 ");
    EXPECT_NE(r.lines[0].find(c.text_part), std::string::npos) << r.lines[0];
  }
  // A document database rebuilt from the environment form carries -corvdoc.
  ini(std_db());
  Output r = run({"-corvdoc", "-w1", "-f10", "-x1"});
  EXPECT_TRUE(r.end_mark) << r.raw;
  EXPECT_EQ(r.with_code('0'), Lines{"a.txt"});
}

// A misspelt key: a warning that names the file, the section and the nearest key, and the
// refusal names the file and the key that is missing, with the misspelling.
TEST_F(IndexerProgramTest, AMisspeltKeyIsNamedWithTheFile) {
  doc("a.txt", "alpha");
  const std::string file = bin_ + "vesprin.ini";
  ini("HtmlDri=" + docs_ + "\nWorkDir=" + work_ + "\n");
  Output r = run();
  EXPECT_FALSE(r.end_mark);
  EXPECT_EQ(r.lines, (Lines{"1 Warning: Unknown key HtmlDri in [DB-1] of " + file + ": did you mean HtmlDir?",
                            "3 [DB-1] of " + file +
                                " lacks HtmlDir (HtmlDri= is not a key the system reads: did you mean HtmlDir?)"}))
      << r.raw;
  // With the folder named, the unknown key is only a warning and the build goes on.
  ini(std_db("Colour=red\n"));
  r = run();
  EXPECT_TRUE(r.end_mark) << r.raw;
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "1 Warning: Unknown key Colour in [DB-1] of " + file + ": no part of the system reads it");
}

// The cache files of the database go after a build, and only they: files of another name
// or without a cache file's first bytes, links, and other databases' files stay.
TEST_F(IndexerProgramTest, RemovesTheDatabaseKeywordCacheAfterABuild) {
  doc("a.txt", "alpha");
  const std::string cache = root_ + "cache/";
  const std::string cached = std::string("QMKW") + std::string(6, '\0');  // magic, sum, no word
  fs::create_directories(cache + "1A/41/42/4344");
  std::ofstream(cache + "1A/41/42/nos") << cached;
  std::ofstream(cache + "1A/41/42/4344/numhmfz") << cached;
  std::ofstream(cache + "1A/41/.wetfz.tmp123456") << cached;  // a rewrite cut short
  std::ofstream(cache + "1A/41/datfz") << "QMKC";               // the layout without the word
  std::ofstream(cache + "1A/41/dathm") << "QMKB";               // the layout with the build stamp
  fs::create_directories(cache + "1B/41");
  std::ofstream(cache + "1B/41/nos") << cached;  // another database
  const std::vector<std::string> kept = {"1A/notes.txt", "1A/41/nos.bak", "1A/41/wet", "1A/docs/nos"};
  fs::create_directories(cache + "1A/docs");
  std::ofstream(cache + "1A/notes.txt") << cached;
  std::ofstream(cache + "1A/41/nos.bak") << cached;
  std::ofstream(cache + "1A/41/wet") << "somebody's own file";
  std::ofstream(cache + "1A/docs/nos") << cached;  // not a folder of the cache's names
  fs::create_symlink(root_ + "outside", cache + "1A/41/nosfz");
  std::ofstream(root_ + "outside") << cached;
  ini(std_db(), "CacheDir=" + cache + "\n", 26);  // 26 is 1A
  Output r = run({"-w1", "-f10", "-x26"});
  ASSERT_TRUE(r.end_mark) << r.raw;
  EXPECT_FALSE(fs::exists(cache + "1A/41/42"));
  EXPECT_FALSE(fs::exists(cache + "1A/41/.wetfz.tmp123456"));
  EXPECT_FALSE(fs::exists(cache + "1A/41/datfz"));
  EXPECT_FALSE(fs::exists(cache + "1A/41/dathm"));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(cache + name)) << name;
  EXPECT_TRUE(fs::is_symlink(cache + "1A/41/nosfz"));
  EXPECT_TRUE(fs::exists(root_ + "outside"));
  EXPECT_TRUE(fs::exists(cache + "1B/41/nos"));

  // A folder of nothing but cache files goes whole.
  for (const std::string& name : kept) fs::remove(cache + name);
  fs::remove(cache + "1A/41/nosfz");
  fs::remove(cache + "1A/docs");
  fs::create_directories(cache + "1A/41/42");
  std::ofstream(cache + "1A/41/42/nos") << cached;
  r = run({"-w1", "-f10", "-x26"});
  ASSERT_TRUE(r.end_mark) << r.raw;
  EXPECT_FALSE(fs::exists(cache + "1A"));
}

// Two indexers on one database (cron and the desktop): the second is refused while the
// first runs, naming it, and the first's set is the one that stands; with -wait it waits
// for the first to end and then builds; the lock of a killed build is taken over.
TEST_F(IndexerProgramTest, OneBuildAtATimePerDatabase) {
  doc("a.txt", "alpha");
  doc("b.doc", "binary");
  ini(std_db("LocalFileType=txt,doc\n"));
  tool("kvxdump", "sleep 60");
  timeout_ms_ = 60000;
  {
    qm::test::LiveIndexer first(command({"-w1", "-f10", "-x1"}), 30000);
    ASSERT_FALSE(first.wait_for("4 ").empty());  // in its converter, holding the lock
    Output second = run();
    EXPECT_FALSE(second.end_mark) << second.raw;
    EXPECT_EQ(second.exit_code, 1);
    ASSERT_EQ(second.with_code('3').size(), 1u) << second.raw;
    const std::string refusal = second.with_code('3')[0];
    EXPECT_NE(refusal.find("Another build of this database is running (indexer -x1, process "),
              std::string::npos) << refusal;
    EXPECT_NE(refusal.find(", started "), std::string::npos) << refusal;
    EXPECT_TRUE(second.with_code('0').empty());
    // A database of its own builds meanwhile: the lock is the database's.
    ini(std_db("LocalFileType=txt,doc\n") + "[DB-2]\nHtmlDir=" + docs_ + "\nWorkDir=" + root_ +
            "db2/\nLocalFileType=txt\n[INDEX]\n2=1\n");
    Output other = run({"-w1", "-f10", "-x2"});
    EXPECT_TRUE(other.end_mark) << other.raw;
    ini(std_db("LocalFileType=txt,doc\n"));
    first.signal(SIGKILL);
    first.reap();
  }
  // The killed build's converter is still sleeping; its lock went with it.
  tool("kvxdump", "[ $# -gt 0 ] && printf '\\nconverted\\n'");
  Output r = run();
  ASSERT_TRUE(r.end_mark) << r.raw;
  EXPECT_EQ(r.exit_code, 0);
  const Lines status = r.with_code('1');
  EXPECT_TRUE(std::any_of(status.begin(), status.end(), [](const std::string& s) {
    return s.rfind("Took over the build lock of a build that did not end (indexer -x1, process ", 0) == 0;
  })) << r.raw;
  EXPECT_EQ(r.with_code('0'), (Lines{"a.txt", "b.doc"}));

  // A build given -wait waits for the running one and then builds. The document is
  // changed, so that the first build converts it again instead of taking its kept text.
  doc("b.doc", "binary, edited");
  tool("kvxdump", "[ $# -gt 0 ] && sleep 1 && printf '\\nconverted\\n'");
  qm::test::LiveIndexer first(command({"-w1", "-f10", "-x1"}), 30000);
  ASSERT_FALSE(first.wait_for("4 ").empty());
  Output waited = run({"-wait30", "-w1", "-f10", "-x1"});
  EXPECT_TRUE(waited.end_mark) << waited.raw;
  EXPECT_EQ(waited.exit_code, 0);
  ASSERT_FALSE(waited.lines.empty());
  EXPECT_EQ(waited.lines[0].rfind("1 Waiting for the running build of the database to end (indexer -x1, process ", 0), 0u)
      << waited.raw;
  EXPECT_TRUE(parse(first.rest()).end_mark);  // the first ended first, normally
  first.reap();
}

// A document folder that cannot be read ends the build with a line naming it, a failed
// exit and the previous index in place (not an empty one); a folder below it that cannot
// be read is passed over, and named and counted at the end. As nobody when the test runs
// as root, so that folder modes apply.
TEST_F(IndexerProgramTest, UnreadableFoldersKeepTheIndexOrAreNamed) {
  doc("a.txt", "alpha");
  doc("locked/b.txt", "beta");
  doc("open/c.txt", "gamma");
  doc("README", "no extension");
  doc("open/picture.jpg", "not listed");
  ini(std_db("LocalFileType=txt\n"));
  run_unprivileged();
  Output first = run();
  ASSERT_TRUE(first.end_mark) << first.raw;
  EXPECT_EQ(first.lines.back(), "1 3 documents indexed, 0 skipped, 2 files of other types passed over");

  ASSERT_EQ(chmod((docs_ + "locked").c_str(), 0), 0);
  Output r = run();
  ASSERT_TRUE(r.end_mark) << r.raw;
  EXPECT_EQ(r.with_code('0'), (Lines{"a.txt", "open/c.txt"}));
  const Lines status = r.with_code('1');
  EXPECT_NE(std::find(status.begin(), status.end(), "Cannot read the folder locked/: Permission denied"),
            status.end()) << r.raw;
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[r.lines.size() - 2], "1 Not indexed: the folder locked/ cannot be read (Permission denied)");
  EXPECT_EQ(r.lines.back(),
            "1 2 documents indexed, 0 skipped, 2 files of other types passed over, 1 folder that cannot be read");
  {
    qm::IndexFileSet set;
    ASSERT_TRUE(set.open(work_, 0, false));
    EXPECT_EQ(set.document_count(), 2u);
  }

  ASSERT_EQ(chmod(docs_.c_str(), 0), 0);
  r = run();
  ASSERT_EQ(chmod(docs_.c_str(), 0755), 0);
  EXPECT_FALSE(r.end_mark) << r.raw;
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(r.with_code('3').size(), 1u) << r.raw;
  EXPECT_EQ(r.with_code('3')[0], "Cannot read the document folder " + docs_ +
                                     ": Permission denied; the previous index is kept");
  qm::IndexFileSet set;
  ASSERT_TRUE(set.open(work_, 0, false));
  EXPECT_EQ(set.document_count(), 2u);
  ASSERT_EQ(chmod((docs_ + "locked").c_str(), 0755), 0);  // for the clean-up
}

// Builds that meet a folder they cannot read, a configuration whose cache folder takes in
// the database's folders, or a link in place of their lock: each fails with a line that
// names the folder or file, keeps the previous set byte for byte and changes nothing else
// (the documents, a file a link leads to). Read errors of the disk are injected. As nobody
// when the test runs as root, so that folder modes apply.
TEST_F(IndexerProgramTest, WhatCannotBeReadOrIsNotItsOwnKeepsThePreviousSet) {
  doc("a.txt", "alpha");
  doc("d.txt", "delta");
  doc("sub/b.txt", "beta");
  doc("sub/c.txt", "gamma");
  const std::string keys = std_db("LocalFileType=txt\n");
  ini(keys);
  run_unprivileged();
  ASSERT_TRUE(run().end_mark);
  const std::string outside = root_ + "outside.txt";
  std::ofstream(outside) << "somebody's file";
  ASSERT_EQ(chmod(outside.c_str(), 0666), 0);  // writable by the build, whoever runs it
  const auto set_before = snapshot(work_);
  const auto docs_before = snapshot(docs_);
  ASSERT_EQ(set_before.count("cross.db"), 1u);

  const std::string kept = "; the previous index is kept";
  const std::string own = ": the keyword cache needs a folder of its own";
  struct Case {
    std::string name;
    std::function<void()> make, undo;
    std::vector<std::string> faults;
    std::string vesprin;  // [VESPRIN] keys
    std::string more;     // a second database, [DB-2], listed in [INDEX]
    std::string refusal;  // the '3' line
  };
  auto none = [] {};
  const std::vector<Case> cases = {
      {"a document folder that can be listed but not entered",
       [&] { chmod(docs_.c_str(), 0444); }, [&] { chmod(docs_.c_str(), 0755); }, {}, "", "",
       "Cannot read the document folder " + docs_ + ": Permission denied" + kept},
      {"a document folder that can be entered but not listed",
       [&] { chmod(docs_.c_str(), 0311); }, [&] { chmod(docs_.c_str(), 0755); }, {}, "", "",
       "Cannot read the document folder " + docs_ + ": Permission denied" + kept},
      {"a read error in the document folder's listing", none, none,
       {"QM_FAULT_READDIR=" + docs_}, "", "",
       "Cannot read the document folder " + docs_ + ": Input/output error" + kept},
      {"a read error at the document folder's first entry", none, none,
       {"QM_FAULT_READDIR=" + docs_, "QM_FAULT_READDIR_AFTER=0"}, "", "",
       "Cannot read the document folder " + docs_ + ": Input/output error" + kept},
      {"CacheDir holding the document and index folders", none, none, {}, "CacheDir=" + root_ + "\n", "",
       "CacheDir " + root_ + " and the HtmlDir of [DB-1], " + docs_ + ", lie one inside the other" + own},
      {"CacheDir as the index folder", none, none, {}, "CacheDir=" + work_ + "\n", "",
       "CacheDir " + work_ + " and the WorkDir of [DB-1], " + work_ + ", lie one inside the other" + own},
      {"CacheDir inside the document folder", none, none, {}, "CacheDir=" + docs_ + "sub/\n", "",
       "CacheDir " + docs_ + "sub/ and the HtmlDir of [DB-1], " + docs_ + ", lie one inside the other" + own},
      {"CacheDir holding another database's documents", none, none, {}, "CacheDir=" + root_ + "cache/\n",
       "[DB-2]\nHtmlDir=" + root_ + "cache/2/\nWorkDir=" + root_ + "db2/\n",
       "CacheDir " + root_ + "cache/ and the HtmlDir of [DB-2], " + root_ +
           "cache/2/, lie one inside the other" + own},
      {"another database with the same index folder", none, none, {}, "",
       "[DB-2]\nHtmlDir=" + root_ + "other/\nWorkDir=" + work_ + "\n",
       "[DB-1] and [DB-2] have the same WorkDir, " + work_ + ": each database needs an index folder of its own"},
      {"a link as the build lock",
       [&] { fs::remove(work_ + "index.build"); fs::create_symlink(outside, work_ + "index.build"); },
       [&] { fs::remove(work_ + "index.build"); }, {}, "", "",
       "Cannot lock the index folder: cannot open " + work_ + "index.build: a symbolic link stands in its place"},
      {"a link as the replacement lock",
       [&] { fs::remove(work_ + "index.lock"); fs::create_symlink(outside, work_ + "index.lock"); },
       [&] { fs::remove(work_ + "index.lock"); }, {}, "", "",
       "Cannot write the index: cannot open " + work_ + "index.lock: a symbolic link stands in its place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(bin_ + "vesprin.ini") << "[VESPRIN]\n" << c.vesprin << "[INDEX]\n1=1\n"
                                        << (c.more.empty() ? "" : "2=1\n") << "[DB-1]\n" << keys << c.more;
    c.make();
    inject(c.faults);
    Output r = run();
    inject({});
    c.undo();
    EXPECT_FALSE(r.end_mark) << r.raw;
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.with_code('3').size(), 1u) << r.raw;
    EXPECT_EQ(r.with_code('3')[0], c.refusal);
    EXPECT_EQ(changed(snapshot(work_), set_before), std::vector<std::string>{});
    EXPECT_EQ(changed(snapshot(docs_), docs_before), std::vector<std::string>{});
    EXPECT_EQ(qm::test::read_file(outside), "somebody's file");
    EXPECT_TRUE(temporaries().empty());
  }
  ini(keys);
  Output r = run();
  ASSERT_TRUE(r.end_mark) << r.raw;
  EXPECT_EQ(r.with_code('0'), (Lines{"a.txt", "d.txt", "sub/b.txt", "sub/c.txt"}));
}

// A folder below the document folder, or a file, that cannot be read is named, counted
// and passed over; the build goes on with the rest.
TEST_F(IndexerProgramTest, UnreadableSubfoldersAndFilesAreNamedAndCounted) {
  doc("a.txt", "alpha");
  doc("d.txt", "delta");
  doc("sub/b.txt", "beta");
  doc("sub/c.txt", "gamma");
  ini(std_db("LocalFileType=txt\n"));
  run_unprivileged();
  const std::string sub = docs_ + "sub";
  struct Case {
    std::string name;
    int mode;  // of sub/
    std::vector<std::string> faults;
    Lines indexed;
    std::string line;     // a status line
    std::string summary;  // the last line
  };
  const std::vector<Case> cases = {
      {"a subfolder that can be listed but not entered", 0444, {}, {"a.txt", "d.txt"},
       "Cannot read the folder sub/: Permission denied",
       "2 documents indexed, 0 skipped, 1 folder that cannot be read"},
      {"a subfolder that cannot be listed", 0311, {}, {"a.txt", "d.txt"},
       "Cannot read the folder sub/: Permission denied",
       "2 documents indexed, 0 skipped, 1 folder that cannot be read"},
      {"a read error in a subfolder's listing", 0755, {"QM_FAULT_READDIR=" + sub + "/"}, {"a.txt", "d.txt"},
       "Cannot read the folder sub/: Input/output error",
       "2 documents indexed, 0 skipped, 1 folder that cannot be read"},
      {"a read error looking at a file", 0755, {"QM_FAULT_LSTAT=" + docs_ + "d.txt"},
       {"a.txt", "sub/b.txt", "sub/c.txt"}, "Skipped d.txt: Input/output error",
       "3 documents indexed, 1 skipped"},
      {"a read error looking at a subfolder", 0755, {"QM_FAULT_LSTAT=" + sub}, {"a.txt", "d.txt"},
       "Skipped sub: Input/output error", "2 documents indexed, 1 skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chmod(sub.c_str(), mode_t(c.mode)), 0);
    inject(c.faults);
    Output r = run();
    inject({});
    ASSERT_EQ(chmod(sub.c_str(), 0755), 0);
    ASSERT_TRUE(r.end_mark) << r.raw;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.with_code('0'), c.indexed);
    const Lines status = r.with_code('1');
    EXPECT_NE(std::find(status.begin(), status.end(), c.line), status.end()) << r.raw;
    EXPECT_EQ(r.lines.back(), "1 " + c.summary);
    qm::IndexFileSet set;
    ASSERT_TRUE(set.open(work_, 0, false));
    EXPECT_EQ(set.document_count(), c.indexed.size());
  }
}

TEST_F(IndexerProgramTest, InterruptedBuildsLeaveThePreviousDatabase) {
  doc("a.txt", "alpha");
  ini(std_db("LocalFileType=txt,doc\n"));
  ASSERT_TRUE(run().end_mark);

  // The second build hangs in a converter; the desktop terminates it and its helper.
  doc("b.doc", "binary");
  tool("kvxdump", "sleep 60");
  timeout_ms_ = 60000;
  {
    qm::test::LiveIndexer live(command({"-w1", "-f10", "-x1"}), 30000);
    std::string helper = live.wait_for("4 ");
    ASSERT_FALSE(helper.empty());
    live.signal(SIGKILL);
    live.reap();
    kill(-pid_t(std::stol(helper)), SIGKILL);
  }
  {
    qm::IndexFileSet set;
    ASSERT_TRUE(set.open(work_, 0, false));
    ASSERT_EQ(set.document_count(), 1u);
    std::string path;
    ASSERT_TRUE(set.read_path(0, path));
    EXPECT_EQ(path, "a.txt");
  }
  EXPECT_FALSE(temporaries().empty());  // what the killed build left

  // A stop request ends the build between documents, kills the converter and cleans up.
  {
    qm::test::LiveIndexer live(command({"-w1", "-f10", "-x1"}), 30000);
    std::string helper = live.wait_for("4 ");
    ASSERT_FALSE(helper.empty());
    live.signal(SIGTERM);
    // By the time the job's end is announced, its temporary files (and the killed
    // build's, cleared at its start) are gone: the desktop may kill it right away.
    EXPECT_NE(live.wait_for("3 "), "");
    EXPECT_TRUE(temporaries().empty());
    Output r = parse(live.rest());
    live.reap();
    EXPECT_FALSE(r.end_mark);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back().substr(0, 2), "3 ");
    for (int i = 0; i < 200 && !process_stopped(pid_t(std::stol(helper))); ++i) usleep(10000);
    EXPECT_TRUE(process_stopped(pid_t(std::stol(helper))));
  }
  {
    qm::IndexFileSet set;
    ASSERT_TRUE(set.open(work_, 0, false));
    EXPECT_EQ(set.document_count(), 1u);
  }

  // The next good build replaces the set and clears the leftovers.
  tool("kvxdump", "[ $# -gt 0 ] && printf '\\nconverted\\n'");
  Output r = run();
  ASSERT_TRUE(r.end_mark) << r.raw;
  EXPECT_EQ(r.with_code('0'), (Lines{"a.txt", "b.doc"}));
  EXPECT_TRUE(temporaries().empty());
  qm::IndexFileSet set;
  ASSERT_TRUE(set.open(work_, 0, false));
  EXPECT_EQ(set.document_count(), 2u);
}

// A rebuild converts only the converted documents whose files changed: the others take
// the text the last build kept in the index folder. The index files are byte for byte
// those of a build that converts everything again (-reconvert) and of a build into an
// empty folder; the text of a file that is gone is dropped, and a damaged entry is read
// as absent (its document converted again).
TEST_F(IndexerProgramTest, RebuildConvertsOnlyWhatChanged) {
  doc("a.txt", "alpha plain text");
  doc("b.doc", "bravo binary");
  doc("c.doc", "charlie binary");
  doc("d.doc", "delta binary");
  // The stand-in converter notes each file it converts and gives a text made of it.
  const std::string runs = root_ + "runs";
  tool("kvxdump", "[ -n \"$4\" ] || exit 1; echo \"$4\" >> " + runs +
                      "; printf '\\nReport\\n\\nbody of '; cat \"$4\"");
  ini(std_db("LocalFileType=txt,doc\n"));
  auto converted = [&] {
    Lines out;
    std::ifstream in(runs);
    for (std::string l; std::getline(in, l);) out.push_back(fs::path(l).filename());
    fs::remove(runs);
    return out;
  };
  // The index files of the folder, by name (the kept text and the locks aside).
  auto index_files = [&](const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename();
      if (e.path().extension() == ".db" && name != "keptext.db") out[name] = qm::test::read_file(e.path());
    }
    return out;
  };
  auto build = [&](const std::vector<std::string>& args = {"-w1", "-f10", "-x1"}) {
    Output r = run(args);
    EXPECT_TRUE(r.end_mark) << r.raw;
    return index_files(work_);
  };

  const auto first = build();
  EXPECT_EQ(converted(), (Lines{"b.doc", "c.doc", "d.doc"}));
  EXPECT_GT(first.size(), 5u);
  EXPECT_EQ(build(), first);
  EXPECT_EQ(converted(), Lines{});

  doc("c.doc", "charlie binary, edited");
  const auto edited = build();
  EXPECT_EQ(converted(), Lines{"c.doc"});
  EXPECT_NE(edited, first);
  EXPECT_EQ(build({"-reconvert", "-w1", "-f10", "-x1"}), edited);
  EXPECT_EQ(converted(), (Lines{"b.doc", "c.doc", "d.doc"}));
  {
    const std::string fresh = root_ + "fresh/";
    ini(std_db("LocalFileType=txt,doc\n") + "[DB-2]\nHtmlDir=" + docs_ + "\nWorkDir=" + fresh +
        "\nLocalFileType=txt,doc\n[INDEX]\n2=1\n");
    Output r = run({"-w1", "-f10", "-x2"});
    EXPECT_TRUE(r.end_mark) << r.raw;
    EXPECT_EQ(index_files(fresh), edited);
    converted();
  }

  // The kept text of a file that is gone goes with it.
  fs::remove(docs_ + "d.doc");
  const auto without = build();
  EXPECT_EQ(converted(), Lines{});
  std::string kept = qm::test::read_file(work_ + "keptext.db");
  EXPECT_EQ(kept.find("d.doc"), std::string::npos);
  ASSERT_NE(kept.find("b.doc"), std::string::npos);

  // A damaged byte in b.doc's text: its entry is absent, the document converted again.
  const size_t text = kept.find("body of bravo");
  ASSERT_NE(text, std::string::npos);
  kept[text + 2] ^= 0x20;
  std::ofstream(work_ + "keptext.db", std::ios::binary) << kept;
  EXPECT_EQ(build(), without);
  EXPECT_EQ(converted(), Lines{"b.doc"});
  // A kept file cut short reads as far as it is whole.
  kept = qm::test::read_file(work_ + "keptext.db");
  std::ofstream(work_ + "keptext.db", std::ios::binary) << kept.substr(0, kept.size() - 3);
  EXPECT_EQ(build(), without);
  EXPECT_EQ(converted(), Lines{"c.doc"});
}

}  // namespace
