// DatabaseCatalog (catalogue.h): choosing the configuration file, the table and its
// lookups, file sizes and times, hit links, the list rows and hit dates as plain data,
// and the mail side-file lookups. The tree logic is catalogue_tree.cpp; deleting,
// renaming, default names and the cache are catalogue_files.cpp.
#include "desktop/catalogue/catalogue.h"

#include <sys/stat.h>

#include <climits>
#include <ctime>
#include <cstdio>

#include "common/files.h"
#include "common/ini.h"
#include "common/strings.h"
#include "desktop/catalogue/catalogue_paths.h"
#include "desktop/text_ids.h"
#include "platform/paths.h"

namespace qm {

DatabaseCatalog::DatabaseCatalog(std::string program_dir) : program_dir_(std::move(program_dir)) {
  // A directory such as "/opt/q" becomes "/opt/q/", so that each later program_dir_ + name forms a
  // path; an empty directory stays empty.
  if (!program_dir_.empty() && program_dir_.back() != '/') program_dir_ += '/';
  ids_.reset(true);
  config_.set_program_dir(program_dir_);
  // vesprin.ini, else vespNlm.ini, each by its own or a case-blind name; else the first.
  std::string first = path_find_case_blind(program_dir_, kFirstName);
  std::string second = path_find_case_blind(program_dir_, kSecondName);
  struct stat st;
  // The first name wins when it exists, and also when neither exists, because the stat of the
  // second fails; the second is chosen only when the first is missing and the second exists.
  if (stat(first.c_str(), &st) == 0 || stat(second.c_str(), &st) != 0)
    config_path_ = first;
  else
    config_path_ = second;
  // readable_ records only whether the chosen file could be opened at construction; later changes
  // to the file are not seen here.
  if (std::FILE* f = std::fopen(config_path_.c_str(), "r")) {
    readable_ = true;
    std::fclose(f);
  }
}

DatabaseCatalog::~DatabaseCatalog() = default;

// ---- Table --------------------------------------------------------------------------

void DatabaseCatalog::load_table() {
  // A file that cannot be read gives an empty table (the desktop's rules never end the
  // process); reload() starts from every database of INDEX.
  if (!config_.reload(config_path_)) config_.table.clear();
}

// depth_ counts nested holders, so only the outermost open reads the file and inner opens reuse
// the table already loaded.
bool DatabaseCatalog::OpenConfig() {
  if (depth_++ == 0) load_table();
  return true;
}

void DatabaseCatalog::CloseConfig() {
  // A close with no matching open is ignored, so depth_ never goes below zero.
  if (depth_ == 0) return;
  if (--depth_ == 0) {
    // The last holder frees the table and resets the id set, so the next open starts again from
    // the file.
    config_.free();
    ids_.reset(true);
  }
}

void DatabaseCatalog::reload_if_held() {
  // Without a holder nothing is kept, and the next open reads the file anyway.
  if (depth_ > 0) load_table();
}

int DatabaseCatalog::DatabaseCount() {
  // Each lookup holds the table for its own duration: with no outer holder, every call reads and
  // frees the file once.
  Hold hold(*this);
  return static_cast<int>(ids_.count());
}

int DatabaseCatalog::DatabaseIdAt(int i) {
  Hold hold(*this);
  if (i < 0 || static_cast<size_t>(i) >= ids_.count()) return -1;
  return ids_.id(static_cast<size_t>(i));
}

int DatabaseCatalog::DatabaseIndexOf(int id) {
  // The range is checked before narrowing to uint16_t, so 65536 cannot wrap to 0, and before the
  // Hold, so a bad id does not load the file.
  if (id <= 0 || id > 65535) return -1;
  Hold hold(*this);
  return ids_.slot_of(static_cast<uint16_t>(id));
}

bool DatabaseCatalog::HasDatabase(int id) { return DatabaseIndexOf(id) >= 0; }

bool DatabaseCatalog::MarkDatabaseActive(int id) {
  // The change goes only into the held table, which the last CloseConfig frees, so without a
  // holder there is nothing to change.
  if (depth_ == 0 || id <= 0 || id > 65535) return false;
  uint16_t key = static_cast<uint16_t>(id);
  // An id already in the set is only marked active; no entry is added for it.
  if (ids_.set_active(key, true)) return true;
  if (!ids_.add(key, true)) return false;
  // Keep the table's slots in step with the set.
  size_t slot = static_cast<size_t>(ids_.slot_of(key));
  DatabaseTable& t = config_.table;
  DatabaseEntry entry;
  entry.Id = key;
  // The new entry goes into the slot the set gave the id, so the table index and the set index
  // keep naming the same database.
  t.entries.insert(t.entries.begin() + static_cast<std::ptrdiff_t>(slot), entry);
  // A per-slot list grows only when it already reaches the slot, so an insert never lands past its
  // end; a shorter list is left as it is.
  if (t.StopPathLists.size() >= slot)
    t.StopPathLists.insert(t.StopPathLists.begin() + static_cast<std::ptrdiff_t>(slot), StringList{});
  if (t.AliasLists.size() >= slot)
    t.AliasLists.insert(t.AliasLists.begin() + static_cast<std::ptrdiff_t>(slot), StringList{});
  return true;
}

int DatabaseCatalog::NextFreeDatabaseId() {
  Hold hold(*this);
  size_t i = 0;
  while (i < ids_.count() && ids_.id(i) == i + 1) ++i;
  int id = static_cast<int>(i + 1);
  return id >= 999 ? 0 : id;
}

const DatabaseEntry* DatabaseCatalog::entry_of(int id) {
  // The shown callers hold the table first, so this Hold is nested and the returned pointer points
  // into a table that stays loaded.
  int i = DatabaseIndexOf(id);
  if (i < 0 || static_cast<size_t>(i) >= config_.table.entries.size()) return nullptr;
  return &config_.table.entries[static_cast<size_t>(i)];
}

std::string DatabaseCatalog::DatabaseEntryField(int i, int kind) {
  Hold hold(*this);
  // i is a table index, not a database id; an unknown kind also gives an empty text.
  if (i < 0 || static_cast<size_t>(i) >= config_.table.entries.size()) return {};
  const DatabaseEntry& e = config_.table.entries[static_cast<size_t>(i)];
  switch (kind) {
    case kFieldHtmlDir: return e.HtmlDir;
    case kFieldWorkDir: return e.WorkDir;
    case kFieldHomeUrl: return e.HomeUrl;
    case kFieldDescription: return e.Description;
    case kFieldDefaultHTML: return e.DefaultHTML;
    default: return {};
  }
}

std::string DatabaseCatalog::DatabaseWorkDir(int id) {
  Hold hold(*this);
  const DatabaseEntry* e = entry_of(id);
  return e ? e->WorkDir : std::string();
}

std::string DatabaseCatalog::DatabaseDescription(int id) {
  Hold hold(*this);
  const DatabaseEntry* e = entry_of(id);
  return e ? e->Description : std::string();
}

bool DatabaseCatalog::DatabaseDirs(int id, std::string& work_dir, std::string& html_dir) {
  Hold hold(*this);
  const DatabaseEntry* e = entry_of(id);
  if (!e) return false;
  work_dir = e->WorkDir;
  html_dir = e->HtmlDir;
  return true;
}

bool DatabaseCatalog::IsIndexDirectoryUsed(const std::string& dir) {
  // Both sides are normalised against the program directory, so a relative and an absolute
  // spelling of one directory match; an empty result gives false without loading the table.
  std::string wanted = catalogue_normal_path(dir, program_dir_);
  if (wanted.empty()) return false;
  Hold hold(*this);
  for (const DatabaseEntry& e : config_.table.entries)
    if (!e.WorkDir.empty() && catalogue_normal_path(e.WorkDir, program_dir_) == wanted) return true;
  return false;
}

bool DatabaseCatalog::IsDatabaseNameUsed(std::string_view name, int except_id) {
  auto trim = [](std::string text) {
    string_trim(text, " \t");
    return text;
  };
  // Blanks and tabs are trimmed on both sides, so a name made only of blanks is never reported as
  // used.
  const std::string wanted = trim(std::string(name));
  if (wanted.empty()) return false;
  Hold hold(*this);
  for (const DatabaseEntry& e : config_.table.entries)
    if (e.Id != except_id && trim(e.Description) == wanted) return true;
  return false;
}

namespace {
bool key_is_one(const std::string& path, int id, const char* key) {
  // The file is read afresh on each call, not from the held table; a missing file, section or key
  // gives false, and only the exact text "1" counts.
  IniTree tree;
  if (!tree.load(path)) return false;
  auto v = tree.get("DB-" + std::to_string(id), key);
  return v && *v == "1";
}
}  // namespace

bool DatabaseCatalog::IsMailDatabase(int id) { return key_is_one(config_path_, id, "Mail"); }
bool DatabaseCatalog::HasAttachments(int id) { return key_is_one(config_path_, id, "Attach"); }

// ---- Files and times ----------------------------------------------------------------

long long DatabaseCatalog::FileSize(const std::string& path) {
  if (path.empty()) return 0;
  struct stat st;
  // Directories and other non-regular files count as size 0, like paths that do not exist.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size;
}

long long DatabaseCatalog::FulltextSize(int i) {
  std::string work_dir = DatabaseEntryField(i, kFieldWorkDir);
  if (work_dir.empty()) return 0;
  return FileSize(path_find_case_blind(work_dir, "fulltext.db"));
}

std::string DatabaseCatalog::TimeText(std::time_t when) {
  struct tm tm{};
  if (!localtime_r(&when, &tm)) return {};
  // Converts to a 12-hour clock: tm_hour 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM.
  int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%02d/%02d %s %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour < 12 ? "AM" : "PM", hour, tm.tm_min);
  return buf;
}

