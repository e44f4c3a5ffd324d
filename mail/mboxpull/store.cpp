// The mboxpull store (see store.h): finding it, walking it for folders, keys and
// display names.
#include "mail/mboxpull/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "common/charset.h"
#include "common/ini.h"
#include "common/strings.h"
#include "platform/paths.h"

namespace qm::mboxpull {

namespace {

// walk stops below 32 levels, after 100000 folders, and directory_names keeps at most a million
// names per directory.
constexpr int kMaxDepth = 32;
constexpr size_t kMaxFolders = 100000;
constexpr size_t kMaxEntries = 1000000;

bool is_directory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with_eml(std::string_view name) {
  // At least one byte must stand before the extension, so a file named just ".eml" does not count;
  // "A.EML" counts once lowercased.
  if (name.size() < 5) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".eml";
}

// Names in a directory, sorted by bytes; "." and ".." left out. A directory whose listing
// cannot be read to its end gives none, as one that cannot be opened: half a listing
// would pass for the whole folder.
std::vector<std::string> directory_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  for (;;) {
    // readdir returns null both at the end and on error, so errno is cleared first to tell the two
    // apart.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) names.clear();
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
    // At the cap the listing stops in readdir order, so the names kept are the first read, not the
    // first once sorted.
    if (names.size() >= kMaxEntries) break;
  }
  ::closedir(d);
  // Sorting by bytes makes the order the same on every run and lets holds_maildir_entry use
  // binary_search.
  std::sort(names.begin(), names.end());
  return names;
}

enum class EntryType { Other, Directory, File };

std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  // Empty pieces are dropped: "a..b" split on '.' gives {"a", "b"}, and "" gives none.
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string join_rel(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

class Walker {
 public:
  explicit Walker(std::string root_real) : root_(std::move(root_real)) {
    // The store's own folder name; the root folder "/" is named by itself.
    const size_t slash = root_.rfind('/');
    std::string_view base(root_);
    // For "/home/u/Mail" the name is "Mail"; for "/" the slash is the last byte, so base stays
    // "/".
    if (slash != std::string::npos && slash + 1 < root_.size()) base.remove_prefix(slash + 1);
    store_name_ = display_component(base);
  }

  void walk(const std::string& rel, int depth) {
    if (depth > kMaxDepth || out_.size() >= kMaxFolders) return;
    const std::string dir = abs(rel);
    // Directories are marked by device and inode, so one reached again through a link such as
    // "loop/up" or "loop/self" is walked once only, which ends link loops.
    if (!first_visit(dir)) return;
    const std::vector<std::string> names = directory_names(dir);
    // A listing holding "cur" or "new" makes the directory a Maildir; "tmp" alone does not.
    const bool maildir = holds_maildir_entry(names);
    if (maildir) add(FolderKind::Maildir, rel, components(rel));
    bool has_eml = false;
    for (const std::string& name : names) {
      const std::string child = join_rel(rel, name);
      if (name[0] == '.') {
        // Maildir++ subfolders ".a.b" of a Maildir; other hidden entries are passed over.
        if (maildir && name.size() > 1 && name != ".." && type_of(abs(child)) == EntryType::Directory &&
            holds_maildir_entry(directory_names(abs(child))) && first_visit(abs(child))) {
          std::vector<std::string> parts = components(rel);
          for (const std::string& piece : split(std::string_view(name).substr(1), '.'))
            parts.push_back(display_component(piece));
          add(FolderKind::Maildir, child, parts);
        }
        continue;
      }
      // A Maildir's cur/, new/ and tmp/ hold its messages and are not folders of their own.
      if (maildir && (name == "cur" || name == "new" || name == "tmp")) continue;
      const EntryType type = type_of(abs(child));
      if (type == EntryType::Directory) {
        walk(child, depth + 1);
      } else if (type == EntryType::File) {
        // .eml files only mark the directory; other regular files become mbox folders when they
        // start with "From ".
        if (ends_with_eml(name))
          has_eml = true;
        else if (looks_like_mbox(abs(child)))
          add(FolderKind::Mbox, child, components(child));
      }
    }
    // A Maildir's .eml files do not make it an EmlFolder too.
    if (!maildir && has_eml) add(FolderKind::EmlFolder, rel, components(rel));
  }

  std::vector<StoreFolder> take() {
    // Sorting by path gives "" (the root, key ".") before ".evil" before "loop", whatever order
    // the walk found them in.
    std::sort(out_.begin(), out_.end(), [](const StoreFolder& a, const StoreFolder& b) { return a.path < b.path; });
    return std::move(out_);
  }

 private:
  std::string abs(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

  bool first_visit(const std::string& dir) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // insert answers false in second when the pair was already present.
    return seen_.insert({st.st_dev, st.st_ino}).second;
  }

  static bool holds_maildir_entry(const std::vector<std::string>& names) {
    return std::binary_search(names.begin(), names.end(), "cur") ||
           std::binary_search(names.begin(), names.end(), "new");
  }

  // The entry's type; a link counts only when it resolves inside the store.
  EntryType type_of(const std::string& path) const {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return EntryType::Other;
    if (S_ISLNK(st.st_mode)) {
      // A link is followed only when realpath lands inside the store; stat then gives the target's
      // type, so a link to a folder outside counts as Other.
      if (!inside_store(root_, path) || ::stat(path.c_str(), &st) != 0) return EntryType::Other;
    }
    if (S_ISDIR(st.st_mode)) return EntryType::Directory;
    if (S_ISREG(st.st_mode)) return EntryType::File;
    return EntryType::Other;
  }

  static bool looks_like_mbox(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and fstat checks the file actually opened;
    // a file under 5 bytes is never an mbox.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    char head[5] = {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, head, 5) == 5 &&
                    std::string_view(head, 5) == "From ";
    ::close(fd);
    return ok;
  }

  std::vector<std::string> components(const std::string& rel) const {
    std::vector<std::string> parts;
    for (const std::string& piece : split(rel, '/')) parts.push_back(display_component(piece));
    return parts;
  }

  void add(FolderKind kind, const std::string& rel, const std::vector<std::string>& parts) {
    if (out_.size() >= kMaxFolders) return;
    StoreFolder f;
    f.kind = kind;
    f.path = rel;
    // The root has an empty path, so it is given the key ".".
    f.key = rel.empty() ? "." : escape_key(rel);
    // A key over kMaxKeyBytes leaves the folder out, since a cut key would unescape to another
    // path.
    if (f.key.size() > kMaxKeyBytes) return;
    f.display = store_name_;
    // Components join with backslashes, e.g. store "st" and part "ctl_name" give "st\ctl_name";
    // display_component turns backslashes inside a name into '_' so none can add a level.
    for (const std::string& p : parts) f.display += "\\" + p;
    f.short_name = parts.empty() ? store_name_ : parts.back();
    out_.push_back(std::move(f));
  }

  std::string root_;
  std::string store_name_;
  std::set<std::pair<dev_t, ino_t>> seen_;
  std::vector<StoreFolder> out_;
};

std::string home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

}  // namespace

std::string locate_store(const std::string& library_dir) {
  // Order: $MBOXPULL_STORE, then Store in the [mboxpull] section of mboxpull.ini beside the
  // library, then ~/Maildir if it is a directory, else ~/Mail whether or not it exists.
  if (const char* env = std::getenv("MBOXPULL_STORE"); env && *env) return path_backslash_to_slash(env);
  IniTree ini;
  if (!library_dir.empty() && ini.load(path_join(library_dir, "mboxpull.ini"))) {
    if (auto store = ini.get("mboxpull", "Store"); store && !store->empty()) return path_backslash_to_slash(*store);
  }
  const std::string home = home_dir();
  const std::string maildir = path_join(home, "Maildir");
  if (is_directory(maildir)) return maildir;
  return path_join(home, "Mail");
}

std::string escape_key(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Spaces, controls, bytes from 0x7F up, '%', ';' and '\' become %XX in upper-case hex:
    // "ctl\x01name" becomes "ctl%01name"; '/' stays.
    if (c <= 0x20 || c >= 0x7F || c == '%' || c == ';' || c == '\\') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool unescape_key(std::string_view key, std::string& path) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  path.clear();
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] != '%') {
      path += key[i];
      continue;
    }
    // Two digits must follow: "%4" of size 2 fails, as 0 + 2 >= 2.
    if (i + 2 >= key.size()) return false;
    const int hi = digit(key[i + 1]);
    const int lo = digit(key[i + 2]);
    if (hi < 0 || lo < 0) return false;
    path += char(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::string display_component(std::string_view raw) {
  // Control bytes are ASCII and never the trail byte of a Big5 pair.
  std::string name(raw);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  // A name that is valid UTF-8 is converted from UTF-8; any other is taken as Big5 already.
  std::string text = utf8_is_valid(name) ? text_to_big5(name, CharsetChoice{Charset::Utf8, {}})
                                          : text_to_big5(name, CharsetChoice{Charset::Big5, {}});
  for (size_t i = 0; i < text.size(); ++i) {
    // The trail byte of a Big5 pair may be 0x5C, the backslash, so whole pairs are skipped and
    // only single bytes are checked.
    if (big5_char_len(text, i) == 2) {
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '\\') text[i] = '_';
  }
  return text;
}

std::vector<StoreFolder> list_store(const std::string& root) {
  char resolved[PATH_MAX];
  // realpath gives the resolved root that type_of and inside_store compare against; a root that is
  // no directory lists no folders.
  if (!::realpath(root.c_str(), resolved) || !is_directory(resolved)) return {};
  Walker walker(resolved);
  walker.walk("", 0);
  return walker.take();
}

bool inside_store(const std::string& root_real, const std::string& path) {
  char resolved[PATH_MAX];
  // A path that cannot be resolved, such as a dangling link, counts as outside.
  if (!::realpath(path.c_str(), resolved)) return false;
  const std::string r = resolved;
  if (root_real == "/") return true;
  // The prefix must be followed by '/', so "/srv/st2" is not inside "/srv/st".
  return r == root_real || (r.size() > root_real.size() && r.compare(0, root_real.size(), root_real) == 0 &&
                            r[root_real.size()] == '/');
}

}  // namespace qm::mboxpull
