// The index builder (see builder.h): configuration, the build lock, the document walk,
// the build loop and the end of a build (files renamed into place, stale keyword cache
// removed, what was passed over counted).
#include "indexer/builder.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "common/config.h"
#include "common/dbid.h"
#include "common/files.h"
#include "index/index_lock.h"
#include "index/index_replace.h"
#include "index/index_writer.h"
#include "indexer/folder_access.h"
#include "indexer/kept_text.h"
#include "indexer/mail_build.h"
#include "indexer/page_documents.h"
#include "indexer/progress.h"
#include "indexer/terminal_progress.h"
#include "platform/fd_write.h"
#include "platform/paths.h"
#include "searcher/keyword_cache_files.h"

namespace qm {
namespace {

// Folders deeper than this below the document folder are not entered.
constexpr int kMaxFolderDepth = 200;

// Paragraph kinds as stored: the title and the body.
constexpr uint16_t kTitleKind = 1;
constexpr uint16_t kBodyKind = 0;

// A stop request (SIGTERM, SIGINT, SIGHUP) ends the build between documents; a converter
// running at that moment is killed with its group so the stop is prompt.
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_converter_group = 0;

extern "C" void on_stop_signal(int) {
  g_stop = 1;
  const pid_t group = pid_t(g_converter_group);
  if (group > 0) kill(-group, SIGKILL);
}

void install_signal_handlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop_signal;
  // Interrupted calls resume: no wait of the build counts on one to notice a stop (they
  // look at the flag in slices, and a stop kills the converter whose output is awaited).
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  // A reader that goes away must not kill us in the middle of a write: the write fails
  // and the build stops cleanly instead.
  signal(SIGPIPE, SIG_IGN);
}

bool parse_long(std::string_view text, long& value) {
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The path as path.db keeps it: relative to the document folder (HtmlDir), which readers
// put in front again (the desktop's document path, the result page's HomeUrl + path).
std::string stored_path(const IndexerJob& job, const std::string& path) {
  std::string_view rel = path;
  if (rel.substr(0, job.html_dir.size()) == job.html_dir) rel.remove_prefix(job.html_dir.size());
  return std::string(rel);
}

// The path's text for a progress line: relative to the document folder, in its own bytes
// (the progress writer chooses Big5 or UTF-8 for the whole line, progress.h).
std::string shown_path(const IndexerJob& job, const std::string& path) { return stored_path(job, path); }

int32_t file_date(const struct stat& st) {
  struct tm t;
  time_t when = st.st_mtime;
  if (localtime_r(&when, &t) == nullptr) return 0;
  return int32_t((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

struct Walker {
  const IndexerJob& job;
  ProgressWriter& progress;
  std::vector<std::string>& out;
  std::set<std::pair<dev_t, ino_t>> entered;
  std::set<std::pair<dev_t, ino_t>> excluded;  // the index folder: never indexed
  std::string root;  // the document folder with its links resolved, ending in "/"
  DocumentWalk counts;

  bool stopped(const std::string& path) const {
    for (const std::string& stop : job.stop_paths) {
      if (path.size() < stop.size() || string_nicmp(path, stop, stop.size()) != 0) continue;
      if (path.size() == stop.size() || path[stop.size()] == '/' || stop.back() == '/') return true;
    }
    return false;
  }

  // Whether the symbolic link at path ends inside the document folder. A link that leads
  // out of it is not followed: it would show the web user files the folder does not hold.
  bool leads_inside(const std::string& path) const {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    std::string target = std::string(resolved) + "/";
    std::free(resolved);
    return !root.empty() && target.compare(0, root.size(), root) == 0;
  }

  void skip(const std::string& path, const std::string& why) {
    progress.status("Skipped " + shown_path(job, path) + ": " + why);
  }

  // An entry that cannot be looked at for another reason than being gone: named and
  // counted, never taken for an absence.
  void unreadable_entry(const std::string& path, int error) {
    skip(path, std::strerror(error));
    ++counts.unreadable_entries;
  }

  // A folder that cannot be opened, listed or entered. The document folder itself ends
  // the build (the caller says so, keeping the old set); one below it is named and counted.
  void unreadable_folder(const std::string& dir, int depth, int error) {
    const std::string why = std::strerror(error);
    if (depth == 0) {
      counts.top_error = why;
      return;
    }
    progress.status("Cannot read the folder " + shown_path(job, dir) + ": " + why);
    counts.unreadable.emplace_back(shown_path(job, dir), why);
  }

  // The names in the folder but ".", ".." and hidden ones; errno (0: the whole listing).
  static int list_folder(DIR* d, std::vector<std::string>& names) {
    for (;;) {
      errno = 0;
      const dirent* e = readdir(d);
      if (e == nullptr) return errno;
      if (e->d_name[0] == '.') continue;  // ".", ".." and hidden entries
      names.emplace_back(e->d_name);
    }
  }

  void walk(const std::string& dir, int depth) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
      unreadable_folder(dir, depth, errno);
      return;
    }
    std::vector<std::string> names;
    const int listing_error = list_folder(d, names);
    closedir(d);
    // Half a listing is not the folder: its documents would drop out of the index.
    if (listing_error != 0) {
      unreadable_folder(dir, depth, listing_error);
      return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string full = dir + name;
      if (stopped(full)) continue;
      struct stat es;
      if (lstat(full.c_str(), &es) != 0) {
        if (errno == ENOENT) continue;  // gone meanwhile
        // A folder that can be listed but not entered: none of its entries can be seen.
        if (errno == EACCES) {
          unreadable_folder(dir, depth, EACCES);
          return;
        }
        unreadable_entry(full, errno);
        continue;
      }
      const bool link = S_ISLNK(es.st_mode);
      if (link) {
        if (stat(full.c_str(), &es) != 0) {
          if (errno == ELOOP)
            skip(full, "a symbolic link that leads round in a loop");
          else if (errno == ENOENT || errno == ENOTDIR)
            skip(full, "a symbolic link that leads nowhere");
          else
            unreadable_entry(full, errno);
          continue;
        }
        if (!leads_inside(full)) {
          skip(full, "a symbolic link that leads outside the document folder");
          continue;
        }
      }
      if (S_ISDIR(es.st_mode)) {
        if (excluded.count({es.st_dev, es.st_ino})) continue;
        if (!entered.insert({es.st_dev, es.st_ino}).second) {
          skip(full, "a symbolic link to a folder that is indexed already");
          continue;
        }
        if (depth >= kMaxFolderDepth) {
          skip(full, "folders nested too deeply");
          continue;
        }
        walk(full + "/", depth + 1);
      } else if (S_ISREG(es.st_mode)) {
        if (db_has_extension(job.file_types, name))
          out.push_back(std::move(full));
        else
          ++counts.other_types;
      } else {
        skip(full, "not a regular file (a device, FIFO or socket)");
      }
    }
  }
};

// The page-document road of a -corvdoc build: libpaglet.so is loaded once, at the first
// page document, from the program directory; when it cannot be, every page document is
// skipped with a status line and the build goes on.
struct PageDocumentRoad {
  std::string program_dir;
  PagletLibrary library;
  bool tried = false;
};

enum class PageIndexResult { Indexed, Skipped, WriterFailed, Stopped };

// One PGX document: one indexed document per page, stored under "<stored>??p=<page>"
// (page_documents.h). Pages whose text cannot be extracted are left out; a document
// none of whose pages can be read is skipped.
PageIndexResult index_page_document(const std::string& path, const std::string& stored,
                                    const std::string& shown, int32_t date, std::size_t max_text_bytes,
                                    PageDocumentRoad& road, IndexWriter& writer,
                                    ProgressWriter& progress) {
  if (!road.tried) {
    road.tried = true;
    const std::string library = path_find_case_blind(road.program_dir, kPagletLibraryName);
    std::string error;
    if (!road.library.load(library, error))
      progress.status(std::string("Page documents are skipped: ") + kPagletLibraryName +
                      " cannot be loaded: " + error);
  }
  if (!road.library.ready()) {
    progress.status("Skipped " + shown + ": " + kPagletLibraryName + " is not loaded");
    return PageIndexResult::Skipped;
  }
  PageDocumentReader reader(road.library);
  std::string error;
  if (!reader.open(path, error)) {
    progress.status("Skipped " + shown + ": " + error);
    return PageIndexResult::Skipped;
  }
  const PageDocumentInfo& info = reader.info();
  if (info.page_count == 0) {
    progress.status("Skipped " + shown + ": the document has no pages");
    return PageIndexResult::Skipped;
  }
  const std::string file_name = path.substr(path.rfind('/') + 1);
  int written = 0, unreadable = 0, cut = 0;
  for (int page = 1; page <= info.page_count; ++page) {
    if (g_stop) return PageIndexResult::Stopped;
    PageContent content;
    if (!reader.read_page(page, content, max_text_bytes)) {
      ++unreadable;
      continue;
    }
    // The document's own title, keywords and ID go with the first page indexed.
    ExtractedDocument extracted = page_document_paragraphs(info, content, file_name, written == 0);
    if (extracted.paragraphs.empty()) continue;  // no text and no notes
    if (content.cut || extracted.cut) ++cut;
    IndexDocument doc;
    doc.path = page_document_path(stored, page);
    doc.date = date;
    doc.paragraphs.reserve(extracted.paragraphs.size());
    for (size_t p = 0; p < extracted.paragraphs.size(); ++p)
      doc.paragraphs.push_back({p == 0 ? kTitleKind : kBodyKind, std::move(extracted.paragraphs[p])});
    if (!writer.add_document(doc)) {
      if (writer.failed()) return PageIndexResult::WriterFailed;
      if (written == 0) {
        progress.status("Skipped " + shown + ": " + writer.error());
        return PageIndexResult::Skipped;
      }
      progress.status("Page " + std::to_string(page) + " of " + shown + " is left out: " +
                      writer.error());
      continue;
    }
    ++written;
  }
  if (written == 0) {
    progress.status("Skipped " + shown + ": the text of its pages cannot be read");
    return PageIndexResult::Skipped;
  }
  if (unreadable > 0)
    progress.status(std::to_string(unreadable) + " of " + std::to_string(info.page_count) +
                    " pages of " + shown + " cannot be read and are left out");
  if (cut > 0)
    progress.status("Only the start of " + std::to_string(cut) + " pages of " + shown +
                    " is indexed: they are too long");
  return PageIndexResult::Indexed;
}

}  // namespace

bool indexer_parse_command(int argc, const char* const* argv, IndexerCommand& command,
                           std::string& error) {
  command = IndexerCommand{};
  bool have_id = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-mail") {
      command.mail = true;
    } else if (a == "-ncl") {
      command.ncl = true;
    } else if (a == "-corvdoc") {
      command.corvdoc = true;
    } else if (a == "-reconvert") {
      command.reconvert = true;
    } else if (a.substr(0, 5) == "-wait") {
      command.wait_seconds = -1;
      if (a.size() > 5 && (!parse_long(a.substr(5), command.wait_seconds))) {
        error = "Bad waiting time: " + std::string(a);
        return false;
      }
    } else if (a.substr(0, 2) == "-w" || a.substr(0, 2) == "-f") {
      // The window handle of the queuing form and the "-f10" flag mean nothing here.
    } else if (a.substr(0, 2) == "-x") {
      if (!parse_long(a.substr(2), command.id) || command.id < 1 || command.id > 65535) {
        error = "Bad database id: " + std::string(a);
        return false;
      }
      have_id = true;
    } else {
      error = "Unknown option: " + std::string(a);
      return false;
    }
  }
  if (!have_id) {
    error = "No database id (-x<id>) given";
    return false;
  }
  return true;
}

