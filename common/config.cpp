// The configuration loader; see config.h.
#include "common/config.h"

#include <algorithm>
#include <climits>

#include "common/dbid.h"
#include "common/files.h"
#include "common/html.h"
#include "common/ini.h"
#include "platform/paths.h"
#include "platform/shares.h"

namespace qm {
namespace {

// Byte limits handed to cut(), each one below the number in its name: a 300-byte CacheDir keeps
// its first 259 bytes, or fewer when the last Big5 pair would be split.
constexpr size_t kText260 = 259;
constexpr size_t kText1024 = 1023;

// A decimal number at the start of the value: blanks, an optional sign, digits up to the
// first other byte; 0 without digits. Values beyond the int range saturate.
int to_int(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
    // Stopping at INT_MAX + 1 keeps v from growing on a long run of digits and still lets a
    // negative value land exactly on INT_MIN: "-2147483648" becomes -(INT_MAX + 1); a positive
    // value past the range is brought back to INT_MAX below.
    if (v > INT_MAX) {
      v = static_cast<long long>(INT_MAX) + 1;
      break;
    }
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

// The keys the system reads in [VESPRIN]: the search engine's, the desktop's and the
// setup helpers'.
constexpr std::string_view kVesprinKeys[] = {
    "CacheDir", "CacheFile", "MatchRate", "Precision", "ActivePage", "UseOtherSearcher",
    "Searcher", "Marker", "HomePage", "SystemAdm", "TmplFirstQuery", "TmplNextQuery",
    "TmplZeroHit", "TmplError", "ParaPerPage", "MarkBeginText", "MarkEndText", "PageSavePath",
    "MaxParsingTime", "ContentType", "UseProxy", "ProxyIP", "ProxyPort", "DirDepth",
    "DownToDepth", "TraverseOpt", "ShutdownModem", "Connection", "DialupEntry", "TextExtName",
    "EngFile", "IdxAnimate", "KeyColorIndex", "KeyColorBGIndex", "KeySize", "PageViewer",
    "ResultCount", "TxtExtType", "AutoIndex"};
// The keys of a database's section: the common loader's and those the desktop keeps.
constexpr std::string_view kDatabaseKeys[] = {
    "HtmlDir", "WorkDir", "HomeUrl", "Description", "DefaultHTML", "TraverseAll", "CgiEnabled",
    "UrlIgnoreCase", "NotesDomino", "CodeConvert", "TitleParagraph", "SaveFile", "HomePageURL",
    "MaxDisplayRows", "TitleOnly", "IndexType", "TitleTag", "DataInputPort", "Mail", "MetaTag",
    "LocalFileType", "RemoteFileType", "ASP", "DB_Kind", "ODBC_DSN", "DB_Table", "DB_User",
    "DB_Passwd", "Table_Key", "Table_Doc", "Key_Data_Type", "Attach", "Group", "MailKey",
    "MailType", "LastBuild"};

// Folds ASCII capitals only, so Big5 bytes and other high bytes compare unchanged.
char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Single-letter insertions, deletions and changes from a to b, case-blind.
size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the edit table is kept; diagonal holds the previous row's value at j - 1 before it
  // is overwritten. "Seacher" to "Searcher" gives 1, one inserted r.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Of names, the one reached from word by the fewest single-letter edits (case-blind),
// when at most two are needed and fewer than half of word's letters change; "" when none.
template <typename Names>
std::string nearest_name(std::string_view word, const Names& names) {
  std::string_view best;
  // Starting at 3 accepts only distances 0 to 2, and the strict < keeps the first of equally near
  // names. The d * 2 < size test lets a 7-letter "Seacher" take distance 1, but a 3-letter word
  // only distance 1 at most and a 2-letter word nothing but an exact match.
  size_t best_distance = 3;
  for (std::string_view name : names) {
    const size_t d = edit_distance(word, name);
    if (d < best_distance && d * 2 < word.size()) {
      best = name;
      best_distance = d;
    }
  }
  return std::string(best);
}

// " (Seacher= is not a key the system reads: did you mean Searcher?)" when an unknown key
// of the section is nearest to the key; "" otherwise.
std::string misspelt_hint(const std::vector<Config::UnknownKey>& unknown, std::string_view section,
                          std::string_view key) {
  // The section is compared case-blind, the nearest name exactly; the first matching unknown key
  // supplies the hint.
  for (const Config::UnknownKey& u : unknown)
    if (string_icmp(u.section, section) == 0 && u.nearest == key)
      return " (" + u.key + "= is not a key the system reads: did you mean " + u.nearest + "?)";
  return std::string();
}

// The file as messages name it: a relative path (a program started as bin/indexer)
// joined to the current directory, so the person knows which file is meant.
std::string shown_file_name(const std::string& path) {
  // Empty and absolute paths are returned as they are, and so is a relative one when the current
  // directory cannot be told; a leading "./" is dropped before joining.
  if (path.empty() || path[0] == '/') return path;
  std::string dir = platform_current_dir();
  return dir.empty() ? path : path_join(dir, path.substr(path.compare(0, 2, "./") == 0 ? 2 : 0));
}

// "Fail to read INI file <file>: [section], key is missing\r\n": a required key is absent.
std::string missing_key_message(const std::string& file, std::string_view section, std::string_view key,
                                const std::vector<Config::UnknownKey>& unknown) {
  // For example "Fail to read INI file /srv/a.ini: [VESPRIN], Searcher is missing", then the hint
  // if an unknown key is nearest to Searcher, then CR LF.
  std::string message = "Fail to read INI file " + file + ": [";
  message += section;
  message += "], ";
  message += key;
  message += " is missing";
  message += misspelt_hint(unknown, section, key);
  message += "\r\n";
  return message;
}

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// An absent or empty value never begins with c, so begins_with flags are off unless the value is
// given and starts with the character.
bool begins_with(const std::optional<std::string>& v, char c) { return v && !v->empty() && (*v)[0] == c; }

// Cuts a text to at most n bytes without leaving half a Big5 pair at the end.
std::string cut(std::string text, size_t n) {
  if (text.size() <= n) return text;
  // Advances a whole character at a time: with n = 5 and text "ab" followed by two Big5 pairs, pos
  // goes 1, 2, 4, and the next pair would end at 6, so 4 bytes are kept. A length of 0 from
  // big5_char_len also stops the walk there.
  size_t pos = 0;
  while (pos < n) {
    size_t len = big5_char_len(text, pos);
    if (len == 0 || pos + len > n) break;
    pos += len;
  }
  text.resize(pos);
  return text;
}

std::string trim_blanks(std::string text) {
  // Only spaces are trimmed; tabs stay.
  string_trim(text, " ");
  return text;
}

// A folder value: a network path of a share of this computer becomes its local path;
// either way "\" becomes "/" and the folder ends in "/" (an empty value stays empty).
std::string folder_value(const std::string& value) {
  // When path_to_share yields a local path for the value, that path is used instead of the value
  // itself.
  std::string local;
  std::string out = path_to_share(value, local) ? local : value;
  path_add_slash(out);
  return out;
}

// Pieces of text at the separators, in order; "*.ext" loses "*." when strip_star.
std::vector<std::string> split_pieces(std::string_view text, std::string_view separators,
                                      bool strip_star) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t b = text.find_first_not_of(separators, pos);
    if (b == std::string_view::npos) break;
    size_t e = text.find_first_of(separators, b);
    if (e == std::string_view::npos) e = text.size();
    std::string_view piece = text.substr(b, e - b);
    // Only pieces longer than two bytes lose "*.", so a bare "*." survives; db_has_extension looks
    // for it to match file names without a dot.
    if (strip_star && piece.size() > 2 && piece[0] == '*' && piece[1] == '.') piece.remove_prefix(2);
    // Runs of separators are skipped first, so no piece is ever empty.
    pieces.emplace_back(piece);
    pos = e;
  }
  return pieces;
}

// The values of keys "1", "2", ... of section, up to the first missing number, in order.
StringList numbered_list(const IniTree& tree, const std::string& section) {
  StringList list;
  // insert_after on a running tail keeps the file's order in the forward list. Numbers stop at the
  // first gap: keys 1, 2 and 4 give two values.
  auto tail = list.before_begin();
  for (unsigned n = 1;; ++n) {
    std::optional<std::string> v = tree.get(section, std::to_string(n));
    if (!v) break;
    tail = list.insert_after(tail, *v);
  }
  return list;
}

}  // namespace

