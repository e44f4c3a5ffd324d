// The index builder's words for an index folder it cannot make or take (see folder_access.h).
#include "indexer/folder_access.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "index/index_format.h"

namespace qm {
namespace {

// The login name of a user, or "user <uid>" when the system has none for it.
std::string user_name(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

}  // namespace

std::string indexer_lock_failure_text(const std::string& work_dir, const std::string& error) {
  if (error.find(std::strerror(EACCES)) == std::string::npos && error.find(std::strerror(EPERM)) == std::string::npos)
    return "Cannot lock the index folder: " + error;
  // The lock's own words name index.build with the whole path; the line has room for the
  // folder once and for what to do.
  const std::string text = "Cannot lock the index folder " + work_dir + " (Permission denied): ";
  const uid_t me = geteuid();
  const std::string user = user_name(me);
  for (const char* name : {"", index_format::kBuildLockFile, index_format::kLockFile}) {
    struct stat st {};
    if (::lstat((work_dir + name).c_str(), &st) != 0 || st.st_uid == me) continue;
    const std::string owner = user_name(st.st_uid);
    return text + (*name ? "its " + std::string(name) : std::string("it")) + " belongs to " + owner +
           "; run the indexer as " + owner + ", or let " + user + " write the folder and its files";
  }
  return text + "make the folder and its files writable by " + user;
}

std::string indexer_folder_create_failure_text(const std::string& work_dir, unsigned id) {
  const std::string text = "Cannot create the index folder " + work_dir;
  // The nearest folder above it that exists is where the making stopped.
  std::string above = work_dir;
  struct stat st {};
  do {
    while (above.size() > 1 && above.back() == '/') above.pop_back();
    const size_t slash = above.rfind('/');
    if (slash == std::string::npos) return text;  // a relative path: nothing to tell
    above.resize(slash == 0 ? 1 : slash);
  } while (::stat(above.c_str(), &st) != 0 && above != "/");
  if (!S_ISDIR(st.st_mode)) return text + ": " + above + " is not a folder";
  if (::faccessat(AT_FDCWD, above.c_str(), W_OK | X_OK, AT_EACCESS) == 0 || errno != EACCES) return text;
  const std::string owner = user_name(st.st_uid);
  const std::string user = user_name(geteuid());
  // As short as the lock's words, for a progress line.
  const std::string other = "or change WorkDir in [DB-" + std::to_string(id) + "]";
  if (st.st_uid == geteuid())
    return text + " (Permission denied): " + above + " is read-only; let " + user + " write it, " + other;
  return text + " (Permission denied): " + above + " belongs to " + owner + "; make the folder as " + owner +
         " for " + user + ", " + other;
}

}  // namespace qm
