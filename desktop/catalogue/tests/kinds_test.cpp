// The document kinds against files made in a scratch folder: each box's LocalFileType,
// read by the configuration's own extension match (common/config.h, the one the index
// builder filters its documents with), takes exactly the files of its kind, OpenDocument
// and Office 2007+ ones among them; an entry an older form wrote ("doc" only) loads with
// its box ticked and is saved with its whole kind. And the From_ line test of the Unix
// mailbox kind over first lines nobody here shaped for it.
#include "desktop/catalogue/kinds.h"

#include <dirent.h>

#include <map>
#include <set>

#include "common/config.h"
#include "desktop/catalogue/database_entry.h"
#include "desktop/catalogue/entries.h"
#include "desktop/catalogue/tests/catalogue_fixture.h"

namespace qm::test {
namespace {

// Which box a file belongs to, by the rule in words: Word documents (doc, dot, docx,
// odt), spreadsheets (xls, xlsx, ods), slides (ppt, pps), web pages (htm, html, shtml,
// xhtml), plain text (txt, text), and one extension each for page documents, PDF and
// RTF. Slide packages (pptx, odp) have no reader and no box; nor has a file without an
// extension.
const std::map<std::string, unsigned> kFiles = {
    {"notes.txt", kTypeText},      {"notes.text", kTypeText},    {"page.htm", kTypeWeb},
    {"page2.HTML", kTypeWeb},      {"ssi.shtml", kTypeWeb},      {"x.xhtml", kTypeWeb},
    {"scan.pgx", kTypePageDoc},
    {"old.doc", kTypeWord},        {"form.dot", kTypeWord},      {"new.docx", kTypeWord},
    {"free.odt", kTypeWord},       {"LOUD.ODT", kTypeWord},      {"old.xls", kTypeSheet},
    {"new.xlsx", kTypeSheet},      {"free.ods", kTypeSheet},     {"talk.ppt", kTypeSlides},
    {"show.pps", kTypeSlides},     {"paper.pdf", kTypePdf},      {"letter.rtf", kTypeRtf},
    {"deck.pptx", 0},              {"deck.odp", 0},              {"README", 0},
    {"build.log", 0},              {"archive.docx.bak", 0},
};

class KindsTest : public CatalogueTest {};

TEST_F(KindsTest, EachBoxTakesTheFilesOfItsKind) {
  const std::string folder = dir_.sub("docs");
  for (const auto& [name, box] : kFiles) write_file(folder + name, "x");
  // The names as the folder lists them.
  std::vector<std::string> listed;
  DIR* d = opendir(folder.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') listed.push_back(e->d_name);
  closedir(d);
  ASSERT_EQ(listed.size(), kFiles.size());

  std::set<unsigned> boxes;
  for (const DocumentTypeKind& kind : document_type_kinds()) {
    boxes.insert(kind.bit);
    const StringList list = string_split_list(local_file_type_value(kind.bit, ""));
    for (const std::string& name : listed)
      EXPECT_EQ(db_has_extension(list, name) != 0, kFiles.at(name) == kind.bit)
          << name << " in the box of " << local_file_type_value(kind.bit, "");
  }
  EXPECT_EQ(boxes.size(), 8u);
  // Every box together: every file that has a kind, and no other.
  const StringList all = string_split_list(local_file_type_value(0xFF, ""));
  for (const std::string& name : listed) EXPECT_EQ(db_has_extension(all, name) != 0, kFiles.at(name) != 0) << name;
}

TEST_F(KindsTest, AnOlderEntryShowsItsBoxAndIsSavedWithItsWholeKind) {
  write_config({{1, "Old", true, "LocalFileType=doc,xls,log\n"},
                {2, "Mixed", true, "LocalFileType=txt,ODT,xlsx,ini\n"}});
  DatabaseCatalog cat(dir_.path());
  DatabaseEntryFields f;
  ASSERT_TRUE(LoadDatabaseEntry(cat, 1, f));
  EXPECT_TRUE(f.doc && f.xls);
  EXPECT_FALSE(f.txt || f.htm || f.pgx || f.ppt || f.pdf || f.rtf);
  EXPECT_EQ(f.other_ext, "log");
  f.doc_folder = dir_.sub("docs");
  ASSERT_EQ(SaveDatabaseEntry(cat, 1, f, false), 0);
  EXPECT_EQ(ini_value("DB-1", "LocalFileType").value_or(""), "doc,dot,docx,odt,xls,xlsx,ods");

  // A package's or OpenDocument extension ticks its box rather than standing as plain text.
  DatabaseEntryFields g;
  ASSERT_TRUE(LoadDatabaseEntry(cat, 2, g));
  EXPECT_TRUE(g.txt && g.doc && g.xls);
  EXPECT_FALSE(g.htm || g.pgx || g.ppt || g.pdf || g.rtf);
  EXPECT_EQ(g.other_ext, "ini");
}

TEST(MailKinds, FromLineShape) {
  const struct {
    const char* head;
    bool mailbox;
  } cases[] = {
      // Python's mailbox.mbox, Thunderbird, mutt and a mail server with a zone.
      {"From MAILER-DAEMON Sat Dec 12 05:04:33 2026\nSubject: a\n", true},
      {"From - Sat Dec 12 05:04:33 2026\r\nX-Mozilla-Status: 0001\r\n", true},
      {"From alice@example.org Fri Dec 11 11:52:53 2026\n", true},
      {"From bob@example.org Thu Jan  1 00:00 +0000 1970\n", true},
      // A header, a sentence, a quoted line, a summary file, an empty file.
      {"From: alice@example.org\nTo: bob\n", false},
      {"From here on we go by train.\n", false},
      {">From alice@example.org Fri Dec 11 11:52:53 2026\n", false},
      {"// <!-- <mdb:mork:z v=\"1.4\"/> -->\n", false},
      {"", false},
      // The date on the second line does not count.
      {"Subject: x\nFrom alice@example.org Fri Dec 11 11:52:53 2026\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(starts_with_from_line(c.head), c.mailbox) << c.head;
}

TEST(MailKinds, EveryKindOnceWithItsFinder) {
  std::set<int> stored;
  for (const MailKindInfo& k : mail_kinds()) {
    EXPECT_TRUE(stored.insert(k.kind).second) << k.kind;
    EXPECT_EQ(mail_kind_info(k.kind), &k);
    EXPECT_EQ(!k.mask.empty(), k.finder == MailFinder::FileMask) << k.kind;
    // Only a store kind's sources are store folders; only a file's summary has a mailbox beside.
    EXPECT_EQ(is_store_mail_kind(k.kind), k.finder == MailFinder::Store) << k.kind;
    EXPECT_TRUE(!k.source_beside || k.finder == MailFinder::FileMask) << k.kind;
  }
  // The values older entries hold keep their meaning; the Unix mailbox is offered first.
  EXPECT_EQ(stored, (std::set<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mail_kinds().front().kind, kMailUnixMbox);
  EXPECT_EQ(mail_kind_info(kMailOutlookExpress4)->mask, "*.mbx");
  EXPECT_EQ(mail_kind_info(kMailOutlookExpress5)->mask, "*.dbx");
  EXPECT_EQ(mail_kind_info(kMailOutlook)->finder, MailFinder::Store);
  EXPECT_EQ(mail_kind_info(6), nullptr);
  EXPECT_EQ(mail_kind_info(-1), nullptr);
  EXPECT_FALSE(is_store_mail_kind(6));
  // Netscape's .snm is the summary of the mailbox named without it.
  EXPECT_TRUE(mail_kind_info(kMailNetscape)->source_beside);
  EXPECT_FALSE(mail_kind_info(kMailEudora)->source_beside);
}

}  // namespace
}  // namespace qm::test
