// Tests of the builder's reports in the desktop's language: the builder's own sentences
// (the summary, status and failure lines, with paths and reasons inside) in zh_TW, a
// clause a newer builder adds after the summary kept, and unknown lines, English and the
// panel's document names left as they came; and the real builder's lines about folders
// whose names Big5 holds, lacks, or would write as bytes that read as UTF-8, as the
// desktop reads them from its pipe.
#include "desktop/indexing/builder_report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/big5_codec.h"
#include "desktop/indexing/builder_run.h"
#include "desktop/indexing/command_line.h"
#include "testsupport/test_files.h"

namespace {

std::string big5(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(qm::big5_from_utf8(utf8, out)) << utf8;
  return out;
}

// The report as the builder writes it (its Chinese in Big5), shown in Chinese.
std::string zh(const std::string& report_utf8) { return qm::builder_report_shown(big5(report_utf8), "zh_TW"); }

TEST(BuilderReport, SentencesInChineseWithTheirParts) {
  const struct {
    const char* report;
    const char* shown;
  } cases[] = {
      {"1 documents indexed, 0 skipped", "已索引 1 份文件，略過 0 份"},
      {"12345 documents indexed, 500 skipped", "已索引 12345 份文件，略過 500 份"},
      // A clause a newer builder adds after the summary goes on as it came.
      {"5 documents indexed, 3 skipped, 2 of them for their type",
       "已索引 5 份文件，略過 3 份, 2 of them for their type"},
      {"Looking for documents in /home/amy/文件", "正在 /home/amy/文件 中尋找文件"},
      {"20 documents to index", "共有 20 份文件要索引"},
      {"Writing the index files", "正在寫入索引檔"},
      {"The document folder does not exist: /gone/docs", "文件資料夾不存在：/gone/docs"},
      {"Stopped; the previous index is kept", "已中止，保留先前的索引"},
      // A known reason inside a sentence is put in Chinese too; an unknown one (a system
      // error text) stays.
      {"Skipped /d/b.pgx: the document has no pages", "已略過 /d/b.pgx：文件沒有任何頁面"},
      {"Skipped /d/c.doc: Permission denied", "已略過 /d/c.doc：Permission denied"},
      {"Cannot write the index: No space left on device", "無法寫入索引：No space left on device"},
      {"Page documents are skipped: libpaglet.so cannot be loaded: not found",
       "已略過頁面文件：無法載入 libpaglet.so：not found"},
      {"The mail store refused the login: /m/Inbox", "郵件儲存區拒絕登入：/m/Inbox"},
      // Not the builder's sentences: as they came.
      {"report.txt", "report.txt"},
      {"", ""},
      {"documents indexed, 0 skipped", "documents indexed, 0 skipped"},
      {"收件匣", "收件匣"},
  };
  for (const auto& c : cases) EXPECT_EQ(zh(c.report), c.shown) << c.report;
}

TEST(BuilderReport, EnglishAndPanels) {
  EXPECT_EQ(qm::builder_report_shown("1 documents indexed, 0 skipped", "en"), "1 documents indexed, 0 skipped");
  // A panel that begins with the status (the percent after it) shows the status in
  // Chinese; a document's name in the panel is left alone.
  auto panel = qm::builder_panel_shown("Writing the index files  40%", "Writing the index files", "zh_TW");
  ASSERT_TRUE(panel);
  EXPECT_EQ(*panel, "正在寫入索引檔  40%");
  EXPECT_FALSE(qm::builder_panel_shown("/d/a.txt", "Writing the index files", "zh_TW"));
  EXPECT_FALSE(qm::builder_panel_shown("/d/a.txt", "", "zh_TW"));
}

// The real index builder over a document folder, the missing one (its '3' line) and an
// existing one (its status lines), read as the job queue reads them: each folder's name
// shows whole in the report and the status, in English and in Chinese.
TEST(BuilderReport, FolderNamesFromTheRealBuilderShowWhole) {
  qm::test::TempDir tmp("qm-report-");
  const std::string bin = tmp.sub("bin");
  std::filesystem::create_symlink(std::string(QM_DIST_DIR) + "/indexer", bin + "indexer");
  const struct {
    const char* what;
    std::string name;   // the folder's bytes on disk
    std::string shown;  // UTF-8
  } cases[] = {
      {"a letter Big5 lacks", "jos\xC3\xA9", "jos\xC3\xA9"},
      {"characters Big5 holds", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
      // Their Big5 bytes C3 A9 C4 A7 read as UTF-8 too.
      {"Big5 that reads as UTF-8", "\xE7\x9F\x87\xE8\x97\xB9", "\xE7\x9F\x87\xE8\x97\xB9"},
      {"a name of the old system in Big5", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string docs = tmp.path() + c.name + "/";
    const std::string shown_docs = tmp.path() + c.shown + "/";
    for (const bool exists : {false, true}) {
      if (exists) {
        std::filesystem::create_directories(docs);
        qm::test::write_file(docs + "a.txt", "words\n");
      }
      std::ofstream(bin + "vesprin.ini") << "[VESPRIN]\n[INDEX]\n1=1\n[DB-1]\nHtmlDir=" << docs
                                         << "\nWorkDir=" << tmp.path() << "work/\nLocalFileType=txt\n";
      std::vector<std::string> statuses;
      qm::BuilderRunInfo info;
      const std::atomic<bool> stop{false};
      const int result = qm::builder_run(
          qm::indexer_command_line(bin, qm::IndexerKind::DocumentRebuild, 1, 1).argv, stop,
          [&](const qm::ProgressLine& line) {
            if (line.code == '1') statuses.push_back(line.text);
          },
          &info);
      if (!exists) {
        EXPECT_EQ(result, qm::kJobFailed);
        EXPECT_EQ(qm::builder_report_shown(info.report, "en"), "The document folder does not exist: " + shown_docs);
        EXPECT_EQ(qm::builder_report_shown(info.report, "zh_TW"), "文件資料夾不存在：" + shown_docs);
        continue;
      }
      EXPECT_EQ(result, qm::kJobCompleted) << info.report;
      ASSERT_FALSE(statuses.empty());
      EXPECT_EQ(qm::progress_text_utf8(statuses.front()), "Looking for documents in " + shown_docs);
      auto panel = qm::builder_panel_shown(statuses.front(), statuses.front(), "zh_TW");
      ASSERT_TRUE(panel);
      EXPECT_EQ(*panel, "正在 " + shown_docs + " 中尋找文件");
    }
  }
}

}  // namespace
