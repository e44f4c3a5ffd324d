// The builder's reports in the desktop's language (see builder_report.h). Each sentence
// is a pattern of literal pieces and numbered parts ({1}, {2}); a part ends where the
// next literal piece begins (the first time it appears), the last part of a pattern at
// the end of the line. The report is read as UTF-8 first (progress_text_utf8), so its
// paths show whole whichever way the builder wrote them; the Chinese forms are UTF-8.
#include "desktop/indexing/builder_report.h"

#include <algorithm>
#include <vector>

#include "desktop/indexing/progress_parser.h"

namespace qm {
namespace {

struct Sentence {
  const char* english;  // the builder's words (the steps of indexer/builder.cpp, indexer/mail_build.cpp)
  const char* chinese;  // zh_TW, UTF-8
  bool last_is_reason;  // the last part is a reason, itself put in the language
};

// Longer sentences first where one begins another.
constexpr Sentence kSentences[] = {
    {"{1} documents indexed, {2} skipped", "已索引 {1} 份文件，略過 {2} 份", false},
    {"{1} documents to index", "共有 {1} 份文件要索引", false},
    {"Writing the index files", "正在寫入索引檔", false},
    {"Looking for documents in {1}", "正在 {1} 中尋找文件", false},
    {"Skipped {1}: {2}", "已略過 {1}：{2}", true},
    {"Cannot read the folder {1}: {2}", "無法讀取資料夾 {1}：{2}", true},
    {"Only the start of {1} pages of {2} is indexed: they are too long", "{2} 有 {1} 頁太長，只索引了開頭", false},
    {"Only the start of {1} is indexed: it is too long", "{1} 太長，只索引了開頭", false},
    {"Page {1} of {2} is left out: {3}", "{2} 的第 {1} 頁未索引：{3}", true},
    {"{1} of {2} pages of {3} cannot be read and are left out", "{3} 有 {1} 頁（共 {2} 頁）無法讀取，未索引", false},
    {"Page documents are skipped: {1}", "已略過頁面文件：{1}", true},
    {"Cannot create the index folder {1}", "無法建立索引資料夾 {1}", false},
    {"Cannot write the index: {1}", "無法寫入索引：{1}", true},
    {"Stopped; the previous index is kept", "已中止，保留先前的索引", false},
    {"The document folder does not exist: {1}", "文件資料夾不存在：{1}", false},
    {"Out of memory !", "記憶體不足！", false},
    {"The build failed: {1}", "建立索引失敗：{1}", true},
    {"No database id (-x<id>) given", "未指定資料庫編號 (-x<id>)", false},
    {"Bad database id: {1}", "資料庫編號不正確：{1}", false},
    {"Web addresses are not indexed: {1}", "網址不能建立索引：{1}", false},
    {"The mail database lacks DataInputPort", "郵件資料庫缺少 DataInputPort 設定", false},
    {"The mail gateway cannot be loaded: {1}", "無法載入郵件閘道：{1}", false},
    {"The mail gateway lacks its functions: {1}", "郵件閘道缺少所需的函式：{1}", false},
    {"Cannot create the staging folder in {1}", "無法在 {1} 中建立暫存資料夾", false},
    {"The mail store refused the login: {1}", "郵件儲存區拒絕登入：{1}", false},
    {"The mail source cannot be opened: {1}", "無法開啟郵件來源：{1}", false},
    // Reasons that follow a sentence above.
    {"the document has no pages", "文件沒有任何頁面", false},
    {"the text of its pages cannot be read", "無法讀取其頁面的文字", false},
    {"{1} cannot be loaded: {2}", "無法載入 {1}：{2}", false},
    {"{1} is not loaded", "未載入 {1}", false},
};

// A pattern cut at its parts: literal pieces, and after each the number of the part that
// follows it (0 after the last piece).
struct Piece {
  std::string_view literal;
  int part = 0;
};

std::vector<Piece> pieces_of(std::string_view pattern) {
  std::vector<Piece> out;
  size_t start = 0;
  for (;;) {
    const size_t open = pattern.find('{', start);
    if (open == std::string_view::npos || open + 2 >= pattern.size() || pattern[open + 2] != '}' ||
        pattern[open + 1] < '1' || pattern[open + 1] > '9') {
      out.push_back({pattern.substr(start), 0});
      return out;
    }
    out.push_back({pattern.substr(start, open - start), pattern[open + 1] - '0'});
    start = open + 3;
  }
}

// Matches text against a pattern from its start: the parts and the unmatched rest.
bool match(std::string_view text, std::string_view pattern, std::vector<std::string_view>& parts,
           std::string_view& rest) {
  const std::vector<Piece> pieces = pieces_of(pattern);
  parts.assign(10, {});
  size_t at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (text.substr(at, p.literal.size()) != p.literal) return false;
    at += p.literal.size();
    if (p.part == 0) break;
    const std::string_view next = pieces[i + 1].literal;
    size_t end;
    if (next.empty()) {
      end = text.size();  // the last part runs to the end of the line
    } else {
      end = text.find(next, at);
      if (end == std::string_view::npos) return false;
    }
    if (end == at) return false;  // every part holds something
    parts[size_t(p.part)] = text.substr(at, end - at);
    at = end;
  }
  rest = text.substr(at);
  return true;
}

std::string shown(std::string_view report, int depth) {
  for (const Sentence& s : kSentences) {
    std::vector<std::string_view> parts;
    std::string_view rest;
    if (!match(report, s.english, parts, rest)) continue;
    std::string out;
    const std::vector<Piece> pieces = pieces_of(s.chinese);
    int last_part = 0;
    for (const Piece& p : pieces_of(s.english)) last_part = std::max(last_part, p.part);
    for (const Piece& p : pieces) {
      out += p.literal;
      if (p.part == 0) continue;
      const std::string_view part = parts[size_t(p.part)];
      out += s.last_is_reason && p.part == last_part && depth < 2 ? shown(part, depth + 1) : std::string(part);
    }
    return out + std::string(rest);
  }
  return std::string(report);
}

}  // namespace

std::string builder_report_shown(std::string_view report, std::string_view language) {
  const std::string text = progress_text_utf8(report);
  if (language != "zh_TW") return text;
  return shown(text, 0);
}

std::optional<std::string> builder_panel_shown(std::string_view panel, std::string_view status,
                                               std::string_view language) {
  if (status.empty() || panel.substr(0, status.size()) != status) return std::nullopt;
  return builder_report_shown(status, language) + progress_text_utf8(panel.substr(status.size()));
}

}  // namespace qm
