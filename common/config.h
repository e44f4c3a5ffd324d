// The configuration loader: turns vesprin.ini into one SearchSettings record (section
// VESPRIN) and a DatabaseTable with one DatabaseEntry per database of the id set
// (sections INDEX and DB-<id>), plus the excluded-path and alias lists of every database
// (StopPath-<id>, Alias-<id>). Builds on common/ini.h (the file), common/dbid.h (which
// databases), common/strings.h and common/files.h; common/dbini.h writes the database
// sections and reloads through here. Loading writes nothing but the Config: a CGI run
// hands SearchSettings::ContentType to its response (common/html.h) itself.
//
// Two sets of rules, chosen by the profile a Config is made with (common/profile.h): the
// search engine's (default) and the desktop application's, which reads only TextExtName
// and PageSavePath from VESPRIN and includes databases it cannot read as empty slots. The
// search engine's load fails with a message (Config::error) when the file cannot be read
// or a required key (Searcher, HomePage, SystemAdm) is absent; the program's entry ends
// the run with it (fatal_text, common/fatal.h). Nothing here ends the process.
//
// Values that name files or folders have their "\" separators made "/" once, here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/html.h"
#include "common/strings.h"

namespace qm {

// The keyword mark the search engine writes when the configuration names none.
inline constexpr const char* kDefaultMarkBeginText = "<FONT COLOR=#FF0000>";

class DatabaseIdSet;
class IniTree;

struct SearchSettings {
  std::string CacheDir;          // 259, then "/" added when set
  bool CacheFile = false;
  int MatchRate = 0;             // 50..100
  int Precision = 0;             // -100..100
  std::string ActivePage;        // 1023, blanks trimmed
  std::string UseOtherSearcher;  // 1023, blanks trimmed
  std::string Searcher;          // 259, required
  std::string Marker;            // 259
  bool MarkerGiven = false;      // Marker came from the file, not from Searcher
  std::string HomePage;          // 259, required
  std::string HomePageBase;      // 1023: HomePage up to and including its last "/"
  std::string SystemAdm;         // 259, required
  std::string TmplFirstQuery;    // 259 each
  std::string TmplNextQuery;
  std::string TmplZeroHit;
  std::string TmplError;
  int ParaPerPage = 0;
  std::string MarkBeginText;
  std::string MarkEndText;
  std::string PageSavePath;      // ends in "/"
  int MaxParsingTime = 0;        // 10..600
  std::string ContentType = kDefaultContentType;  // the pages' header (common/html.h)
  bool UseProxy = false;
  std::string ProxyIP;           // 1023
  int ProxyPort = 0;
  int DirDepth = 0;              // >= 1
  int DownToDepth = 0;           // >= 1
  int TraverseOpt = 0;           // 0..4
  bool ShutdownModem = false;
  bool Connection = false;
  std::string DialupEntry;       // 1023
  StringList TextExtName;        // desktop only
};

// One index database. A slot that was not read holds at most its Id.
struct DatabaseEntry {
  uint16_t Id = 0;
  std::string HtmlDir;           // "http(s):/..." as given, else a folder ending in "/"
  std::string WorkDir;           // folder of the index files, ending in "/"
  std::string HomeUrl;
  std::string Description;
  std::string DefaultHTML;
  std::string HomePageURL;
  std::string CodeConvert;
  std::string NotesDomino;
  std::string DataInputPort;
  int DataInputPortValue = 0;    // the number DataInputPort begins with (desktop)
  int Mail = 0;                  // "1": a mail database, whose hits have no file of their own
  std::string TitleTag;
  int TitleParagraph = 0;
  int MaxDisplayRows = 0;        // 1..6
  int TraverseAll = 0;
  int CgiEnabled = 0;
  int UrlKeepCase = 0;
  int SaveFile = 0;
  int TitleOnly = 0;
  int IndexType = 0;
  std::string DB_Kind;
  std::string ODBC_DSN;
  std::string DB_User;
  std::string DB_Passwd;
  std::string DB_Table;
  std::string Table_Key;
  std::string Table_Doc;
  std::string Key_Data_Type;
  std::string ASP;
  StringList MetaTag;            // empty = none
  StringList LocalFileType;
  StringList RemoteFileType;
};

// Record i describes the i-th id of the id set (its slot); the lists share the slots.
struct DatabaseTable {
  std::vector<DatabaseEntry> entries;
  std::vector<StringList> StopPathLists;  // values of StopPath-<id> keys 1, 2, ... in order
  std::vector<StringList> AliasLists;     // values of Alias-<id> keys 1, 2, ...
  // The slot whose record carries id, or -1.
  int slot_of(uint16_t id) const;
  void clear();
};

// Empty when the folders keep apart, else the message: CacheDir must neither hold nor lie
// inside a database's HtmlDir or WorkDir; with index_folders, no two databases may share
// a WorkDir.
std::string config_folder_overlap(const SearchSettings& settings, const DatabaseTable& table,
                                  bool index_folders);

// ---- Mistakes of a configuration, each named with its file, section or key and what to
// do (config_checks.cpp) -----------------------------------------------------------------

// " (found [INDEXES]: did you mean [INDEX]?)" when a section of the tree that the system
// does not read is near wanted (config_nearest_of); "" otherwise.
std::string config_section_hint(const IniTree& tree, std::string_view wanted);
// The active databases that INDEX lists (every INDEX section): "1", "1 and 2", "1, 2 and
// 5", past ten the first ten and "and N more"; "" when there is none.
std::string config_listed_databases(const IniTree& tree);
// Why INDEX of the tree (read from file) gives database id no usable entry: the file has
// no section [INDEX] (and which misspelt one stands in its place), the database is listed
// inactive (when include_inactive is off), or it is not listed (and which are); each with
// what to do. "" when the entry serves.
std::string config_index_problem(const IniTree& tree, const std::string& file, uint16_t id,
                                 bool include_inactive);
// "No section [DB-1] in <file>", with the misspelt section that stands in its place.
std::string config_section_missing(const IniTree& tree, const std::string& file, uint16_t id);
// Why the configuration file at path cannot be read, as ": <reason>. <what to do>": no
// such file (write it as the README shows), permission denied (make it readable by the
// user the program runs as), empty, not a file; "" when it can be read.
std::string config_unreadable_reason(const std::string& path);
// The message for a file saved as UTF-16 (IniTree::utf16): save it as UTF-8 or Big5.
std::string config_utf16_problem(const std::string& file);
// The file a template key names: an absolute value as it is ("\" made "/"), a relative one
// from the program directory (ending in "/"); "" for an empty value.
std::string config_template_path(const std::string& program_dir, const std::string& configured);
// Why the template that key ([VESPRIN] of file) names cannot be loaded: "TmplFirstQuery in
// [VESPRIN] of <file> names <path>, which does not exist: did you mean search_result.htm?"
// (the nearest file of its folder), or what to name instead; "" when it is a readable file
// or the value is empty.
std::string config_template_problem(std::string_view key, const std::string& configured,
                                    const std::string& program_dir, const std::string& file);
// config_template_problem of every template key the settings name (TmplNextQuery only
// where it differs from TmplFirstQuery).
std::vector<std::string> config_template_problems(const SearchSettings& settings,
                                                  const std::string& program_dir,
                                                  const std::string& file);

// Empty when no database of requested (a table loaded from tree) names the index folder
// (WorkDir) of another database that INDEX lists, active or not; else the message, as
// config_folder_overlap gives it. Their builds would replace each other's index.
std::string config_work_dir_shared(const IniTree& tree, const DatabaseTable& requested);

// A configuration is a value that a program (or a test) makes over an id set of its own
// and with the rules of its program, loads and hands to the code that needs it; a process
// may hold several, of either profile.
class Config {
 public:
  explicit Config(DatabaseIdSet& ids, CommonProfile profile = CommonProfile::SearchEngine)
      : ids_(ids), profile_(profile) {}

