// Tests of the builder's reports in the desktop's language: the builder's own sentences
// (the summary, status and failure lines, with paths and reasons inside) in zh_TW, a
// clause a newer builder adds after the summary kept, and unknown lines, English and the
// panel's document names left as they came.
#include "desktop/indexing/builder_report.h"

#include <gtest/gtest.h>

#include <string>

#include "common/big5_codec.h"

namespace {

std::string big5(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(qm::big5_from_utf8(utf8, out)) << utf8;
  return out;
}

std::string zh(const std::string& report_utf8) {
  return qm::big5_to_utf8(qm::builder_report_shown(big5(report_utf8), "zh_TW"));
}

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
  EXPECT_EQ(qm::big5_to_utf8(*panel), "正在寫入索引檔  40%");
  EXPECT_FALSE(qm::builder_panel_shown("/d/a.txt", "Writing the index files", "zh_TW"));
  EXPECT_FALSE(qm::builder_panel_shown("/d/a.txt", "", "zh_TW"));
}

}  // namespace