// ---- DatabaseTable ------------------------------------------------------------------

int DatabaseTable::slot_of(uint16_t id) const {
  // Id 0 never matches; otherwise the first slot holding the id is returned.
  if (id == 0) return -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Id == id) return static_cast<int>(i);
  return -1;
}

void DatabaseTable::clear() {
  entries.clear();
  StopPathLists.clear();
  AliasLists.clear();
}

// ---- Config -------------------------------------------------------------------------

bool Config::read_settings(const IniTree& tree, const std::string& program_dir,
                           bool require_page_keys) {
  SearchSettings& s = settings;
  // Every field is reset first, so a key absent from this file does not keep a value from an
  // earlier load.
  s = SearchSettings{};
  auto get = [&](const char* key) { return tree.get("VESPRIN", key); };

  // The folder always ends in "/", also a share's local path, since cache file names are
  // joined to it directly.
  if (auto v = get("CacheDir")) s.CacheDir = folder_value(cut(*v, kText260));
  s.CacheFile = begins_with(get("CacheFile"), '1');
  auto v = get("MatchRate");
  // "30" becomes 50, "abc" reads as 0 and also becomes 50; absent gives 70.
  s.MatchRate = v ? clamp_int(to_int(*v), 50, 100) : 70;
  v = get("Precision");
  s.Precision = v ? clamp_int(to_int(*v), -100, 100) : 100;
  if ((v = get("ActivePage"))) s.ActivePage = trim_blanks(cut(*v, kText1024));
  if ((v = get("UseOtherSearcher"))) s.UseOtherSearcher = trim_blanks(cut(*v, kText1024));

  v = get("Searcher");
  // Searcher, HomePage and SystemAdm are the only reasons this can fail, and only when
  // require_page_keys is set; otherwise an absent key leaves an empty string.
  if (!v && require_page_keys) {
    error_ = missing_key_message(loaded_file_, "VESPRIN", "Searcher", unknown_keys_);
    return false;
  }
  s.Searcher = cut(v.value_or(std::string()), kText260);
  v = get("Marker");
  // An empty value or one beginning with a blank counts as not given. Then a Searcher of
  // "/cgi-bin/search" gives "/cgi-bin/marker", and a Searcher without a slash gives plain
  // "marker".
  if (v && !v->empty() && (*v)[0] != ' ') {
    s.Marker = cut(*v, kText260);
    s.MarkerGiven = true;
  } else {
    // The hit viewer sits beside the search engine.
    size_t slash = s.Searcher.rfind('/');
    s.Marker = slash == std::string::npos ? "marker" : s.Searcher.substr(0, slash + 1) + "marker";
    s.Marker = cut(s.Marker, kText260);
    s.MarkerGiven = false;
  }
  v = get("HomePage");
  if (!v && require_page_keys) {
    error_ = missing_key_message(loaded_file_, "VESPRIN", "HomePage", unknown_keys_);
    return false;
  }
  s.HomePage = cut(v.value_or(std::string()), kText260);
  size_t slash = s.HomePage.rfind('/');
  s.HomePageBase = slash == std::string::npos ? std::string() : s.HomePage.substr(0, slash + 1);
  v = get("SystemAdm");
  if (!v && require_page_keys) {
    error_ = missing_key_message(loaded_file_, "VESPRIN", "SystemAdm", unknown_keys_);
    return false;
  }
  s.SystemAdm = cut(v.value_or(std::string()), kText260);

  // The value is dereferenced unchecked; every call below comes after v was found present.
  auto template_path = [&](const std::optional<std::string>& value) {
    return cut(path_backslash_to_slash(*value), kText260);
  };
  if ((v = get("TmplFirstQuery"))) s.TmplFirstQuery = template_path(v);
  v = get("TmplNextQuery");
  // Depends on TmplFirstQuery having been read just above, so these two lines must stay in this
  // order.
  s.TmplNextQuery = v ? template_path(v) : s.TmplFirstQuery;
  if ((v = get("TmplZeroHit"))) s.TmplZeroHit = template_path(v);
  if ((v = get("TmplError"))) s.TmplError = template_path(v);

  v = get("ParaPerPage");
  s.ParaPerPage = v ? to_int(*v) : 15;
  // The mark texts are read through get_text, as Description is, not through get.
  v = tree.get_text("VESPRIN", "MarkBeginText");
  s.MarkBeginText = v ? *v : kDefaultMarkBeginText;
  v = tree.get_text("VESPRIN", "MarkEndText");
  s.MarkEndText = v ? *v : "</FONT>";
  v = get("PageSavePath");
  // program_dir comes from program_dir_for and ends in "/" or is empty, so the default is a
  // WebPages folder beside the configuration or a relative "WebPages/".
  s.PageSavePath = v ? cut(path_backslash_to_slash(*v), kText260) : program_dir + "WebPages/";
  path_add_slash(s.PageSavePath);
  v = get("MaxParsingTime");
  s.MaxParsingTime = v ? to_int(*v) : 60;
  // A value below 10 falls back to 60, not to 10, while one above 600 is held at 600: "5" gives
  // 60, "900" gives 600.
  if (s.MaxParsingTime < 10) s.MaxParsingTime = 60;
  if (s.MaxParsingTime > 600) s.MaxParsingTime = 600;
  v = get("ContentType");
  s.ContentType = v ? *v : kDefaultContentType;
  s.UseProxy = begins_with(get("UseProxy"), '1');
  if ((v = get("ProxyIP"))) s.ProxyIP = cut(*v, kText1024);
  if ((v = get("ProxyPort"))) s.ProxyPort = to_int(*v);
  v = get("DirDepth");
  // At least 1: "0" or "-3" gives 1.
  s.DirDepth = v ? std::max(to_int(*v), 1) : 10;
  v = get("DownToDepth");
  s.DownToDepth = v ? std::max(to_int(*v), 1) : 1;
  v = get("TraverseOpt");
  s.TraverseOpt = v ? to_int(*v) : 0;
  // Anything outside 0 to 4 becomes 0.
  if (s.TraverseOpt < 0 || s.TraverseOpt > 4) s.TraverseOpt = 0;
  s.ShutdownModem = begins_with(get("ShutdownModem"), '1');
  s.Connection = begins_with(get("Connection"), '1');
  if ((v = get("DialupEntry"))) s.DialupEntry = cut(*v, kText1024);
  return true;
}

