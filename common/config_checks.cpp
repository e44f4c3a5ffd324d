// Mistakes of a configuration file named for the person who made them (see config.h):
// the file that cannot be read or is saved as UTF-16, a misspelt section ([INDEXES],
// [DB-l]), a database that INDEX does not list (with the ones it does), a page template
// that names no file (with the nearest file of its folder). Each text names the file, the
// section or key, and what to do. Read by the configuration loader (config.cpp) and the
// programs' messages: the searcher, the marker, the index builder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/dbid.h"
#include "common/ini.h"
#include "common/strings.h"
#include "platform/paths.h"

namespace qm {
namespace {

// The sections the system reads: fixed names and the numbered families.
bool known_section(std::string_view name) {
  for (std::string_view fixed : {"VESPRIN", "INDEX", "HISTORY", "SIZE", "Uninstall"})
    if (string_icmp(name, fixed) == 0) return true;
  for (std::string_view family : {"DB-", "StopPath-", "Alias-"}) {
    if (name.size() <= family.size() || string_nicmp(name, family, family.size()) != 0) continue;
    const std::string_view number = name.substr(family.size());
    if (number[0] != '0' && number.find_first_not_of("0123456789") == std::string_view::npos) return true;
  }
  return false;
}

// "1", "1 and 2", "1, 2 and 5"; past ten ids the first ten and "and N more".
std::string joined_ids(const std::vector<uint16_t>& ids) {
  constexpr size_t kShown = 10;
  std::string out;
  const size_t shown = ids.size() > kShown ? kShown : ids.size();
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) out += i + 1 == shown && ids.size() <= kShown ? " and " : ", ";
    out += std::to_string(ids[i]);
  }
  if (ids.size() > kShown) out += " and " + std::to_string(ids.size() - kShown) + " more";
  return out;
}

// The folder part of a path ("" for a bare name) and the name after it.
std::pair<std::string, std::string> split_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The names of the regular files of a folder.
std::vector<std::string> file_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

}  // namespace

std::string config_section_hint(const IniTree& tree, std::string_view wanted) {
  std::vector<std::string> unknown;
  for (const IniSection& s : tree.sections())
    if (!known_section(s.name) && string_icmp(s.name, wanted) != 0) unknown.push_back(s.name);
  const std::string found = config_nearest_of(wanted, unknown);
  if (found.empty()) return std::string();
  return " (found [" + found + "]: did you mean [" + std::string(wanted) + "]?)";
}

std::string config_listed_databases(const IniTree& tree) {
  DatabaseIdSet ids;
  ids.reset(false);
  ids.load_index(tree);
  return joined_ids(ids.ids());
}

std::string config_index_problem(const IniTree& tree, const std::string& file, uint16_t id,
                                 bool include_inactive) {
  const std::string number = std::to_string(id);
  if (!tree.has_section("INDEX"))
    return file + " has no section [INDEX]" + config_section_hint(tree, "INDEX") +
           ": list each database there, as " + number + "=1";
  const std::optional<std::string> value = tree.get("INDEX", number);
  if (value && !include_inactive && !value->empty() && (*value)[0] == '0')
    return "Database " + number + " is inactive in [INDEX] of " + file + " (" + number + "=" + *value +
           "): make it " + number + "=1 to search it";
  if (value) return std::string();
  const std::string listed = config_listed_databases(tree);
  std::string text = "Database " + number + " is not listed in [INDEX] of " + file +
                     (listed.empty() ? ", which lists no active database" : ", which lists " + listed) +
                     ": add " + number + "=1 to [INDEX]";
  if (!tree.has_section("DB-" + number)) text += ", with a section [DB-" + number + "] that describes it";
  return text;
}

std::string config_section_missing(const IniTree& tree, const std::string& file, uint16_t id) {
  const std::string section = "DB-" + std::to_string(id);
  return "No section [" + section + "] in " + file + config_section_hint(tree, section);
}

std::string config_unreadable_reason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return ": there is no such file. Write it as step 3 of the README shows (\"Searching your own "
             "documents\")";
    return std::string(": ") + std::strerror(errno);
  }
  if (!S_ISREG(st.st_mode)) return ": it is not a file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES)
      return ": this user cannot read it (Permission denied). Make it readable by the user the "
             "program runs as (for searcher and marker, the web server's user)";
    return std::string(": ") + std::strerror(error);
  }
  ::close(fd);
  if (st.st_size == 0) return ": it is empty. Write its settings as step 3 of the README shows";
  return std::string();
}

std::string config_utf16_problem(const std::string& file) {
  return file + " is saved as UTF-16 (\"Unicode\"), which the system cannot read: save it as UTF-8 "
                "or Big5 (\"ANSI\")";
}

std::string config_template_path(const std::string& program_dir, const std::string& configured) {
  if (configured.empty()) return std::string();
  std::string path = path_backslash_to_slash(configured);
  if (path.front() == '/') return path;
  return program_dir + path;
}

std::string config_template_problem(std::string_view key, const std::string& configured,
                                    const std::string& program_dir, const std::string& file) {
  const std::string path = config_template_path(program_dir, configured);
  if (path.empty()) return std::string();
  std::string why;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = errno == ENOENT || errno == ENOTDIR ? "which does not exist" : std::string("which ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "which is not a file";
  } else if (::access(path.c_str(), R_OK) != 0) {
    why = "which this user cannot read (Permission denied)";
  } else {
    return std::string();
  }
  std::string text = std::string(key) + " in [VESPRIN] of " + file + " names " + path + ", " + why;
  const auto [folder, name] = split_path(path);
  const std::string nearest = config_nearest_of(name, file_names(folder));
  if (!nearest.empty()) return text + ": did you mean " + nearest + "?";
  return text + ": name a page template of " + (folder.empty() ? "the program directory" : folder);
}

std::vector<std::string> config_template_problems(const SearchSettings& settings, const std::string& program_dir,
                                                  const std::string& file) {
  std::vector<std::string> out;
  const struct {
    const char* key;
    const std::string& value;
  } named[] = {{"TmplFirstQuery", settings.TmplFirstQuery},
               {"TmplNextQuery", settings.TmplNextQuery},
               {"TmplZeroHit", settings.TmplZeroHit},
               {"TmplError", settings.TmplError}};
  for (const auto& n : named) {
    // An absent TmplNextQuery takes TmplFirstQuery's value: its file is told once.
    if (&n.value == &settings.TmplNextQuery && n.value == settings.TmplFirstQuery) continue;
    const std::string problem = config_template_problem(n.key, n.value, program_dir, file);
    if (!problem.empty()) out.push_back(problem);
  }
  return out;
}

}  // namespace qm
