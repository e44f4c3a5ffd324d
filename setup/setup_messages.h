// The setup helpers' messages to the person installing: a caption and a text in Big5,
// each with its English form (setup_english). A handler set through
// setupaid_set_message_handler takes them in Big5 (the installer's own dialogs, tests).
// Without one they go to standard error as "caption: text" in the person's language, as
// the desktop chooses it: Chinese under a Traditional Chinese locale, converted to the
// locale's charset with iconv, else English (also when the charset cannot hold the
// Chinese). Used by every setup_ module that reports to the user, and by quillmere-setup
// for its own lines.
#pragma once
#include <string>
#include <string_view>

namespace qm {

// Message texts and captions, Big5.
// "在您的系統上並沒有發現任何正式安裝的瀏覽器"
inline constexpr const char* kMsgNoBrowser =
    "\xa6\x62\xb1\x7a\xaa\xba\xa8\x74\xb2\xce\xa4\x57\xa8\xc3\xa8\x53\xa6\xb3\xb5\x6f\xb2\x7b"
    "\xa5\xf4\xa6\xf3\xa5\xbf\xa6\xa1\xa6\x77\xb8\xcb\xaa\xba\xc2\x73\xc4\xfd\xbe\xb9";
// "警告"
inline constexpr const char* kCapWarning = "\xc4\xb5\xa7\x69";
inline constexpr const char* kMsgRunBrowserFail = "Fail";
inline constexpr const char* kCapBrowser = "Browser";
// "無法找到 Home Page 所在的目錄 %s !" (%s: the folder given)
inline constexpr const char* kMsgNoHomeDir =
    "\xb5\x4c\xaa\x6b\xa7\xe4\xa8\xec Home Page \xa9\xd2\xa6\x62\xaa\xba\xa5\xd8\xbf\xfd %s !";
// "無法讀取設定檔 %s !" (%s: the configuration file's path)
inline constexpr const char* kMsgNoIniFile =
    "\xb5\x4c\xaa\x6b\xc5\xaa\xa8\xfa\xb3\x5d\xa9\x77\xc0\xc9 %s !";
// "設定檔 %s 的 [VESPRIN] 節中沒有 Searcher (查詢程式的網址) !"
inline constexpr const char* kMsgNoSearcherKey =
    "\xb3\x5d\xa9\x77\xc0\xc9 %s \xaa\xba [VESPRIN] \xb8\x60\xa4\xa4\xa8\x53\xa6\xb3 Searcher "
    "(\xac\x64\xb8\xdf\xb5\x7b\xa6\xa1\xaa\xba\xba\xf4\xa7\x7d) !";
// "設定檔 %s 不存在，請依 README 第 3 步的說明寫好它 !"
inline constexpr const char* kMsgIniFileMissing =
    "\xb3\x5d\xa9\x77\xc0\xc9 %s \xa4\xa3\xa6\x73\xa6\x62\xa1\x41\xbd\xd0\xa8\xcc README \xb2\xc4 3 \xa8\x42\xaa\xba\xbb\xa1\xa9\xfa\xbc\x67\xa6\x6e\xa5\xa6 !";
// "設定檔 %s 以 UTF-16 (Unicode) 儲存，系統無法讀取。請改以 UTF-8 或 Big5 (ANSI) 儲存 !"
inline constexpr const char* kMsgIniFileUtf16 =
    "\xb3\x5d\xa9\x77\xc0\xc9 %s \xa5\x48 UTF-16 (Unicode) \xc0\x78\xa6\x73\xa1\x41\xa8\x74\xb2\xce\xb5\x4c\xaa\x6b\xc5\xaa\xa8\xfa\xa1\x43\xbd\xd0\xa7\xef\xa5\x48 UTF-8 \xa9\xce Big5 (ANSI) \xc0\x78\xa6\x73 !";
// "設定檔 %s 沒有列出資料庫的 [INDEX] 節，查詢首頁的每次查詢都會失敗。請將該節命名為 [INDEX]，
// 並在其中列出每個資料庫，例如 1=1 !" (%s: the file, and the misspelt section found)
inline constexpr const char* kMsgNoIndexSection =
    "\xb3\x5d\xa9\x77\xc0\xc9 %s \xa8\x53\xa6\xb3\xa6\x43\xa5\x58\xb8\xea\xae\xc6\xae\x77\xaa\xba [INDEX] \xb8\x60\xa1\x41\xac\x64\xb8\xdf\xad\xba\xad\xb6\xaa\xba\xa8\x43\xa6\xb8\xac\x64\xb8\xdf\xb3\xa3\xb7\x7c\xa5\xa2\xb1\xd1\xa1\x43\xbd\xd0\xb1\x4e\xb8\xd3\xb8\x60\xa9\x52\xa6\x57\xac\xb0 [INDEX]\xa1\x41\xa8\xc3\xa6\x62\xa8\xe4\xa4\xa4\xa6\x43\xa5\x58\xa8\x43\xad\xd3\xb8\xea\xae\xc6\xae\x77\xa1\x41\xa8\xd2\xa6\x70 1=1 !";
// "設定檔 %s 的 [INDEX] 節中沒有啟用的資料庫：在其中列出資料庫 (例如 1=1) 並再次執行此命令之前，
// 查詢首頁的查詢都會失敗 !"
inline constexpr const char* kMsgNoActiveDatabase =
    "\xb3\x5d\xa9\x77\xc0\xc9 %s \xaa\xba [INDEX] \xb8\x60\xa4\xa4\xa8\x53\xa6\xb3\xb1\xd2\xa5\xce\xaa\xba\xb8\xea\xae\xc6\xae\x77\xa1\x47\xa6\x62\xa8\xe4\xa4\xa4\xa6\x43\xa5\x58\xb8\xea\xae\xc6\xae\x77 (\xa8\xd2\xa6\x70 1=1) \xa8\xc3\xa6\x41\xa6\xb8\xb0\xf5\xa6\xe6\xa6\xb9\xa9\x52\xa5\x4f\xa4\xa7\xab\x65\xa1\x41\xac\x64\xb8\xdf\xad\xba\xad\xb6\xaa\xba\xac\x64\xb8\xdf\xb3\xa3\xb7\x7c\xa5\xa2\xb1\xd1 !";
// "設定錯誤"
inline constexpr const char* kCapSetupError = "\xb3\x5d\xa9\x77\xbf\xf9\xbb\x7e";
// "找不到 %s !\n無法產生正確的查詢首頁 !" (%s: the page's path)
inline constexpr const char* kMsgNoSearchPage =
    "\xa7\xe4\xa4\xa3\xa8\xec %s !\n"
    "\xb5\x4c\xaa\x6b\xb2\xa3\xa5\xcd\xa5\xbf\xbd\x54\xaa\xba\xac\x64\xb8\xdf\xad\xba\xad\xb6 !";
// "找不到 %s !\n無法產生正確的遠程管理首頁 !"
inline constexpr const char* kMsgNoAdminPage =
    "\xa7\xe4\xa4\xa3\xa8\xec %s !\n"
    "\xb5\x4c\xaa\x6b\xb2\xa3\xa5\xcd\xa5\xbf\xbd\x54\xaa\xba\xbb\xb7\xb5\x7b\xba\xde\xb2\x7a"
    "\xad\xba\xad\xb6 !";
// "錯誤"
inline constexpr const char* kCapError = "\xbf\xf9\xbb\x7e";

using SetupMessageSink = void (*)(const char* caption, const char* text);

// Sets the sink (nullptr: standard error).
void setup_set_message_sink(SetupMessageSink sink);
// Shows one message: caption and text are Big5 constants of this file; the text's "%s"
// is replaced by argument (a path, as the file system holds it).
void setup_message(std::string_view caption, std::string_view text, std::string_view argument = {});
// The English of a Big5 constant of this file; the text itself for any other.
std::string_view setup_english(std::string_view big5);
// "zh_TW" when LC_ALL, LC_MESSAGES or LANG (the first one set) names a Traditional
// Chinese locale (zh_TW, zh_HK, zh_Hant), else "en".
std::string setup_language();
// A text for the terminal: the Big5 one converted to the locale's charset under a Chinese
// locale, else (or when it cannot be converted) the English one.
std::string setup_shown(std::string_view big5, std::string_view english);
// text with its one "%s" replaced by argument.
std::string setup_format(std::string_view text, std::string_view argument);
// Big5 text in the charset of the current locale; the text itself when there is no
// conversion.
std::string setup_big5_to_locale(std::string_view text);

}  // namespace qm