std::string DatabaseCatalog::FileTimeText(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return {};
  return TimeText(st.st_mtime);
}

HitLink DatabaseCatalog::ParseHitLink(std::string_view text) {
  HitLink link;
  auto number = [](std::string_view token) {
    // The number is read from the third character onward, so "s=12" gives 12; a value that is
    // negative or above INT_MAX gives 0.
    long long v = token.size() > 2 ? string_leading_number(token.substr(2)) : 0;
    return v < 0 || v > INT_MAX ? 0 : static_cast<int>(v);
  };
  size_t start = 0;
  // The <= lets the empty token after a trailing '&' be visited; break ends the loop after the
  // last token.
  while (start <= text.size()) {
    size_t amp = text.find('&', start);
    std::string_view token = text.substr(start, amp == std::string_view::npos ? amp : amp - start);
    if (token.size() > 1024) token = token.substr(0, 1024);
    // A later token of the same letter overwrites an earlier one: "s=3&i=40&s=7" gives database 7
    // and document 40.
    if (!token.empty() && token[0] == 's') link.database_id = number(token);
    if (!token.empty() && token[0] == 'i') link.document = number(token);
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return link;
}

std::string DatabaseCatalog::HitDocumentPath(int id, std::string_view relative_path) {
  Hold hold(*this);
  const DatabaseEntry* e = entry_of(id);
  if (!e) return {};
  // For a mail database the document is the HtmlDir itself, whatever the relative path;
  // IsMailDatabase reads the file again.
  if (IsMailDatabase(id)) return e->HtmlDir;
  return e->HtmlDir + path_backslash_to_slash(relative_path);
}

// ---- Views --------------------------------------------------------------------------

int DatabaseCatalog::StatusTextForCode(int code) {
  switch (code) {
    case 1: return kTextBuildFailed;
    case 2: return kTextBuildStopped;
    case 9: return kTextBuilding;
    case 8: return kTextNotIndexed;
    // Code 1 gives the failed text, 2 the stopped text, 9 building and 8 not indexed; any other
    // code, including 0 and negative ones, gives indexed.
    default: return kTextIndexed;
  }
}

namespace {
constexpr char kLastBuildKey[] = "LastBuild";
using BuildClock = std::chrono::system_clock;

// when in UTC to the millisecond: "2026-12-11T03:00:01.250Z".
std::string build_time_text(BuildClock::time_point when) {
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  long long seconds = ms / 1000;
  int millis = int(ms % 1000);
  // Before 1970 the remainder is negative: -250 ms gives seconds -1 and millis 750, which is
  // 23:59:59.750 on the last day of 1969.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::time_t t = std::time_t(seconds);
  struct tm tm{};
  if (!gmtime_r(&t, &tm)) return {};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

constexpr std::string_view kBuildTimeForm = "dddd-dd-ddTdd:dd:dd.dddZ";  // d: a digit

// The time of a word that build_time_text wrote; nothing for any other word (the first
// word of a builder's reason kept without a time).
std::optional<BuildClock::time_point> build_time_of(std::string_view word) {
  // Checking the length first keeps every index below within the word, and the loop that follows
  // makes every 'd' position a digit, so number() only reads digits.
  if (word.size() != kBuildTimeForm.size()) return std::nullopt;
  for (size_t i = 0; i < word.size(); ++i) {
    const bool digit = word[i] >= '0' && word[i] <= '9';
    if (kBuildTimeForm[i] == 'd' ? !digit : word[i] != kBuildTimeForm[i]) return std::nullopt;
  }
  auto number = [&](size_t at, size_t length) {
    int v = 0;
    for (size_t i = at; i < at + length; ++i) v = v * 10 + (word[i] - '0');
    return v;
  };
  struct tm tm{};
  tm.tm_year = number(0, 4) - 1900;
  tm.tm_mon = number(5, 2) - 1;
  tm.tm_mday = number(8, 2);
  tm.tm_hour = number(11, 2);
  tm.tm_min = number(14, 2);
  tm.tm_sec = number(17, 2);
  // The day is checked only against 1 to 31, and a second of 60 is allowed; timegm then normalises
  // what is left.
  if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
    return std::nullopt;
  // timegm reads the fields as UTC; the three digits after the dot are added as milliseconds.
  const std::time_t t = timegm(&tm);
  return BuildClock::from_time_t(t) + std::chrono::milliseconds(number(20, 3));
}

// The words of value: the first, and the rest after the blank that ends it.
std::pair<std::string_view, std::string_view> first_word(std::string_view value) {
  // Only the first blank splits the value, so the rest keeps its own blanks; without a blank the
  // whole value is the first word.
  const size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return {value, {}};
  return {value.substr(0, blank), value.substr(blank + 1)};
}
}  // namespace

bool DatabaseCatalog::SaveLastBuild(int id, BuildOutcome outcome, std::string_view report,
                                    BuildClock::time_point when) {
  IniTree ini;
  const std::string section = "DB-" + std::to_string(id);
  // No section is ever created, so only a database already in the file gets a LastBuild key.
  if (!ini.load(config_path_) || !ini.has_section(section)) return false;
  std::string value;
  switch (outcome) {
    case BuildOutcome::Built: value = "built"; break;
    case BuildOutcome::Stopped: value = "stopped"; break;
    case BuildOutcome::Failed: value = "failed"; break;
    // With None the value stays empty, so the key is written with an empty value, which
    // ReadLastBuild reads as None.
    case BuildOutcome::None: break;
  }
  if (outcome != BuildOutcome::None) value += ' ' + build_time_text(when);
  if (outcome == BuildOutcome::Failed && !report.empty()) {
    value += ' ';
    // One line: the value ends at the line's end.
    for (char c : report) value += c == '\r' || c == '\n' ? ' ' : c;
  }
  ini.set(section, kLastBuildKey, value);
  return ini.save();
}

LastBuild DatabaseCatalog::ReadLastBuild(int id) {
  LastBuild last;
  IniTree ini;
  if (!ini.load(config_path_)) return last;
  // A missing key reads as an empty value, whose first word matches no outcome, so the result is
  // None.
  const std::string value = ini.get("DB-" + std::to_string(id), kLastBuildKey).value_or("");
  auto [word, rest] = first_word(value);
  if (word == "built") last.outcome = BuildOutcome::Built;
  if (word == "stopped") last.outcome = BuildOutcome::Stopped;
  if (word == "failed") last.outcome = BuildOutcome::Failed;
  if (last.outcome == BuildOutcome::None) return last;
  const auto [stamp, after] = first_word(rest);
  // The time is taken out of the report only when the second word parses as a time; otherwise, as
  // in an older "failed <reason>", the whole rest is the report.
  if ((last.when = build_time_of(stamp))) rest = after;
  if (last.outcome == BuildOutcome::Failed) last.report = std::string(rest);
  return last;
}

LastBuild DatabaseCatalog::CurrentBuild(int id) {
  LastBuild last = ReadLastBuild(id);
  // Only a failed or stopped build that has its time is checked against the index file; everything
  // else stands as kept.
  if ((last.outcome != BuildOutcome::Failed && last.outcome != BuildOutcome::Stopped) || !last.when) return last;
  // A failed or stopped build leaves the set before it in place (or none); a set written
  // later is another build's, one that completed.
  const std::string work_dir = DatabaseWorkDir(id);
  if (work_dir.empty()) return last;
  struct stat st;
  const std::string fulltext = path_find_case_blind(work_dir, "fulltext.db");
  // A fulltext.db that is missing, not a regular file or empty leaves the kept failure or stop
  // shown.
  if (stat(fulltext.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return last;
  const auto written = BuildClock::time_point(std::chrono::duration_cast<BuildClock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  // Only a write strictly after the kept end counts; the Built result has the file's time and no
  // report.
  if (written <= *last.when) return last;
  LastBuild built;
  built.outcome = BuildOutcome::Built;
  built.when = written;
  return built;
}

std::vector<DatabaseRow> DatabaseCatalog::DatabaseRows(const std::vector<int>& checked) {
  Hold hold(*this);
  std::vector<DatabaseRow> rows;
  for (size_t i = 0; i < config_.table.entries.size(); ++i) {
    const DatabaseEntry& e = config_.table.entries[i];
    DatabaseRow row;
    // ids_.id(i) and entries[i] name the same database because the set and the table are kept in
    // the same order.
    row.id = ids_.id(i);
    row.text = std::to_string(row.id) + "." + e.Description;
    row.time_text = e.WorkDir.empty() ? std::string()
                                      : FileTimeText(path_find_case_blind(e.WorkDir, "fulltext.db"));
    for (int c : checked) row.checked = row.checked || c == row.id;
    // A checked row keeps status_text 0, which shows an empty status column.
    if (!row.checked) {
      row.status_text = FulltextSize(static_cast<int>(i)) > 0 ? kTextIndexed : kTextNotIndexed;
      // A build that failed or was stopped says so until the next one: the index
      // files left are an older build's, or none.
      LastBuild last = CurrentBuild(row.id);
      // A kept failure or stop overrides the status taken from the file size, and only a failure
      // brings a report.
      if (last.outcome == BuildOutcome::Failed) {
        row.status_text = text::kBuildFailed;
        row.report = std::move(last.report);
      } else if (last.outcome == BuildOutcome::Stopped) {
        row.status_text = text::kBuildStopped;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<DatabaseRow> DatabaseCatalog::UpdatedDatabaseRow(int id, int code) {
  Hold hold(*this);
  const DatabaseEntry* e = entry_of(id);
  if (!e) return std::nullopt;
  DatabaseRow row;
  row.id = id;
  row.text = std::to_string(id) + "." + e->Description;
  // The row is rebuilt from the code alone, so it has no report and is never checked.
  if (!e->WorkDir.empty()) row.time_text = FileTimeText(path_find_case_blind(e->WorkDir, "fulltext.db"));
  row.status_text = StatusTextForCode(code);
  return row;
}

std::string DatabaseCatalog::HitDateText(int id, std::string_view name, std::string_view number) {
  Hold hold(*this);
  const DatabaseEntry* e = entry_of(id);
  if (!e) return {};
  if (IsMailDatabase(id)) {
    // An empty number, or one starting with '0', reads as message 0; an unreadable record gives
    // the date text of 0.
    long long n = number.empty() || number[0] == '0' ? 0 : string_leading_number(number);
    mail_side::MailPropertyRecord r;
    if (!mail_read_property(e->WorkDir, n, r)) return mail_date_text(0);
    return mail_date_text(r.date);
  }
  std::string text(name);
  size_t dot = text.find('.');
  // Only a name whose extension starts with "pgx", in any case, loses everything from its last
  // '(': "a\b.pgx(3)" becomes "a\b.pgx" before the slashes are converted.
  if (dot != std::string::npos && string_nicmp(std::string_view(text).substr(dot + 1), "pgx", 3) == 0) {
    size_t paren = text.rfind('(');
    if (paren != std::string::npos) text.resize(paren);
  }
  return FileTimeText(e->HtmlDir + path_backslash_to_slash(text));
}

// ---- Mail side files ----------------------------------------------------------------

bool DatabaseCatalog::ReadMailRecord(int id, int n, std::string& date, std::string& subject,
                                     std::string& sender) {
  mail_side::MailPropertyRecord r;
  if (!mail_read_property(DatabaseWorkDir(id), n, r)) return false;
  // The date is returned as the decimal text of the record's number, not formatted like
  // mail_date_text.
  date = std::to_string(r.date);
  subject = r.subject;
  sender = r.sender;
  return true;
}

bool DatabaseCatalog::ReadMailDate(int id, int n, std::string& date) {
  std::string subject, sender;
  // Reads the whole record and discards the subject and the sender.
  return ReadMailRecord(id, n, date, subject, sender);
}

bool DatabaseCatalog::ReadAttachInfo(int id, int n, std::vector<mail_side::AttachInfoRecord>& out) {
  return mail_read_attachments(DatabaseWorkDir(id), n, out);
}

std::vector<int> DatabaseCatalog::ListMailsWithAttachments(int id) {
  return mail_messages_with_attachments(DatabaseWorkDir(id));
}

bool DatabaseCatalog::ReadMailSender(int id, int n, std::string& sender) {
  // The file is reopened only when the database changes or the reader was closed; sender_id_ is
  // cleared first, so a failed open leaves no id that looks open.
  if (id != sender_id_ || !sender_reader_.is_open()) {
    sender_id_ = -1;
    if (!sender_reader_.open(DatabaseWorkDir(id))) return false;
    sender_id_ = id;
  }
  mail_side::MailPropertyRecord r;
  if (!sender_reader_.read(n, r)) return false;
  sender = r.sender;
  return true;
}

void DatabaseCatalog::CloseMailSenderFile() {
  // Forgetting the id as well means the next ReadMailSender opens the file again, even for the
  // same database.
  sender_reader_.close();
  sender_id_ = -1;
}

}  // namespace qm