void Config::read_desktop_settings(const IniTree& tree, const std::string& program_dir) {
  SearchSettings& s = settings;
  s = SearchSettings{};
  if (auto v = tree.get("VESPRIN", "TextExtName")) {
    // Commas and blanks separate the extensions; "*." is not stripped here, unlike
    // string_split_list. Each piece is handed to stringlist_prepend in the order of the value.
    for (const std::string& piece : split_pieces(*v, ", ", false)) stringlist_prepend(s.TextExtName, piece);
  }
  auto v = tree.get("VESPRIN", "PageSavePath");
  // Cut at 1023 bytes here, where read_settings cuts the same key at 259.
  s.PageSavePath = v ? cut(path_backslash_to_slash(*v), kText1024) : program_dir + "WebPages/";
  path_add_slash(s.PageSavePath);
}

bool Config::read_database(const IniTree& tree, size_t slot, uint16_t id) {
  // The table grows to hold slot; the entry is reset and given its id before any return, so
  // slot_of finds it even when this returns false.
  if (slot >= table.entries.size()) table.entries.resize(slot + 1);
  DatabaseEntry& e = table.entries[slot];
  e = DatabaseEntry{};
  e.Id = id;
  std::optional<std::string> index = tree.get("INDEX", std::to_string(id));
  if (!index) return false;
  // A value beginning with '0' marks an inactive database, skipped unless the id set includes
  // inactive ones.
  if (!index->empty() && (*index)[0] == '0' && !ids_.include_inactive()) return false;

  const bool desktop = profile_ == CommonProfile::Desktop;
  const std::string section = "DB-" + std::to_string(id);
  auto get = [&](const char* key) { return tree.get(section, key); };
  auto text = [&](const char* key, std::string_view absent = {}) {
    auto v = get(key);
    return v ? *v : std::string(absent);
  };
  // flag_unless0 is on when the key is absent; flag_if1 is off when it is absent.
  auto flag_unless0 = [&](const char* key) { return begins_with(get(key), '0') ? 0 : 1; };
  auto flag_if1 = [&](const char* key) { return begins_with(get(key), '1') ? 1 : 0; };

  if (auto v = get("HtmlDir")) {
    std::string dir = *v;
    // An http address is kept as written; anything else gets the folder treatment.
    e.HtmlDir = url_is_http(dir, profile_) ? dir : folder_value(dir);
  }
  if (auto v = get("WorkDir")) e.WorkDir = folder_value(*v);
  e.HomeUrl = text("HomeUrl");
  // Shown on pages: Big5, also from a file saved as UTF-8.
  e.Description = tree.get_text(section, "Description").value_or(std::string());
  e.DefaultHTML = text("DefaultHTML", desktop ? "index.html" : "index.htm");
  e.TraverseAll = flag_unless0("TraverseAll");
  e.CgiEnabled = flag_unless0("CgiEnabled");
  // The stored flag is the inverse of the key: absent or anything but a leading '1' keeps case.
  e.UrlKeepCase = begins_with(get("UrlIgnoreCase"), '1') ? 0 : 1;
  e.NotesDomino = text("NotesDomino");
  e.CodeConvert = text("CodeConvert");
  auto v = get("TitleParagraph");
  e.TitleParagraph = v ? to_int(*v) : 1;
  e.SaveFile = flag_if1("SaveFile");
  v = get("HomePageURL");
  // Falls back to settings.HomePage, so settings must be read before the databases, as load and
  // load_for_build do.
  e.HomePageURL = v ? *v : settings.HomePage;
  v = get("MaxDisplayRows");
  e.MaxDisplayRows = v ? clamp_int(to_int(*v), 1, 6) : 6;
  e.TitleOnly = flag_if1("TitleOnly");
  v = get("IndexType");
  e.IndexType = v ? to_int(*v) : 0;
  if (!desktop) e.TitleTag = text("TitleTag");
  e.DataInputPort = text("DataInputPort");
  // The leading number of the text: "8080x" gives 8080, empty gives 0.
  e.DataInputPortValue = to_int(e.DataInputPort);
  e.Mail = flag_if1("Mail");
  if (!desktop) {
    if ((v = get("MetaTag"))) e.MetaTag = string_split_list(*v);
    v = get("LocalFileType");
    e.LocalFileType = string_split_list(v ? *v : std::string());
    // An absent value, or one holding only separators, gets the default list.
    if (e.LocalFileType.empty()) e.LocalFileType = string_split_list("htm,html,txt");
    v = get("RemoteFileType");
    e.RemoteFileType = string_split_list(v ? *v : std::string());
    if (e.RemoteFileType.empty()) e.RemoteFileType = string_split_list("htm,html,txt");
  }
  e.ASP = text("ASP");
  e.DB_Kind = text("DB_Kind");
  e.ODBC_DSN = text("ODBC_DSN");
  e.DB_Table = text("DB_Table");
  e.DB_User = text("DB_User");
  e.DB_Passwd = text("DB_Passwd");
  e.Table_Key = text("Table_Key");
  e.Table_Doc = text("Table_Doc");
  e.Key_Data_Type = text("Key_Data_Type");
  return true;
}