namespace {

// Whether the folders of the database keep apart from the cache folder and from the other
// databases listed in [INDEX] (config_folder_overlap); the message when they do not.
// When the other sections cannot be read, the database is checked alone.
std::string indexer_folder_overlap(const std::string& ini_path, const Config& config) {
  const DatabaseEntry& db = config.table.entries[0];
  std::string overlap = config_folder_overlap(config.settings, config.table, true);
  DatabaseIdSet every;
  every.reset(true);
  Config whole(every);
  std::string ignored;
  if (!overlap.empty() || !whole.load_for_build(ini_path, ignored)) return overlap;
  DatabaseTable pair;
  for (const DatabaseEntry& other : whole.table.entries) {
    if (other.Id == db.Id) continue;
    pair.entries = {db, other};
    overlap = config_folder_overlap(config.settings, pair, true);
    if (!overlap.empty()) break;
  }
  return overlap;
}

}  // namespace

bool indexer_load_job(const std::string& ini_path, long id, IndexerJob& job, std::string& error) {
  // The common loader reads every key, so the searcher reads the same values (IndexType
  // above all: it decides whether clist.db is looked for). Inactive databases are built
  // too: the desktop rebuilds them.
  DatabaseIdSet ids;
  ids.reset(true);
  ids.add(uint16_t(id), true);
  Config config(ids);
  if (!config.load_for_build(ini_path, error)) return false;
  const DatabaseEntry& db = config.table.entries[0];
  const SearchSettings& settings = config.settings;

  job = IndexerJob{};
  job.id = uint16_t(id);
  job.warnings = config.unknown_key_warnings();
  for (std::string& problem : config.template_problems()) job.warnings.push_back(std::move(problem));
  const std::string section = "DB-" + std::to_string(id);
  const std::string incomplete = config.section_problem(uint16_t(id));
  if (!incomplete.empty()) {
    error = incomplete;
    return false;
  }
  std::string html = db.HtmlDir;
  if (url_is_http(html)) {
    error = "Web addresses are not indexed: " + html;
    return false;
  }
  job.html_dir = db.HtmlDir;
  job.work_dir = db.WorkDir;
  job.file_types = db.LocalFileType;
  job.phrase = db.SaveFile != 0;
  if (job.phrase && db.IndexType == 0) {
    error = "SaveFile is 1 but IndexType is 0: a phrase database needs IndexType 1";
    return false;
  }
  if (!job.phrase && db.IndexType != 0) {
    error = "IndexType is not 0 but SaveFile is not 1: the database could not be searched";
    return false;
  }

  // An empty entry excludes nothing; a relative one lies under the document folder.
  for (const std::string& entry : config.table.StopPathLists[0]) {
    if (entry.empty()) continue;
    std::string stop = path_backslash_to_slash(entry);
    if (stop[0] != '/') stop = job.html_dir + stop;
    job.stop_paths.push_back(without_trailing_slash(stop));
  }

  if (!settings.CacheDir.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X/", unsigned(id));
    job.cache_dir = settings.CacheDir + hex;
  }
  job.converter_timeout_ms = settings.MaxParsingTime * 1000;
  job.data_input_port = db.DataInputPort;
  error = indexer_folder_overlap(ini_path, config);
  return error.empty();
}

