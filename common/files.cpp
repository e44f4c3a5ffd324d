// File, directory, path, listing and date helpers; see files.h.
#include "common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "common/strings.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace qm {
namespace {

constexpr size_t kPatternMax = 1023;

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Strips trailing slashes but keeps a lone "/": "a/b//" becomes "a/b", "//" becomes "/", and "/"
// stays "/".
std::string without_trailing_slashes(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Closes a file descriptor when it goes out of scope.
struct FdCloser {
  // A negative value means there is nothing to close.
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Patterns of the old system: case-blind, and "*.*" takes every name.
bool pattern_matches(const std::string& pattern, const char* name) {
  // An empty pattern, "*" and "*.*" take every name, including names beginning ".", which fnmatch
  // with FNM_PERIOD would refuse for a plain "*".
  if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
  // FNM_CASEFOLD lets "*.HTM" match "page.htm". FNM_PERIOD means a leading "." matches only a
  // literal ".", so "*.txt" skips ".notes.txt".
  return fnmatch(pattern.c_str(), name, FNM_CASEFOLD | FNM_PERIOD) == 0;
}

// Resets e, then copies the name cut to name_room - 1 bytes (0 means no cut, 260 keeps 259). Kind,
// size and dates come from the file's status.
void fill_entry(const std::string& full, const char* name, DirEntry& e, size_t name_room, bool details) {
  e = DirEntry();
  e.name = name;
  if (name_room > 0 && e.name.size() > name_room - 1) e.name.resize(name_room - 1);
  struct stat st;
  // stat follows symbolic links. When it fails, as for a dangling link, lstat reads the link
  // itself. When both fail, only name and kind are set, and size and date stay 0.
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) {
    e.kind = name[0] == '.' ? 0 : 1;
    return;
  }
  // Because stat follows links, a link to a directory is listed as kind 2.
  e.kind = S_ISDIR(st.st_mode) ? 2 : (name[0] == '.' ? 0 : 1);
  // Sizes beyond 32 bits stay at 0xFFFFFFFF instead of wrapping to a small number.
  e.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
  struct tm tm{};
  time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions. Year Y, month M, day D
  // packs as Y*10000 + M*100 + D.
  e.date = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
  // A leap second 60 is first held at 59, then the low bit is cleared: 60 gives 58 and 37 gives
  // 36.
  e.seconds = std::min(tm.tm_sec, 59) & ~1;
  if (details) {
    char buf[64];
    // Kilobytes are rounded up: 0 bytes gives "0KB", 1 and 1024 give "1KB", and 1025 gives "2KB".
    std::snprintf(buf, sizeof buf, "%luKB", (unsigned long)((uint64_t(e.size) + 1023) / 1024));
    e.size_text = buf;
    // Hours 13..23 become 1..11. Hour 12 stays 12 and takes "PM". Hour 0 stays 0 with "AM".
    int hour = tm.tm_hour > 12 ? tm.tm_hour - 12 : tm.tm_hour;
    std::snprintf(buf, sizeof buf, "%d/%02d/%02d %s %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour >= 12 ? "PM" : "AM", hour, tm.tm_min);
    e.date_text = buf;
  }
}

// Looks only at the text after the last ".": "a.tar.TXT" matches, and a name without a dot never
// does.
bool has_web_text_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  return string_icmp(ext, "htm") == 0 || string_icmp(ext, "html") == 0 ||
         string_icmp(ext, "txt") == 0;
}

}  // namespace

// ---- Files --------------------------------------------------------------------------

long long file_length(std::FILE* file) {
  if (!file) return 0;
  // Remembers the position, seeks to the end to read its offset, then seeks back.
  off_t here = ftello(file);
  if (fseeko(file, 0, SEEK_END) != 0) return 0;
  off_t end = ftello(file);
  fseeko(file, here, SEEK_SET);
  // A failed ftello (-1) is reported as 0, the same as an empty file.
  return end < 0 ? 0 : end;
}

long long file_size(const std::string& name) {
  struct stat st;
  // A missing file and an empty file both give 0.
  return stat(name.c_str(), &st) == 0 ? st.st_size : 0;
}

std::FILE* file_open(const std::string& name, const char* mode) {
  return std::fopen(name.c_str(), mode);
}

bool file_read_exact(std::FILE* file, void* buffer, size_t n) {
  if (!file) return false;
  // A short read, at end of file or on error, gives false; the buffer may then hold part of the
  // data.
  return std::fread(buffer, 1, n, file) == n;
}

bool file_read_all(const std::string& name, std::string& out) {
  out.clear();
  std::string raw;
  // Going through file_read_regular means folders, FIFOs and files over the default limit fail
  // here too.
  if (!file_read_all_binary(name, raw)) return false;
  // Text reading: a byte 0x1A ends the file and CR LF becomes LF.
  size_t end = raw.find('\x1A');
  if (end != std::string::npos) raw.resize(end);
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only a CR directly before an LF is dropped, so "a\r\nb\rc" becomes "a\nb\rc".
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  return true;
}

bool file_read_regular(const std::string& name, std::string& out, size_t limit, std::string* why) {
  out.clear();
  // Every failure clears out, so callers never see partial bytes. The reason is stored only when
  // why was given.
  auto fail = [&](std::string reason) {
    out.clear();
    if (why) *why = std::move(reason);
    return false;
  };
  // Opened without waiting, so that a FIFO cannot hold the program at the open.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  // Closes fd on every return below, the failing ones included.
  const FdCloser closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
  // The type is checked with fstat on the descriptor being read, not by name, so the file tested
  // is the file read.
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  const std::string too_large = "larger than " + std::to_string(limit) + " bytes";
  // A limit of 0 accepts only empty files.
  if (uint64_t(st.st_size) > limit) return fail(too_large);
  out.reserve(size_t(st.st_size));
  // Read to the end, not to the size first seen: a file that grows meanwhile is taken
  // whole up to the limit.
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    // Checked before appending, so out never exceeds limit: with limit 100, 90 bytes held and 20
    // more read, the read fails.
    if (out.size() + size_t(n) > limit) return fail(too_large);
    out.append(buf, size_t(n));
  }
  return true;
}

