// The index folder of a build (see index_folder.h): the build lock and its holder's line,
// the sweep of the temporaries a killed build left, and the writer of the new set.
#include "indexer/index_folder.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "index/index_replace.h"
#include "indexer/command_line.h"
#include "indexer/folder_access.h"
#include "indexer/progress.h"
#include "indexer/stop_signals.h"
#include "searcher/keyword_cache_files.h"

namespace qm {
namespace {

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
    while (lock.state() == IndexBuildLock::State::Busy && !stop_requested() &&
           (command.wait_seconds < 0 || std::chrono::steady_clock::now() < deadline))
      lock = IndexBuildLock::acquire(job.work_dir, holder, 500);
  }
  if (stop_requested()) {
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

}  // namespace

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
    if (!indexer_parse_long(stem.substr(dot + 1, dash - dot - 1), pid) ||
        !indexer_parse_long(stem.substr(dash + 1), seq))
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

}  // namespace qm
