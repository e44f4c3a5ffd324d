// The document walk (see document_walk.h): the job's folder walked depth first in name
// order, links followed only inside it, each folder entered once, the excluded paths and
// the index folder left out, and every entry passed over named or counted.
#include "indexer/document_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "common/config.h"
#include "common/strings.h"
#include "indexer/build_job.h"
#include "indexer/progress.h"

namespace qm {
namespace {

// Folders deeper than this below the document folder are not entered.
constexpr int kMaxFolderDepth = 200;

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

}  // namespace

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

}  // namespace qm