bool file_read_all_binary(const std::string& name, std::string& out) {
  // Uses the default limit and discards the reason text.
  return file_read_regular(name, out);
}

bool file_write_close(std::FILE* file, const void* buffer, size_t n) {
  if (!file) return false;
  // With n == 0 no write is made. The flush runs even after a short write, and either failure
  // gives false.
  bool ok = n == 0 || std::fwrite(buffer, 1, n, file) == n;
  return std::fflush(file) == 0 && ok;
}

int file_write_all(const std::string& name, std::string_view data, bool /*text*/) {
  // The text flag is not used; atomic_replace's result becomes 1 or 0.
  return atomic_replace(name, data) ? 1 : 0;
}

int file_seek(std::FILE* file, long long offset, int origin) {
  if (!file) return -1;
  // Gives fseeko's 0 or -1, and -1 for a null stream.
  return fseeko(file, off_t(offset), origin);
}

bool file_exists(const std::string& name, CommonProfile profile) {
  // For the desktop a file that cannot be opened for reading counts as absent. Otherwise any
  // readable status counts, directories included.
  if (profile == CommonProfile::Desktop) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
  }
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

int file_copy(const std::string& destination, const std::string& source) {
  // fclose runs on every return path.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(source.c_str(), "rb"), std::fclose);
  if (!in) return 0;
  AtomicFileWriter out;
  // The copy is written through the writer and takes effect only when commit() succeeds below.
  if (!out.open(destination)) return 0;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0)
    if (!out.write(std::string_view(buf, n))) return 0;
  // fread returns 0 both at end and on error, so ferror tells a read failure from a complete copy.
  if (std::ferror(in.get())) return 0;
  return out.commit() ? 1 : 0;
}

int file_last_byte(std::FILE* file) {
  if (!file) return EOF;
  off_t here = ftello(file);
  int c = EOF;
  // For an empty file the seek before the end fails and c stays EOF; the position is restored
  // either way.
  if (fseeko(file, -1, SEEK_END) == 0) c = std::fgetc(file);
  fseeko(file, here, SEEK_SET);
  return c;
}

// ---- Directories and paths ----------------------------------------------------------

int path_split(const char* program_path, std::string& out) {
  // A null program path is treated as empty.
  out = program_dir_from_argv0(program_path ? program_path : "");
  return out.empty() ? 0 : 1;
}

int dir_current(std::string& out) {
  out = platform_current_dir();
  return out.empty() ? 0 : 1;
}