void Config::load_lists(const IniTree& tree) {
  // One stop-path list and one alias list per slot, in the same order as table.entries.
  free_lists();
  size_t n = ids_.count();
  table.StopPathLists.resize(n);
  table.AliasLists.resize(n);
  for (size_t slot = 0; slot < n; ++slot) {
    std::string id = std::to_string(ids_.id(slot));
    table.StopPathLists[slot] = numbered_list(tree, "StopPath-" + id);
    table.AliasLists[slot] = numbered_list(tree, "Alias-" + id);
  }
}

void Config::free_lists() {
  table.StopPathLists.clear();
  table.AliasLists.clear();
}

void Config::free() {
  // Resets settings and the table; the id set, the loaded file name and the error texts are left
  // alone.
  settings = SearchSettings{};
  table.clear();
}

std::string Config::program_dir_for(const std::string& path) const {
  if (!program_dir_.empty()) return program_dir_;
  // A set program directory wins; else "conf/a.ini" gives "conf/" and "a.ini" gives "".
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Config::load(const std::string& path) {
  // All results of an earlier load are cleared, so a failed load leaves no half-read table behind.
  table.clear();
  error_.clear();
  database_problem_.clear();
  unknown_keys_.clear();
  loaded_file_ = path;
  settings_dir_ = program_dir_for(path);
  const bool desktop = profile_ == CommonProfile::Desktop;
  IniTree tree;
  if (!tree.load(path)) {
    // The desktop profile fails without a message.
    if (!desktop) error_ = "Fail to open INI file! " + path + config_unreadable_reason(path);
    return false;
  }
  loaded_file_ = shown_file_name(tree.file_name());
  if (tree.utf16()) {
    if (!desktop) error_ = config_utf16_problem(loaded_file_);
    return false;
  }
  // The id set must be filled before find_unknown_keys and the database loop, which both walk it.
  if (ids_.is_all()) ids_.load_index(tree);
  find_unknown_keys(tree);
  if (desktop)
    read_desktop_settings(tree, settings_dir_);
  else if (!read_settings(tree, settings_dir_, true))
    return false;

  table.entries.assign(ids_.count(), DatabaseEntry{});
  for (size_t slot = 0; slot < ids_.count(); ++slot) {
    const uint16_t id = ids_.id(slot);
    // A true result means the database was read; on the desktop, or when its section exists, the
    // next slot follows.
    if (read_database(tree, slot, id)) {
      // A database listed in [INDEX] whose section is missing (or misspelt) would be
      // searched in a folder nobody named.
      if (desktop || tree.has_section("DB-" + std::to_string(id))) continue;
      error_ = config_section_missing(tree, loaded_file_, id) + ": database " + std::to_string(id) +
               " is listed in [INDEX] but not described.";
      return false;
    }
    // A false result means the id is missing from [INDEX] or inactive; outside the desktop this is
    // reported in database_problem_, not in error_.
    if (desktop) continue;  // the desktop shows what it can read
    database_problem_ = config_index_problem(tree, loaded_file_, id, ids_.include_inactive());
    return false;
  }
  // The lists come from the same reading of the file as the table they belong to.
  load_lists(tree);
  if (desktop) return true;
  // Requests write keyword cache files only when the cache is on.
  if (settings.CacheFile) error_ = config_folder_overlap(settings, table, false);
  // A database whose index folder another one names too would be searched in whichever
  // index was built there last.
  if (error_.empty()) error_ = config_work_dir_shared(tree, table);
  return error_.empty();
}

// Reports through the error argument rather than error_, and does not clear error_ or
// database_problem_.
bool Config::load_for_build(const std::string& path, std::string& error) {
  table.clear();
  unknown_keys_.clear();
  loaded_file_ = path;
  settings_dir_ = program_dir_for(path);
  IniTree tree;
  if (!tree.load(path)) {
    // why is passed to file_read_regular so it may replace "it is empty"; a non-empty reason from
    // config_unreadable_reason is shown instead.
    std::string text, why = "it is empty";
    file_read_regular(path, text, kFileReadLimit, &why);
    const std::string reason = config_unreadable_reason(path);
    error = "Cannot read " + path + (reason.empty() ? ": " + why : reason);
    return false;
  }
  loaded_file_ = shown_file_name(tree.file_name());
  if (tree.utf16()) {
    error = config_utf16_problem(loaded_file_);
    return false;
  }
  // With require_page_keys false, read_settings cannot fail, so its result is not checked.
  read_settings(tree, settings_dir_, false);
  if (ids_.is_all()) ids_.load_index(tree);
  find_unknown_keys(tree);
  table.entries.assign(ids_.count(), DatabaseEntry{});
  for (size_t slot = 0; slot < ids_.count(); ++slot) {
    const uint16_t id = ids_.id(slot);
    // Unlike load, a missing section is caught before read_database.
    if (!tree.has_section("DB-" + std::to_string(id))) {
      error = config_section_missing(tree, path, id);
      // The advice to add the section is given only when the message offers no nearby section
      // name.
      if (error.find("did you mean") == std::string::npos)
        error += ": add it, with the database's HtmlDir and WorkDir";
      return false;
    }
    if (!read_database(tree, slot, id)) {
      error = config_index_problem(tree, path, id, ids_.include_inactive());
      return false;
    }
  }
  load_lists(tree);
  return true;
}

void Config::find_unknown_keys(const IniTree& tree) {
  unknown_keys_.clear();
  // Only [VESPRIN] and the sections of the databases in the id set are checked; their names match
  // case-blind, so every matching section is scanned, and keys with empty names are skipped.
  std::vector<std::string> sections = {"VESPRIN"};
  for (size_t slot = 0; slot < ids_.count(); ++slot) sections.push_back("DB-" + std::to_string(ids_.id(slot)));
  for (const std::string& name : sections) {
    const bool database = name != "VESPRIN";
    for (const IniSection& section : tree.sections()) {
      if (string_icmp(section.name, name) != 0) continue;
      for (const IniKey& key : section.keys)
        if (!key.name.empty() && !config_known_key(key.name, database))
          unknown_keys_.push_back({name, key.name, config_nearest_key(key.name, database)});
    }
  }
}

std::vector<std::string> Config::unknown_key_warnings() const {
  std::vector<std::string> out;
  // Without a near name the warning says nothing reads the key; with one it asks "did you mean".
  for (const UnknownKey& u : unknown_keys_)
    out.push_back("Unknown key " + u.key + " in [" + u.section + "] of " + loaded_file_ +
                  (u.nearest.empty() ? ": no part of the system reads it" : ": did you mean " + u.nearest + "?"));
  return out;
}

std::string Config::section_problem(uint16_t id) const {
  const int slot = table.slot_of(id);
  if (slot < 0) return std::string();
  const DatabaseEntry& e = table.entries[size_t(slot)];
  const std::string section = "DB-" + std::to_string(id);
  // HtmlDir is checked first, so when both are empty only HtmlDir is named: "[DB-3] of /srv/a.ini
  // lacks HtmlDir".
  const char* missing = e.HtmlDir.empty() ? "HtmlDir" : e.WorkDir.empty() ? "WorkDir" : nullptr;
  if (!missing) return std::string();
  return "[" + section + "] of " + loaded_file_ + " lacks " + missing +
         misspelt_hint(unknown_keys_, section, missing);
}

bool config_known_key(std::string_view key, bool database_section) {
  // Key names match case-blind.
  const auto known = [&](const auto& keys) {
    for (std::string_view k : keys)
      if (string_icmp(k, key) == 0) return true;
    return false;
  };
  return database_section ? known(kDatabaseKeys) : known(kVesprinKeys);
}

std::string config_nearest_key(std::string_view key, bool database_section) {
  // A known key has no nearest name, so callers get "" for it.
  if (config_known_key(key, database_section)) return std::string();
  return database_section ? nearest_name(key, kDatabaseKeys) : nearest_name(key, kVesprinKeys);
}

std::string config_nearest_of(std::string_view word, const std::vector<std::string>& candidates) {
  // A candidate equal to word, case-blind, means there is nothing to suggest.
  for (const std::string& c : candidates)
    if (string_icmp(c, word) == 0) return std::string();
  return nearest_name(word, candidates);
}

bool Config::reload(const std::string& path) {
  free();
  // Marking all ids makes load read every database of [INDEX] again, not only those of the earlier
  // selection.
  ids_.mark_all();
  return load(path);
}



int db_is_odbc(std::string_view kind) {
  // "ODBC" and "OtherDB" match case-blind and give 1; anything else, empty included, gives 0.
  return !kind.empty() && (string_icmp(kind, "ODBC") == 0 || string_icmp(kind, "OtherDB") == 0);
}

int db_has_extension(const StringList& list, std::string_view file_name) {
  if (list.empty()) return 0;
  // Only the text after the last dot counts: "a.tar.gz" is looked up as "gz", "readme" as the
  // entry "*.", and "file." as an empty extension.
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return stringlist_contains_exact(list, "*.");
  return stringlist_contains(list, file_name.substr(dot + 1));
}

StringList string_split_list(std::string_view text) {
  StringList list;
  // Only the first 1024 bytes are split, at commas, semicolons and blanks: "*.htm; *.txt" gives
  // "htm" and "txt".
  if (text.size() > 1024) text = text.substr(0, 1024);
  for (const std::string& piece : split_pieces(text, ",; ", true)) stringlist_prepend(list, piece);
  return list;
}

}  // namespace qm
