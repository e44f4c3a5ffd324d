// Edge conversion of separators, the program directory and case-blind lookup of fixed
// file names; see paths.h.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/big5.h"

namespace qm {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equal_case_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

void path_backslash_to_slash_inplace(std::string& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (big5_pair_at(path, i)) {
      ++i;  // the trail byte may be 0x5C; it belongs to the character
      continue;
    }
    if (path[i] == '\\') path[i] = '/';
  }
}

std::string path_backslash_to_slash(std::string_view path) {
  std::string out(path);
  path_backslash_to_slash_inplace(out);
  return out;
}

std::string platform_current_dir() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
  std::string dir(buf.data());
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string program_dir_from_argv0(std::string_view argv0) {
  const size_t slash = argv0.rfind('/');
  // "./searcher", "./bin/searcher": the current directory. A folder whose name begins
  // with a dot is a folder like any other.
  const bool dot_relative = argv0.size() >= 2 && argv0[0] == '.' && argv0[1] == '/';
  if (slash == std::string_view::npos || dot_relative) return platform_current_dir();
  return std::string(argv0.substr(0, slash + 1));
}

namespace {

// The folder part of path (up to and including its last "/"), made absolute against the
// current directory with its "." components dropped; empty when the current directory
// is needed and cannot be read.
std::string absolute_folder_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string folder(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
  if (folder.empty() || folder.front() != '/') {
    const std::string cwd = platform_current_dir();
    if (cwd.empty()) return {};
    folder = cwd + folder;
  }
  std::string out;
  size_t at = 0;
  while (at < folder.size()) {
    size_t next = folder.find('/', at);
    if (next == std::string::npos) next = folder.size();
    const std::string_view part = std::string_view(folder).substr(at, next - at);
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    at = next + 1;
  }
  return out + '/';
}

// Whether path names an executable file, and when self is given, the same file as self
// (the running program, or a link to it).
bool is_program_file(const std::string& path, const struct stat* self) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!self) return access(path.c_str(), X_OK) == 0;
  return st.st_dev == self->st_dev && st.st_ino == self->st_ino;
}

}  // namespace

std::string running_program_dir(std::string_view argv0, std::string_view search_path) {
  struct stat self_stat;
  const struct stat* self = stat("/proc/self/exe", &self_stat) == 0 ? &self_stat : nullptr;
  if (argv0.find('/') != std::string_view::npos) {
    // The path the program was started by, from the folder it was started in (which it
    // has not left yet). A program run in-process (tests) names the installation so.
    if (is_program_file(std::string(argv0), nullptr)) return absolute_folder_of(argv0);
  } else if (!argv0.empty()) {
    // The shell's PATH walk: the first folder holding a file of that name that we are.
    size_t at = 0;
    while (at <= search_path.size()) {
      size_t colon = search_path.find(':', at);
      if (colon == std::string_view::npos) colon = search_path.size();
      const std::string_view folder = search_path.substr(at, colon - at);
      const std::string candidate = path_join(folder.empty() ? "." : folder, argv0);
      if (is_program_file(candidate, self)) return absolute_folder_of(candidate);
      at = colon + 1;
    }
  }
  if (!self) return {};
  std::vector<char> exe(4096);
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0 || size_t(n) >= exe.size() - 1) return {};
  return absolute_folder_of(std::string_view(exe.data(), size_t(n)));
}

std::string path_join(std::string_view directory, std::string_view name) {
  std::string out(directory);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string path_find_case_blind(const std::string& directory, const std::string& name) {
  std::string exact = path_join(directory, name);
  if (access(exact.c_str(), F_OK) == 0) return exact;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.empty() ? "." : directory.c_str()),
                                          closedir);
  if (!dir) return exact;
  std::string best;
  while (dirent* e = readdir(dir.get())) {
    std::string_view n(e->d_name);
    if (equal_case_blind(n, name) && (best.empty() || n < best)) best = n;
  }
  return best.empty() ? exact : path_join(directory, best);
}

}  // namespace qm