void path_add_slash(std::string& text) {
  // An empty text stays empty, so an unset directory never becomes "/".
  if (text.empty()) return;
  path_backslash_to_slash_inplace(text);
  if (text.back() != '/') text += '/';
}

void path_program_exe(std::string_view name, const std::string& directory, std::string& out) {
  // Programs carry no ".exe" on this system: directory + the last component only.
  std::string n = path_backslash_to_slash(name);
  size_t slash = n.rfind('/');
  // Plain concatenation, so directory must already end in "/": "bin/tool" with "/opt/app/" gives
  // "/opt/app/tool".
  out = directory + (slash == std::string::npos ? n : n.substr(slash + 1));
}

bool dir_is_directory(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  // "data/" and "data" give the same answer. stat follows links, so a link to a directory counts.
  return stat(without_trailing_slashes(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir fails when the path already exists. The process umask reduces the mode 0777.
bool dir_make(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }
bool dir_change(const std::string& path) { return chdir(path.c_str()) == 0; }
// rmdir removes only an empty directory and gives 0, or -1 with errno set.
int dir_remove(const std::string& path) { return rmdir(path.c_str()); }

// Example: "a/b/c" creates "a" and "a/b", while "a/b/c/" also creates "a/b/c". A leading "/" keeps
// the path absolute, and empty components from "//" are skipped.
int dir_make_all(const std::string& path) {
  std::string prefix;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    prefix = "/";
    i = 1;
  }
  while (i < path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) break;  // a last component without "/" is not created
    std::string comp = path.substr(i, slash - i);
    i = slash + 1;
    if (comp.empty()) continue;
    prefix += comp;
    // Checks again after a failed mkdir, so a directory made elsewhere meanwhile still counts. A
    // plain file at that name fails.
    if (!dir_is_directory(prefix) && !dir_make(prefix) && !dir_is_directory(prefix)) return 0;
    prefix += '/';
  }
  return 1;
}

int dir_make_path(const std::string& path) {
  // No directory change happens here, so the current directory stays as it was.
  return dir_make_all(path);
}

int dir_remove_tree(const std::string& directory, bool cache_only) {
  if (directory.empty()) return -1;
  std::string top = without_trailing_slashes(directory);
  // "//" reduces to "/" here. realpath then catches paths that resolve to the root, such as "/..".
  if (top == "/") return -1;
  // When realpath fails, as for a missing path, this check is skipped and the lstat below refuses
  // the path.
  char* real = realpath(top.c_str(), nullptr);
  if (real) {
    bool root = std::string(real) == "/";
    std::free(real);
    if (root) return -1;
  }
  struct stat st;
  if (lstat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;  // links refused

  // Breadth-first walk. queue is indexed rather than iterated because push_back may reallocate it
  // while the loop runs.
  std::vector<std::string> queue{top};
  std::vector<std::string> found;  // subdirectories in order of finding
  int failure = 0;  // the first error met; what could not be listed stays
  for (size_t q = 0; q < queue.size(); ++q) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(queue[q].c_str()), closedir);
    if (!dir) {
      if (failure == 0) failure = errno;
      continue;
    }
    for (;;) {
      // Cleared so that a null from readdir can be told apart: normal end (errno 0) or read error.
      errno = 0;
      const dirent* e = readdir(dir.get());
      if (e == nullptr) {
        if (errno != 0 && failure == 0) failure = errno;
        break;
      }
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string full = queue[q] + "/" + name;
      struct stat es;
      if (lstat(full.c_str(), &es) != 0) {
        // ENOENT means the entry vanished after being listed; that is not a failure.
        if (errno != ENOENT && failure == 0) failure = errno;
        continue;
      }
      if (S_ISDIR(es.st_mode)) {
        queue.push_back(full);
        found.push_back(full);
      } else if (!cache_only || string_nicmp(name, "nos", 3) == 0 ||
                 string_nicmp(name, "num", 3) == 0) {
        // The unlink result is not checked; a file that stays only makes its directory's later
        // rmdir fail.
        unlink(full.c_str());  // a symbolic link goes as a link
      }
    }
  }
  // found is in breadth-first order, so walking it backwards removes children before their
  // parents.
  for (auto it = found.rbegin(); it != found.rend(); ++it) rmdir(it->c_str());
  const int rc = rmdir(top.c_str());
  // Restored after the rmdir calls, which may have changed errno.
  if (failure != 0) errno = failure;
  return failure != 0 ? -1 : rc;
}

