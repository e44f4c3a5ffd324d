// A build's job (see build_job.h): the section of the database in vesprin.ini read
// through the common loader, its folders checked against the cache folder and the other
// databases, and the paths of its documents.
#include "indexer/build_job.h"

#include <cstdio>

#include "common/config.h"
#include "common/dbid.h"
#include "common/files.h"
#include "common/strings.h"
#include "indexer/progress.h"
#include "platform/paths.h"

namespace qm {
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

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string stored_path(const IndexerJob& job, const std::string& path) {
  std::string_view rel = path;
  if (rel.substr(0, job.html_dir.size()) == job.html_dir) rel.remove_prefix(job.html_dir.size());
  return std::string(rel);
}

std::string shown_path(const IndexerJob& job, const std::string& path) { return stored_path(job, path); }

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

bool load_build_job(const std::string& program_dir, long id, IndexerJob& job, ProgressWriter& progress) {
  const std::string ini_path = path_find_case_blind(program_dir, "vesprin.ini");
  std::string error;
  const bool loaded = indexer_load_job(ini_path, id, job, error);
  for (const std::string& warning : job.warnings) progress.status("Warning: " + warning);
  if (!loaded) progress.fatal(error);
  return loaded;
}

bool document_folder_exists(const IndexerJob& job, ProgressWriter& progress) {
  if (dir_is_directory(job.html_dir)) return true;
  progress.fatal("The document folder does not exist: " + job.html_dir);
  return false;
}

}  // namespace qm
