// The removal of one database's keyword cache files (see keyword_cache_files.h), called by
// the index builder once a new set stands. It works through descriptors of the folders it
// has opened (openat, unlinkat), never following a link, and removes only what the cache
// itself writes (keyword_cache_format.h): a folder named as the cache folder may hold
// anything else, and that stays.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "searcher/keyword_cache_files.h"
#include "searcher/keyword_cache_format.h"

namespace qm {

namespace {

namespace kcf = keyword_cache_format;

// Folders of the path rule: the six byte folders and the one of the remaining bytes.
constexpr int kMaxDepth = 7;

struct Clearer {
  std::string error;

  void note(const std::string& what, const std::string& path, int code) {
    if (!error.empty()) error += "; ";
    error += what + " " + path + ": " + std::strerror(code);
  }

  // Whether the regular file name in the folder fd begins as a cache file does.
  static bool holds_cache_header(int fd, const char* name) {
    const int file = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0) return false;
    struct stat st {};
    char head[4];
    const bool ok = ::fstat(file, &st) == 0 && S_ISREG(st.st_mode) &&
                    ::pread(file, head, sizeof head, 0) == ssize_t(sizeof head) &&
                    kcf::has_magic(std::string_view(head, sizeof head));
    ::close(file);
    return ok;
  }

  // Clears the folder open as fd (path for messages); closes fd.
  void clear(int fd, const std::string& path, int depth) {
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
      note("cannot read", path, errno);
      ::close(fd);
      return;
    }
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d);
      if (e == nullptr) {
        if (errno != 0) note("cannot read", path, errno);
        break;
      }
      names.emplace_back(e->d_name);
    }
    for (const std::string& name : names) {
      struct stat st {};
      if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (depth >= kMaxDepth || !kcf::is_folder_name(name)) continue;
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
          note("cannot read", path + name + "/", errno);
          continue;
        }
        clear(sub, path + name + "/", depth + 1);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);  // only when nothing else is left in it
      } else if (S_ISREG(st.st_mode) && kcf::is_file_name(name) && holds_cache_header(fd, name.c_str())) {
        if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) note("cannot remove", path + name, errno);
      }
    }
    ::closedir(d);
  }
};

}  // namespace

bool keyword_cache_clear(const std::string& database_dir, std::string& error) {
  error.clear();
  if (database_dir.empty()) return true;
  std::string top = database_dir;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  // A link or a file under the folder's name is not the cache's.
  const int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return true;
    error = "cannot read " + top + "/: " + std::strerror(errno);
    return false;
  }
  Clearer clearer;
  clearer.clear(fd, top + "/", 0);
  ::rmdir(top.c_str());  // only when nothing else is left in it
  error = clearer.error;
  return error.empty();
}

}  // namespace qm
