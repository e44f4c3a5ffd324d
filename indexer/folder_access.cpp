// The index builder's words for an index folder it cannot take (see folder_access.h).
#include "indexer/folder_access.h"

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

}  // namespace qm