std::vector<std::string> indexer_collect_documents(const IndexerJob& job, ProgressWriter& progress,
                                                   DocumentWalk* walk) {
  std::vector<std::string> out;
  Walker walker{job, progress, out, {}, {}, {}, {}};
  // The index folder itself is never indexed when it lies inside the document folder.
  struct stat st;
  if (without_trailing_slash(job.work_dir) != without_trailing_slash(job.html_dir) &&
      stat(job.work_dir.c_str(), &st) == 0)
    walker.excluded.insert({st.st_dev, st.st_ino});
  if (stat(job.html_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (walk) walk->top_error = "not a folder";
    return out;
  }
  walker.entered.insert({st.st_dev, st.st_ino});
  if (char* resolved = realpath(job.html_dir.c_str(), nullptr)) {
    walker.root = resolved;
    std::free(resolved);
    if (walker.root.back() != '/') walker.root.push_back('/');
  }
  walker.walk(job.html_dir, 0);
  if (walk) *walk = std::move(walker.counts);
  return out;
}

bool indexer_remove_stale_temporaries(const std::string& work_dir, std::string& error) {
  DIR* d = opendir(work_dir.c_str());
  if (d == nullptr) {
    error = "cannot read " + work_dir + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> stale;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(d);
    if (e == nullptr) break;
    // Names the writer gives its work files: "<file>.<pid>-<n>.tmp", "run-c-<n>.<pid>-<n>.tmp".
    std::string_view name = e->d_name;
    if (name.size() < 8 || name.substr(name.size() - 4) != ".tmp") continue;
    std::string_view stem = name.substr(0, name.size() - 4);
    size_t dash = stem.rfind('-');
    size_t dot = stem.rfind('.', dash);
    if (dash == std::string_view::npos || dot == std::string_view::npos) continue;
    long pid = 0, seq = 0;
    if (!parse_long(stem.substr(dot + 1, dash - dot - 1), pid) ||
        !parse_long(stem.substr(dash + 1), seq))
      continue;
    std::string_view base = stem.substr(0, dot);
    const bool ours = base.substr(0, 4) == "run-" ||
                      (base.size() > 3 && base.substr(base.size() - 3) == ".db");
    if (!ours) continue;
    if (pid == long(getpid()) || kill(pid_t(pid), 0) == 0 || errno == EPERM) continue;
    stale.emplace_back(e->d_name);
  }
  // The files found are stale all the same; the rest wait for the next build.
  const int listing_error = errno;
  closedir(d);
  for (const std::string& name : stale) unlink((work_dir + name).c_str());
  if (listing_error == 0) return true;
  error = "cannot read " + work_dir + ": " + std::strerror(listing_error);
  return false;
}

IndexerEnvironment indexer_environment() {
  IndexerEnvironment env;
  if (const char* dir = std::getenv("QM_INDEXER_CONVERTER_DIR"); dir && *dir)
    env.converter_dir = dir;
  if (const char* ms = std::getenv("QM_INDEXER_CONVERTER_TIMEOUT_MS"); ms && *ms)
    env.converter_timeout_ms = std::max(1, std::atoi(ms));
  return env;
}

namespace {

// The exit code of a command line that cannot be used.
constexpr int kUsageExit = 2;

// Whether standard error leads somewhere else than out_fd (a terminal, a log file): the
// desktop reads both through one pipe, and the usage text has no place in its protocol.
bool stderr_is_separate(int out_fd) {
  struct stat out, err;
  if (fstat(STDERR_FILENO, &err) != 0) return false;
  if (fstat(out_fd, &out) != 0) return true;
  return out.st_dev != err.st_dev || out.st_ino != err.st_ino;
}

// The line a build writes into the build lock, for the build that finds it taken.
std::string build_lock_holder(const IndexerCommand& command) {
  char started[32] = "";
  const time_t now = time(nullptr);
  struct tm t;
  if (localtime_r(&now, &t) != nullptr) std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &t);
  return "indexer -x" + std::to_string(command.id) + ", process " + std::to_string(getpid()) +
         ", started " + started;
}

// Takes the build lock of the database's WorkDir (which exists), waiting as the command
// says; false after a '3' line. A lock a killed build left is taken over with a status
// line. Before the build starts, what an earlier replacement left (a half-done swap, old
// files it could not remove) is cleared.
bool take_build_lock(const IndexerCommand& command, const IndexerJob& job,
                     ProgressWriter& progress, IndexBuildLock& lock) {
  const std::string holder = build_lock_holder(command);
  lock = IndexBuildLock::acquire(job.work_dir, holder, 0);
  if (lock.state() == IndexBuildLock::State::Busy && command.wait_seconds != 0) {
    progress.status("Waiting for the running build of the database to end" +
                    (lock.holder().empty() ? std::string() : " (" + lock.holder() + ")"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.wait_seconds);
    // In slices, so that a stop request ends the wait.
    while (lock.state() == IndexBuildLock::State::Busy && !g_stop &&
           (command.wait_seconds < 0 || std::chrono::steady_clock::now() < deadline))
      lock = IndexBuildLock::acquire(job.work_dir, holder, 500);
  }
  if (g_stop) {
    progress.fatal("Stopped; the previous index is kept");
    return false;
  }
  switch (lock.state()) {
    case IndexBuildLock::State::Held:
      break;
    case IndexBuildLock::State::Busy:
      progress.fatal("Another build of this database is running" +
                     (lock.holder().empty() ? std::string() : " (" + lock.holder() + ")") +
                     "; the index is left to it");
      return false;
    default:
      progress.fatal(indexer_lock_failure_text(job.work_dir, lock.error()));
      return false;
  }
  if (!lock.holder().empty())
    progress.status("Took over the build lock of a build that did not end (" + lock.holder() + ")");
  std::string error;
  if (!index_remove_leftovers(job.work_dir, kIndexReaderWaitMs, error))
    progress.status("What an earlier build left stays for now: " + error);
  return true;
}

// The job's index folder made when missing, the build lock taken and an earlier build's
// temporary files removed; false (said as fatal) when the folder cannot be made or the lock
// not taken. The lock is held to the end of the build.
bool prepare_index_folder(const IndexerCommand& command, const IndexerJob& job,
                          ProgressWriter& progress, IndexBuildLock& build_lock) {
  if (!dir_is_directory(job.work_dir) && (!dir_make_all(job.work_dir) ||
                                          !dir_is_directory(job.work_dir))) {
    progress.fatal(indexer_folder_create_failure_text(job.work_dir, job.id));
    return false;
  }
  if (!take_build_lock(command, job, progress, build_lock)) return false;
  std::string error;
  if (!indexer_remove_stale_temporaries(job.work_dir, error))
    progress.status("Temporary files of an earlier build stay for now: " + error);
  return true;
}

// The status line of a build whose new set stands but whose old files stay beside it.
void report_writer_warning(const IndexWriter& writer, ProgressWriter& progress) {
  if (!writer.warning().empty()) progress.status("Warning: " + writer.warning());
}

// The writer of a job's new index set (with its phrase option; the keyword cache of the
// old set is dropped once the new one stands); null, said as fatal, when it cannot start.
std::unique_ptr<IndexWriter> open_job_writer(const IndexerJob& job, IndexWriterOptions options,
                                             ProgressWriter& progress) {
  options.phrase = job.phrase;
  // Keyword-cache hits of the old index are stale once the new set stands. They go while
  // the writer still holds the set's lock, so no request pairs them with the new set;
  // requests write cache files only for the set in place (searcher/keyword_cache.h). Only
  // the cache's own files go: the folder may hold anything else.
  if (!job.cache_dir.empty()) {
    options.committed = [&job, &progress] {
      std::string error;
      if (!keyword_cache_clear(job.cache_dir, error))
        progress.status("Warning: keyword cache files of the old index stay: " + error);
    };
  }
  auto writer = std::make_unique<IndexWriter>(job.work_dir, options);
  if (writer->failed()) {
    progress.fatal("Cannot write the index: " + writer->error());
    return nullptr;
  }
  return writer;
}

// A mail database: the gateway named by DataInputPort hands out the messages
// (mail_build.h); the side files it staged go in place once the index files stand.
int run_mail_build(const IndexerCommand& command, const IndexerJob& job,
                   const std::string& program_dir, ProgressWriter& progress) {
  progress.set_mail(true);
  IndexBuildLock build_lock;
  if (!prepare_index_folder(command, job, progress, build_lock)) return 1;
  MailBuildJob mail;
  mail.data_input_port = job.data_input_port;
  mail.work_dir = job.work_dir;
  mail.program_dir = program_dir;
  mail.attachments = command.mail;
  mail.timeout_seconds = std::max(1, job.converter_timeout_ms / 1000);
  IndexWriterOptions writer_options;
  writer_options.memory_budget = kMailIndexMemoryBudget;
  auto writer = open_job_writer(job, writer_options, progress);
  if (!writer) return 1;
  size_t indexed = 0;
  size_t without_text = 0;
  switch (mail_build(mail, *writer, progress, g_stop, indexed, &without_text)) {
    case MailBuildResult::Done:
      break;
    case MailBuildResult::Failed:
      return 1;
    case MailBuildResult::Stopped:
      writer.reset();
      progress.fatal("Stopped; the previous index is kept");
      return 1;
  }
  progress.status("Writing the index files");
  if (!writer->finish()) {
    mail_remove_staging(job.work_dir);
    progress.fatal("Cannot write the index: " + writer->error());
    return 1;
  }
  std::string error;
  if (!mail_publish(mail, error)) {
    progress.fatal(error);
    return 1;
  }
  report_writer_warning(*writer, progress);
  progress.percent(100);
  progress.summary(indexed, 0,
                   without_text == 0 ? std::string()
                                     : ", " + std::to_string(without_text) +
                                           (without_text == 1 ? " attachment" : " attachments") + " without text");
  progress.end_mark();
  return 0;
}

// A command line that cannot be used: said as fatal, with the usage text for a person
// (into out_fd) or on a standard error of its own.
int usage_failure(int argc, std::string error, ProgressWriter& progress, int out_fd, bool for_person) {
  if (argc <= 1) error = "No database id (-x<id>) given";
  progress.fatal(error);
  if (for_person)
    write_all(out_fd, indexer_usage());
  else if (stderr_is_separate(out_fd))
    std::fputs(indexer_usage().c_str(), stderr);
  return kUsageExit;
}

// The documents of the job's folder, listed with the walk's counts; false (said as fatal)
// when the folder cannot be read.
bool list_documents(const IndexerJob& job, ProgressWriter& progress, std::vector<std::string>& documents,
                    DocumentWalk& walk) {
  progress.status("Looking for documents in " + job.html_dir);
  documents = indexer_collect_documents(job, progress, &walk);
  if (!walk.top_error.empty()) {
    // An empty list from a folder that cannot be read must not replace a good index.
    progress.fatal("Cannot read the document folder " + job.html_dir + ": " +
                   walk.top_error + "; the previous index is kept");
    return false;
  }
  progress.status(std::to_string(documents.size()) + " documents to index");
  progress.begin(documents.size());
  return true;
}

// How the build reads its documents: the converters of the environment or the program
// directory, with their time limit, announced so that a stop ends them.
ExtractOptions build_extract_options(const IndexerJob& job, const std::string& program_dir,
                                     ProgressWriter& progress) {
  const IndexerEnvironment env = indexer_environment();
  ExtractOptions extract;
  extract.framework_dir = env.converter_dir.empty() ? program_dir : env.converter_dir;
  extract.converter_timeout_ms =
      env.converter_timeout_ms > 0 ? env.converter_timeout_ms : job.converter_timeout_ms;
  extract.on_converter = [&progress](pid_t pid) {
    g_converter_group = pid;
    progress.helper(long(pid));
  };

  extract.stopped = [] { return g_stop != 0; };
  return extract;
}

// A listed document's file as the build looked at it, once: stat's answer and, where its
// text may be taken from the last build, its identity and kept entry.
struct LookedDocument {
  int error = 0;  // stat's errno; 0 when st holds the file's state
  struct stat st {};
  std::optional<KeptLook> kept;
};

LookedDocument look_at_file(const std::string& path) {
  LookedDocument look;
  if (stat(path.c_str(), &look.st) != 0) look.error = errno;
  return look;
}

// What a build counts of its documents.
struct DocumentCounts {
  size_t indexed = 0;
  size_t skipped = 0;
  size_t without_text = 0;
};

// How one document's turn ended: on to the next, the build stopped, or the index cannot
// be written (said as fatal).
enum class DocumentTurn { Next, Stopped, Failed };

// The build loop's work on one listed document after another.
struct DocumentLoop {
  const IndexerCommand& command;
  const IndexerJob& job;
  const std::vector<std::string>& documents;
  ProgressWriter& progress;
  IndexWriter& writer;
  const ExtractOptions& extract;
  KeptConverters& converters;
  KeptTexts& kept_texts;
  PageDocumentRoad& page_road;
  DocumentCounts& counts;
  // The documents looked at when the read-ahead came to them, in list order.
  std::deque<std::pair<size_t, LookedDocument>> looked{};
  size_t next_ahead = 0;

  DocumentTurn writer_failed() {
    progress.fatal("Cannot write the index: " + writer.error());
    return DocumentTurn::Failed;
  }

  // Document i as looked at by the read-ahead, or now.
  LookedDocument take_look(size_t i) {
    while (!looked.empty() && looked.front().first < i) looked.pop_front();
    if (looked.empty() || looked.front().first != i) return look_at_file(documents[i]);
    LookedDocument look = std::move(looked.front().second);
    looked.pop_front();
    return look;
  }

  // Documents further on are read ahead, unless their text is kept from the last build.
  void read_ahead(size_t i) {
    for (next_ahead = std::max(next_ahead, i + 1); next_ahead < documents.size() && converters.wants_more();
         ++next_ahead) {
      const std::string& ahead = documents[next_ahead];
      const DocumentKind kind = document_kind(ahead);
      if (!converted_kind(kind)) continue;
      LookedDocument look = look_at_file(ahead);
      if (look.error == 0) look.kept = kept_texts.look(ahead, look.st, kind);
      const bool kept = look.kept && look.kept->entry.found;
      looked.emplace_back(next_ahead, std::move(look));
      if (kept) continue;
      converters.read_ahead(ahead);
    }
  }

  DocumentTurn index_page(const std::string& path, const std::string& shown, const struct stat& st) {
    switch (index_page_document(path, stored_path(job, path), shown, file_date(st), extract.max_text_bytes,
                                page_road, writer, progress)) {
      case PageIndexResult::Indexed:
        ++counts.indexed;
        progress.document(shown);
        break;
      case PageIndexResult::Skipped:
        ++counts.skipped;
        break;
      case PageIndexResult::WriterFailed:
        return writer_failed();
      case PageIndexResult::Stopped:
        break;  // the next turn sees the stop
    }
    return DocumentTurn::Next;
  }

  // The extracted text added to the index, or the document skipped with its reason.
  DocumentTurn add_extracted(const std::string& path, const std::string& shown, const struct stat& st,
                             ExtractOutcome& outcome) {
    // A document whose reader gives no text keeps its title (the file name) in the index,
    // and the log says why it has no more.
    const bool no_text = outcome.status == ExtractStatus::NoText;
    if (no_text) progress.status("No text in " + shown + ": " + outcome.message);
    if (outcome.status != ExtractStatus::Ok && !no_text) {
      progress.status("Skipped " + shown + ": " + outcome.message);
      ++counts.skipped;
      return DocumentTurn::Next;
    }
    if (outcome.cut) progress.status("Only the start of " + shown + " is indexed: it is too long");

    IndexDocument doc;
    doc.path = stored_path(job, path);
    doc.date = file_date(st);
    doc.paragraphs.reserve(outcome.document.paragraphs.size());
    for (size_t p = 0; p < outcome.document.paragraphs.size(); ++p)
      doc.paragraphs.push_back(
          {p == 0 ? kTitleKind : kBodyKind, std::move(outcome.document.paragraphs[p])});
    if (!writer.add_document(doc)) {
      if (writer.failed()) return writer_failed();
      progress.status("Skipped " + shown + ": " + writer.error());
      ++counts.skipped;
      return DocumentTurn::Next;
    }
    ++(no_text ? counts.without_text : counts.indexed);
    progress.document(shown);
    return DocumentTurn::Next;
  }

  DocumentTurn index(size_t i) {
    const std::string& path = documents[i];
    const std::string shown = shown_path(job, path);
    progress.reading(i, shown);
    LookedDocument look = take_look(i);
    if (look.error != 0) {
      progress.status("Skipped " + shown + ": " + std::strerror(look.error));
      ++counts.skipped;
      return DocumentTurn::Next;
    }
    const DocumentKind kind = document_kind(path);
    if (kind == DocumentKind::PageDocument && command.corvdoc) return index_page(path, shown, look.st);
    read_ahead(i);
    if (!look.kept) look.kept = kept_texts.look(path, look.st, kind);
    ExtractOutcome outcome =
        kept_text_extract(kept_texts, *look.kept, kind, [&] { return extract_document(path, kind, extract); });
    g_converter_group = 0;
    if (g_stop) return DocumentTurn::Stopped;
    return add_extracted(path, shown, look.st, outcome);
  }
};

// The end of a build that went through its documents: the counts after the usual summary,
// the folders passed over by name before them.
void report_passed_over(const DocumentWalk& walk, const DocumentCounts& counts, ProgressWriter& progress) {
  constexpr size_t kFoldersNamed = 20;
  for (size_t i = 0; i < walk.unreadable.size() && i < kFoldersNamed; ++i)
    progress.status("Not indexed: the folder " + walk.unreadable[i].first + " cannot be read (" +
                    walk.unreadable[i].second + ")");
  if (walk.unreadable.size() > kFoldersNamed)
    progress.status("and " + std::to_string(walk.unreadable.size() - kFoldersNamed) +
                    " more folders that cannot be read");
  std::string more;
  if (counts.without_text > 0)
    more += ", " + std::to_string(counts.without_text) +
            (counts.without_text == 1 ? " document" : " documents") + " without text";
  if (walk.other_types > 0)
    more += ", " + std::to_string(walk.other_types) +
            (walk.other_types == 1 ? " file of another type" : " files of other types") +
            " passed over";
  if (!walk.unreadable.empty())
    more += ", " + std::to_string(walk.unreadable.size()) +
            (walk.unreadable.size() == 1 ? " folder" : " folders") + " that cannot be read";
  progress.summary(counts.indexed, counts.skipped, more);
}

// The new set written and put in place, the texts kept for the next build, and the end
// said; 0, or 1 when the set cannot be written.
int finish_build(size_t documents, IndexWriter& writer, KeptTexts& kept_texts, const DocumentWalk& walk,
                 const DocumentCounts& counts, ProgressWriter& progress) {
  progress.reading(documents, {});
  progress.status("Writing the index files");
  if (!writer.finish()) {
    progress.fatal("Cannot write the index: " + writer.error());
    return 1;
  }
  report_writer_warning(writer, progress);
  if (!kept_texts.commit()) progress.status("Warning: the converted texts could not be kept for the next build");
  progress.percent(100);
  report_passed_over(walk, counts, progress);
  progress.end_mark();
  return 0;
}

// run_build's out_fd is read by a person (a terminal, a log file), not by the desktop.
int run_build(int argc, const char* const* argv, ProgressWriter& progress, int out_fd,
              bool for_person) {
  IndexerCommand command;
  std::string error;
  if (argc <= 1 || !indexer_parse_command(argc, argv, command, error))
    return usage_failure(argc, error, progress, out_fd, for_person);
  const std::string program_dir = program_dir_from_argv0(argc > 0 ? argv[0] : "");
  const std::string ini_path = path_find_case_blind(program_dir, "vesprin.ini");
  IndexerJob job;
  const bool loaded = indexer_load_job(ini_path, command.id, job, error);
  for (const std::string& warning : job.warnings) progress.status("Warning: " + warning);
  if (!loaded) {
    progress.fatal(error);
    return 1;
  }
  if (command.mail || command.ncl) return run_mail_build(command, job, program_dir, progress);
  if (!dir_is_directory(job.html_dir)) {
    progress.fatal("The document folder does not exist: " + job.html_dir);
    return 1;
  }
  // Held to the end: the documents listed now are the ones the new set holds.
  IndexBuildLock build_lock;
  if (!prepare_index_folder(command, job, progress, build_lock)) return 1;
  DocumentWalk walk;
  std::vector<std::string> documents;
  if (!list_documents(job, progress, documents, walk)) return 1;

  // Held by pointer so that a stopped build drops its temporary files before it says so.
  auto writer = open_job_writer(job, {}, progress);
  if (!writer) return 1;
  ExtractOptions extract = build_extract_options(job, program_dir, progress);
  // The framework's readers kept running for the whole build, a few at once, reading the
  // next documents while one is indexed.
  KeptConverters converters(extract, kept_converters_for_machine());
  extract.kept = &converters;
  PageDocumentRoad page_road;
  page_road.program_dir = program_dir;
  // Converted documents whose files did not change take the text kept by the last build.
  KeptTexts kept_texts;
  kept_texts.open(job.work_dir, !command.reconvert);

  // Entries the walk could not look at were named then; they count as skipped.
  DocumentCounts counts;
  counts.skipped = walk.unreadable_entries;
  DocumentLoop loop{command, job, documents, progress, *writer, extract, converters,
                    kept_texts, page_road, counts, {}, 0};
  progress.percent(0);
  for (size_t i = 0; i < documents.size(); ++i) {
    // The share of documents handled so far, indexed or skipped.
    if (i > 0) progress.percent(int(i * 100 / documents.size()));
    if (g_stop || !progress.ok()) break;
    const DocumentTurn turn = loop.index(i);
    if (turn == DocumentTurn::Failed) return 1;
    if (turn == DocumentTurn::Stopped) break;
  }
  if (g_stop || !progress.ok()) {
    writer.reset();  // removes the temporary files; the old database stays
    progress.fatal("Stopped; the previous index is kept");
    return 1;
  }
  return finish_build(documents.size(), *writer, kept_texts, walk, counts, progress);
}

}  // namespace

std::string indexer_usage() {
  return "Usage: indexer [-corvdoc] [-reconvert] [-wait[<seconds>]] [-w<handle>] [-f10] -x<id>\n"
         "Builds the index files of database <id>, section [DB-<id>] of vesprin.ini in the\n"
         "program directory: the documents of its HtmlDir into its WorkDir.\n"
         "  -x<id>       the database (1..65535); it must be listed in [INDEX]\n"
         "  -corvdoc     page documents (.pgx) are indexed too, when LocalFileType lists pgx\n"
         "  -reconvert   every document is converted again: none takes the text kept in\n"
         "               the index folder by the last build for its unchanged file\n"
         "  -wait[<seconds>]   when another build of the database is running, wait for\n"
         "               it to end (at most <seconds>) instead of refusing at once\n"
         "  -w<handle>   given by the desktop: the progress is written as the records\n"
         "               its job queue reads\n"
         "  -f10         given by the desktop; it changes nothing\n"
         "  -ncl         a mail database: the gateway named by DataInputPort reads the mail\n"
         "  -mail        with -ncl: the attachments are indexed too\n"
         "Without -w the progress is shown as a bar at a terminal, and as plain lines\n"
         "into a pipe or a file.\n";
}

int run_indexer(int argc, const char* const* argv, int out_fd) {
  std::unique_ptr<ProgressWriter> progress;
  // The desktop's progress records only for the desktop, which names its window (-w);
  // anyone else reads a bar at a terminal and plain lines in a pipe or a file.
  bool records = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    records = records || (a.substr(0, 2) == "-w" && a.substr(0, 5) != "-wait");
  }
  const bool terminal = !records && isatty(out_fd);
  const bool lines = !records && !terminal;
  // The locale's character set, for the texts a person reads.
  if (terminal || lines) std::setlocale(LC_CTYPE, "");
  if (terminal)
    progress = std::make_unique<TerminalProgress>(out_fd);
  else if (lines)
    progress = std::make_unique<LogProgress>(out_fd);
  else
    progress = std::make_unique<ProgressWriter>(out_fd);
  install_signal_handlers();
  // The desktop ends a job only on the end mark or a '3' line, so a build that fails in
  // an unforeseen way still says so (the writer has removed its temporary files by then).
  try {
    return run_build(argc, argv, *progress, out_fd, terminal || lines);
  } catch (const std::bad_alloc&) {
    progress->fatal("Out of memory !");
  } catch (const std::exception& e) {
    progress->fatal(std::string("The build failed: ") + e.what());
  }
  return 1;
}

}  // namespace qm