  // Loads the file at path for the databases of the id set (all of INDEX when the set is
  // marked all). false when a database of the set has no usable INDEX entry (search
  // engine; error() stays empty), or when the file cannot be read or (search engine) a
  // required key or the [DB-<id>] section of a listed database is absent: error() then
  // holds the message that ends the run.
  bool load(const std::string& path);
  // The message of the last load that failed on the file or a required key ("" when the
  // last load did not), or the last failure that a writer of common/dbini.h recorded.
  const std::string& error() const { return error_; }
  // Why the last load gave false with error() empty (search engine): a database of the
  // set that INDEX does not list, or lists inactive (config_index_problem).
  const std::string& database_problem() const { return database_problem_; }
  void set_error(std::string message) { error_ = std::move(message); }
  // The index builder's reading, for the databases of an explicit id set: every key by
  // the search engine's rules, but the keys that only its pages need (Searcher, HomePage,
  // SystemAdm) are not required, and nothing ends the run: false with the reason in
  // error when the file cannot be read, or a database has no section DB-<id> or is not
  // listed in INDEX (or listed inactive while the set excludes inactive ones).
  bool load_for_build(const std::string& path, std::string& error);
  // Reads DB-<id> of tree into slot; false when INDEX lacks the id, or marks it inactive
  // ("0...") while the id set excludes inactive databases.
  bool read_database(const IniTree& tree, size_t slot, uint16_t id);
  // Rebuilds the excluded-path and alias lists of every slot from tree.
  void load_lists(const IniTree& tree);
  void free_lists();
  // Releases settings, table and lists; the id set is left as it is.
  void free();
  // free(), marks the id set all, load(path).
  bool reload(const std::string& path);

