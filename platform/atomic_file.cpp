// Safe file replacement: temporary file in the same directory, flush, fsync, rename;
// see atomic_file.h.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace qm {
namespace {

// Reads errno at the moment it is called, so each caller uses it before close or unlink can
// overwrite the failing call's code.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// The file the path stands for: a symbolic link is replaced through its target.
std::string resolve_target(const std::string& path) {
  // lstat looks at the link itself, where stat would follow it. When realpath fails, as for a link
  // whose target is missing, the link's own path is returned and the later rename replaces the
  // link itself.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (real) {
      std::string out(real);
      std::free(real);
      return out;
    }
  }
  return path;
}

// Syncs the directory so the rename itself reaches the disk: "/a/b" syncs "/a", "/b" syncs "/",
// and a bare "b" syncs ".". A folder that cannot be opened or synced is ignored.
void sync_directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    ::close(fd);
  }
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { abort(); }

bool AtomicFileWriter::open(const std::string& path) {
  // Abandons the temporary file of any earlier open, so one writer can be reused.
  abort();
  failed_ = false;
  error_.clear();
  if (path.empty()) {
    error_ = "empty file name";
    return false;
  }
  target_ = resolve_target(path);
  // Keeping the slash in dir puts the temporary file beside the target: "/d/f.txt" gives
  // "/d/.f.txt.tmp" followed by up to six digits. Because both files share a directory, the rename
  // stays within one file system.
  size_t slash = target_.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);

  struct stat old;
  bool has_old = stat(target_.c_str(), &old) == 0;
  if (has_old && !S_ISREG(old.st_mode)) {
    error_ = target_ + ": not a regular file";
    return false;
  }

  std::random_device rd;
  std::mt19937 gen(rd());
  int fd = -1;
  // Tries up to 100 random names. O_EXCL never reuses an existing file; only a name collision
  // (EEXIST) moves on to another name, and any other error stops at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp_ = dir + "." + base + ".tmp" + std::to_string(gen() % 1000000);
    // Mode 0666 lets the umask decide for a new file; an old file's mode is copied below.
    fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error_ = errno_text(temp_);
    temp_.clear();
    return false;
  }
  // The 07777 mask keeps the setuid, setgid and sticky bits along with the permission bits.
  if (has_old && fchmod(fd, old.st_mode & 07777) != 0) {
    error_ = errno_text(temp_);
    ::close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  // Once fdopen succeeds, the stream owns the descriptor; if it fails, the descriptor must still
  // be closed.
  file_ = fdopen(fd, "wb");
  if (!file_) {
    error_ = errno_text(temp_);
    ::close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  return true;
}

bool AtomicFileWriter::write(std::string_view data) {
  if (!file_) return false;
  // A short write marks the file failed for good, so commit() refuses it even if later writes
  // succeed.
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
    failed_ = true;
    error_ = errno_text(temp_);
    return false;
  }
  return true;
}

bool AtomicFileWriter::commit() {
  if (!file_) {
    if (error_.empty()) error_ = "no file open";
    return false;
  }
  bool ok = !failed_ && !std::ferror(file_);
  if (ok && std::fflush(file_) != 0) ok = false;
  if (ok && durable_ && fsync(fileno(file_)) != 0) ok = false;
  if (!ok && error_.empty()) error_ = errno_text(temp_);
  // The stream is always closed, even after an earlier failure. A close error replaces the message
  // only when nothing failed before it.
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    error_ = errno_text(temp_);
  }
  file_ = nullptr;
  if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    error_ = errno_text(target_);
  }
  if (!ok) {
    unlink(temp_.c_str());
  } else if (durable_) {
    sync_directory_of(target_);
  }
  // With temp_ cleared, the destructor's abort() unlinks nothing after a commit.
  temp_.clear();
  return ok;
}

void AtomicFileWriter::abort() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

bool atomic_replace(const std::string& path, std::string_view data, std::string* error) {
  AtomicFileWriter w;
  // A failed write skips commit(); the destructor's abort() then removes the temporary file.
  bool ok = w.open(path) && w.write(data) && w.commit();
  if (!ok && error) *error = w.error();
  return ok;
}

bool scratch_replace(const std::string& path, std::string_view data, std::string* error) {
  AtomicFileWriter w;
  w.set_durable(false);
  bool ok = w.open(path) && w.write(data) && w.commit();
  if (!ok && error) *error = w.error();
  return ok;
}

}  // namespace qm
