// Replacing an index file set all at once for readers; see index_replace.h.
#include "index/index_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "index/index_format.h"
#include "index/index_lock.h"
#include "platform/fd_write.h"

namespace qm {

namespace fmt = index_format;

namespace {

// Every name a set can hold, for recovery.
constexpr const char* kSetFiles[] = {
    fmt::kCrossFile,    fmt::kPathFile,      fmt::kFulltextFile, fmt::kCharHashFile,
    fmt::kCharPairFile, fmt::kCharIndexFile, fmt::kWordHashFile, fmt::kWordSignFile,
    fmt::kWordIndexFile, fmt::kPrefixFile,   fmt::kPropertyFile};

std::string system_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + index_open_error_text(errno);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool known_name(const std::string& name) {
  for (const char* f : kSetFiles)
    if (name == f) return true;
  return false;
}

void sync_directory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Writes the marker: one line per file that had no old version. Never through a link.
bool write_marker(const std::string& path, const std::string& text) {
  const int fd = index_open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = write_all(fd, text);
  if (::close(fd) != 0) ok = false;
  return ok;
}

// The names listed in the marker (unknown names are ignored: only set files are removed).
// A marker that is no regular file, or a link, lists nothing.
std::vector<std::string> read_marker(const std::string& path) {
  std::vector<std::string> names;
  const int fd = index_open_regular_file(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return names;
  std::string text;
  char buf[1024];
  while (text.size() < 4096) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(at, end - at);
    if (known_name(name)) names.push_back(name);
    at = end + 1;
  }
  return names;
}

// Removes the old links of every set file; with unlink_hook in place of unlink(2). Each
// is tried; false with every one that stays named in error.
bool remove_old_links(const std::string& directory,
                      const std::function<int(const std::string&)>& unlink_hook,
                      std::string& error) {
  std::string stays;
  for (const char* name : kSetFiles) {
    const std::string aside = directory + name + fmt::kAsideSuffix;
    const int rc = unlink_hook ? unlink_hook(aside) : ::unlink(aside.c_str());
    if (rc != 0 && errno != ENOENT) stays += (stays.empty() ? "" : "; ") + system_error("cannot remove", aside);
  }
  if (stays.empty()) return true;
  error = stays;
  return false;
}

}  // namespace

bool index_replacement_pending(const std::string& directory) {
  return exists(directory + fmt::kReplaceMarkerFile);
}

bool index_recover(const std::string& directory, std::string& error) {
  const std::string marker = directory + fmt::kReplaceMarkerFile;
  if (exists(marker)) {
    for (const char* name : kSetFiles) {
      const std::string final_path = directory + name;
      const std::string aside = final_path + fmt::kAsideSuffix;
      if (exists(aside) && ::rename(aside.c_str(), final_path.c_str()) != 0) {
        error = system_error("cannot restore", final_path);
        return false;
      }
    }
    for (const std::string& name : read_marker(marker)) {
      const std::string path = directory + name;
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = system_error("cannot remove", path);
        return false;
      }
    }
    if (::unlink(marker.c_str()) != 0 && errno != ENOENT) {
      error = system_error("cannot remove", marker);
      return false;
    }
  }
  return remove_old_links(directory, nullptr, error);
}

bool index_remove_leftovers(const std::string& directory, int wait_ms, std::string& error) {
  IndexLock lock = IndexLock::acquire(directory, IndexLock::Mode::Exclusive, wait_ms);
  if (!lock.held()) {
    error = lock.error();
    return false;
  }
  return index_recover(directory, error);
}

std::string index_old_set_path(const std::string& directory, const std::string& name) {
  const std::string path = directory + name;
  if (exists(path + fmt::kAsideSuffix)) return path + fmt::kAsideSuffix;
  for (const std::string& fresh : read_marker(directory + fmt::kReplaceMarkerFile))
    if (fresh == name) return std::string();
  return path;
}

bool index_replace_files(const std::string& directory, const std::vector<IndexFileMove>& moves,
                         const IndexReplaceOptions& options, std::string& error,
                         std::string* warning) {
  IndexLock lock = IndexLock::acquire(directory, IndexLock::Mode::Exclusive,
                                      options.wait_ms > 0 ? options.wait_ms : kIndexWriterWaitMs);
  if (!lock.held()) {
    error = lock.error();
    return false;
  }
  if (!index_recover(directory, error)) return false;

  // The old files aside, and the marker naming the files that are new.
  const std::string marker = directory + fmt::kReplaceMarkerFile;
  std::vector<bool> had_old(moves.size(), false);
  std::string fresh;
  for (size_t i = 0; i < moves.size(); ++i) {
    const std::string final_path = directory + moves[i].name;
    const std::string aside = final_path + fmt::kAsideSuffix;
    if (::link(final_path.c_str(), aside.c_str()) == 0) {
      had_old[i] = true;
    } else if (errno == ENOENT) {
      if (!moves[i].temp.empty()) fresh += moves[i].name + "\n";
    } else {
      error = system_error("cannot keep aside", final_path);
      std::string ignored;
      index_recover(directory, ignored);  // removes the links made so far
      return false;
    }
  }
  if (!write_marker(marker, fresh)) {
    error = system_error("cannot write", marker);
    ::unlink(marker.c_str());
    std::string ignored;
    index_recover(directory, ignored);
    return false;
  }

  // The new files in; on a failure everything done is undone.
  size_t done = 0;
  for (; done < moves.size(); ++done) {
    const IndexFileMove& move = moves[done];
    const std::string final_path = directory + move.name;
    int rc = 0;
    if (move.temp.empty()) {
      rc = ::unlink(final_path.c_str());
      if (rc != 0 && errno == ENOENT) rc = 0;
    } else {
      rc = options.rename ? options.rename(move.temp, final_path)
                          : ::rename(move.temp.c_str(), final_path.c_str());
    }
    if (rc != 0) {
      error = system_error(move.temp.empty() ? "cannot remove" : "cannot rename",
                           move.temp.empty() ? final_path : move.temp);
      break;
    }
  }
  if (done < moves.size()) {
    std::string restore_error;
    if (!index_recover(directory, restore_error)) error += "; " + restore_error;
    return false;
  }

  // The new set stands once the marker is gone.
  if (options.sync) sync_directory(directory);
  if (::unlink(marker.c_str()) != 0) {
    error = system_error("cannot remove", marker);
    std::string ignored;
    index_recover(directory, ignored);
    return false;
  }
  // Committed: whatever goes wrong from here on, the new set is the database. Old links
  // that stay only hold space until the next replacement removes them.
  if (options.committed) options.committed();
  std::string cleanup_error;
  if (!remove_old_links(directory, options.unlink, cleanup_error) && warning)
    *warning = "the new index is in place, but its old files stay beside it until the next "
               "build: " + cleanup_error;
  if (options.sync) sync_directory(directory);
  return true;
}

}  // namespace qm