  // The program directory (ending in "/") for the default of PageSavePath; when unset,
  // the directory of the configuration file is taken.
  void set_program_dir(const std::string& dir) { program_dir_ = dir; }
  const std::string& program_dir() const { return program_dir_; }
  // The file the database entry writers of common/dbini.h change and reload from (set by
  // the program; loads do not change it).
  void set_ini_path(const std::string& path) { ini_path_ = path; }
  const std::string& ini_path() const { return ini_path_; }
  // The id set the configuration is loaded for.
  const DatabaseIdSet& ids() const { return ids_; }

  // A key of [VESPRIN] or of a database's section loaded that no part of the system
  // reads, found by the last load, with the known key nearest to it ("" when none is).
  struct UnknownKey {
    std::string section, key, nearest;
  };
  const std::vector<UnknownKey>& unknown_keys() const { return unknown_keys_; }
  // The file the last load read ("" before one).
  const std::string& loaded_file() const { return loaded_file_; }
  // One warning per unknown key: "Unknown key HtmlDri in [DB-1] of <file>: did you mean
  // HtmlDir?" (or "...: no part of the system reads it" when no known key is near).
  std::vector<std::string> unknown_key_warnings() const;
  // Why database id's section cannot serve: "[DB-1] of <file> lacks HtmlDir", and when
  // an unknown key of the section is nearest to the missing one, "(HtmlDri= is not a key
  // the system reads: did you mean HtmlDir?)"; "" when its section names both folders the
  // index builder needs (HtmlDir and WorkDir), or the database is not loaded.
  std::string section_problem(uint16_t id) const;
  // The page templates of the loaded settings that name no readable file, one line each
  // (config_template_problems), relative names taken from the program directory.
  std::vector<std::string> template_problems() const {
    return config_template_problems(settings, settings_dir_, loaded_file_);
  }
  // Whose rules the loads and the writers of common/dbini.h follow.
  CommonProfile profile() const { return profile_; }
  bool cache_enabled() const { return settings.CacheFile; }

  SearchSettings settings;
  DatabaseTable table;

 private:
  bool read_settings(const IniTree& tree, const std::string& program_dir, bool require_page_keys);
  std::string program_dir_for(const std::string& path) const;
  void read_desktop_settings(const IniTree& tree, const std::string& program_dir);

  DatabaseIdSet& ids_;
  CommonProfile profile_;
  std::string program_dir_;
  std::string ini_path_;
  std::string error_;
  std::string database_problem_;
  std::string loaded_file_;
  std::string settings_dir_;  // the program directory of the last load
  std::vector<UnknownKey> unknown_keys_;
  void find_unknown_keys(const IniTree& tree);
};

// The known key of [VESPRIN] (database_section false) or of a [DB-<id>] section nearest
// to key: the one reached by the fewest single-letter edits (case-blind), when at most two
// are needed and fewer than half the key's letters change; "" when none is that near, or
// when key is known itself.
std::string config_nearest_key(std::string_view key, bool database_section);
// Of the candidates, the one nearest to word by the rule of config_nearest_key; "" when
// none is that near, or one equals word (case-blind).
std::string config_nearest_of(std::string_view word, const std::vector<std::string>& candidates);
// Whether key is one the system reads in such a section (case-blind).
bool config_known_key(std::string_view key, bool database_section);


// 1 for "ODBC" or "OtherDB" (case-blind), 0 otherwise.
int db_is_odbc(std::string_view kind);
// Whether the extension after the file name's last "." is listed; a name without "."
// matches the entry "*.". 0 for an empty list.
int db_has_extension(const StringList& list, std::string_view file_name);
// Splits at most the first 1,024 bytes at ",", ";" and " " (no empty pieces); "*.ext"
// becomes "ext". The pieces are held last first; only membership tests read the list.
StringList string_split_list(std::string_view text);

}  // namespace qm