int drive_letters(std::string& out) {
  // No drive letters on this system: nothing to report.
  out.clear();
  return 0;
}

int disk_free_text(const std::string& path, std::string* out) {
  // Works on the file system holding the given path (no drive roots here).
  struct statvfs vs;
  if (path.empty() || statvfs(path.c_str(), &vs) != 0) {
    if (out) *out = " 0KB";
    return -1;
  }
  // Blocks free to unprivileged users times the fragment size, computed in 64 bits and expressed
  // in KB.
  unsigned long long value = (unsigned long long)vs.f_bavail * vs.f_frsize / 1024;
  unsigned long long remainder = 0;
  static const char* const units[] = {"KB", "MB", "GB"};
  int unit = 0;
  // Example: 5,000,000 KB becomes 4882 MB remainder 832, then 4 GB remainder 786, printed " 4.7GB"
  // (786*10/1024 = 7). Exactly 1024 KB stays " 1024KB" because the test is strict.
  while (value > 1024 && unit < 2) {
    remainder = value % 1024;
    value /= 1024;
    ++unit;
  }
  char buf[64];
  if (unit == 0)
    std::snprintf(buf, sizeof buf, " %llu%s", value, units[unit]);
  else
    std::snprintf(buf, sizeof buf, " %llu.%llu%s", value, remainder * 10 / 1024, units[unit]);
  if (out) *out = buf;
  return 1;
}

// ---- Listings -----------------------------------------------------------------------

void DirListing::set_pattern(std::string_view pattern) {
  // Cut to kPatternMax bytes; an empty pattern becomes "*".
  pattern_ = std::string(pattern.substr(0, kPatternMax));
// GCC 12 warns falsely (-Wrestrict, GCC bug 105329) about the string copies it inlines here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  if (pattern_.empty()) pattern_ = "*";
#pragma GCC diagnostic pop
}

bool DirListing::begin(const std::string& directory, std::string_view pattern) {
  // Any earlier walk is closed first, so a listing holds at most one handle.
  end();
  error_ = 0;
  directory_ = directory;
  // directory_ ends in "/" so entry paths are directory_ + name. An empty directory stays empty,
  // opens ".", and leaves names relative to the current directory.
  path_add_slash(directory_);
  active_pattern_ = pattern.empty() ? pattern_ : std::string(pattern.substr(0, kPatternMax));
  handle_ = opendir(directory_.empty() ? "." : directory_.c_str());
  return handle_ != nullptr;
}

int DirListing::next(DirEntry& entry, size_t name_room) {
  if (!handle_) return 0;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(static_cast<DIR*>(handle_));
    if (e == nullptr) {
      // errno is 0 at a normal end, so error() stays 0. The handle stays open until end().
      error_ = errno;
      return 0;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!pattern_matches(active_pattern_, e->d_name)) continue;
    fill_entry(directory_ + e->d_name, e->d_name, entry, name_room, details_);
    return 1;
  }
}

void DirListing::end() {
  if (handle_) closedir(static_cast<DIR*>(handle_));
  // Nulled so that repeated calls, including the destructor's, close only once.
  handle_ = nullptr;
}

// Unlike end(), this also restores the default pattern and the details flag.
void DirListing::reset() {
  end();
  details_ = false;
  pattern_ = "*";
  directory_.clear();
  active_pattern_.clear();
}

int dir_has_subdirs(const std::string& pattern_path) {
  size_t slash = pattern_path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : pattern_path.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? pattern_path : pattern_path.substr(slash + 1);
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return 0;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(d.get());
    // A read error is treated like the end.
    if (e == nullptr) return 0;  // the end, or a listing that cannot be read: none found
    if (e->d_name[0] == '.') continue;  // ".", ".." and hidden directories
    if (!pattern_matches(pattern, e->d_name)) continue;
    struct stat st;
    // stat follows links, so a link to a directory counts.
    if (stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 1;
  }
}

// Examples: "/a/b/" gives "/a", "a/b" gives "a", and "/a" and "a" both give "/".
int path_parent(std::string_view path, std::string& out, size_t room) {
  std::string p(path);
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  out = (slash == std::string::npos || slash == 0) ? "/" : p.substr(0, slash);
  if (room > 0 && out.size() > room - 1) out.resize(room - 1);
  return 1;
}

void dir_list_insert_sorted(DirList& list, DirEntry entry) {
  // upper_bound places the entry after every name equal to it case-blind, so equal names keep
  // their arrival order. The list must already be sorted this way.
  auto at = std::upper_bound(list.begin(), list.end(), entry, [](const DirEntry& a, const DirEntry& b) {
    return string_icmp(a.name, b.name) < 0;
  });
  list.insert(at, std::move(entry));
}

// Uses the listing's own pattern; names are capped at 259 bytes.
DirList DirListing::list(const std::string& directory, int flags) {
  DirList dirs, files;
  if (!begin(directory, pattern_)) return {};
  DirEntry e;
  while (next(e, 260)) {
    if (e.kind == 2) {
      if (flags & DIR_LIST_DIRS) dir_list_insert_sorted(dirs, e);
    } else if ((e.kind == 1 && (flags & DIR_LIST_FILES)) || (e.kind == 0 && (flags & DIR_LIST_HIDDEN))) {
      if (!(flags & DIR_LIST_WEB_TEXT) || has_web_text_extension(e.name)) dir_list_insert_sorted(files, e);
    }
  }
  end();
  dirs.insert(dirs.end(), files.begin(), files.end());
  return dirs;
}

int dir_prune_compare(const DirEntry& a, const DirEntry& b) {
  // Only the day counts, not the seconds, so files from the same day sort by name.
  if (a.date != b.date) return a.date < b.date ? -1 : 1;
  return string_icmp(a.name, b.name);
}

int dir_prune(const std::string& directory, std::string_view pattern, int keep, bool no_sort) {
  DirList entries;
  DirListing listing;
  if (!listing.begin(directory, pattern.empty() ? std::string_view("*") : pattern)) return 0;
  DirEntry e;
  // Room 0 keeps names whole, because they are needed to unlink.
  while (listing.next(e, 0))
    if (e.kind != 2) entries.push_back(e);
  // Copied while the walk is still open; it ends in "/" so dir + name forms each path.
  const std::string dir = listing.directory();
  // Half a listing would choose the wrong ones to delete: nothing goes.
  if (listing.error() != 0) return 0;
  listing.end();
  if (!no_sort)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DirEntry& a, const DirEntry& b) { return dir_prune_compare(a, b) < 0; });
  int count = int(entries.size());
  // Removes the first count - keep entries, the oldest when sorted. With 10 files and keep 3,
  // entries 0..6 go. A negative keep removes all. Unlink failures are ignored.
  for (int i = 0; i < count - std::max(keep, 0); ++i) unlink((dir + entries[i].name).c_str());
  return count;
}

// ---- Fatal exit ---------------------------------------------------------------------



// ---- Dates --------------------------------------------------------------------------

int http_date(const std::string& file_name, std::string& out) {
  out.clear();
  time_t t;
  if (file_name.empty()) {
    t = std::time(nullptr);
  } else {
    struct stat st;
    if (stat(file_name.c_str(), &st) != 0) return 0;
    t = st.st_mtime;
  }
  struct tm tm{};
  // gmtime_r gives UTC to match the "GMT" suffix. The names come from fixed tables, not the
  // locale.
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %02d %02d:%02d:%02d GMT", kWeekdays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  out = buf;
  return 1;
}

int file_set_time_from_http_date(const std::string& file_name, std::string_view date) {
  std::string text(date.substr(0, 255));
  char weekday[4] = {}, month[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  // Each %3s reads at most three non-blank characters, so a weekday followed directly by "," is
  // required. Anything after the seconds, such as " GMT", is ignored.
  if (std::sscanf(text.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d", weekday, &day, month, &year, &hour,
                  &minute, &second) != 7)
    return 0;
  int mon = -1;
  for (int i = 0; i < 12; ++i)
    if (string_icmp(month, kMonths[i]) == 0) mon = i;
  if (mon < 0) return 0;
  // Day 31 passes for any month; timegm normalizes such a date into the next month.
  if (day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59 || year < 1970 || year > 9999)
    return 0;
  // 59 becomes 60, which timegm carries into the next minute.
  if (second & 1) ++second;  // two-second resolution: an odd second goes up
  struct tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  time_t t = timegm(&tm);
  struct timespec times[2];
  // UTIME_OMIT leaves the access time as it is; tv_sec is then ignored.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  // Flags 0 follow symbolic links, so a link's target gets the new time.
  return utimensat(AT_FDCWD, file_name.c_str(), times, 0) == 0 ? 1 : 0;
}

}  // namespace qm
