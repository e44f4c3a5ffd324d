// The mail-store library loader (see mail_store.h), over platform/dynlib.h and the Big5
// walk of common/strings.h.
#include "desktop/mailfind/mail_store.h"

#include "common/strings.h"

namespace qm {

// Unloads first, so a repeated call starts from nothing. The seven names are bound through &&, so
// binding stops at the first missing one. Login is then called with 0 and a one-byte writable
// buffer. Any failure unloads again, which leaves every pointer null and logged_in false.
bool LoadMailStoreLibrary(MailStoreLibrary& store, const std::string& program_dir) {
  UnloadMailStoreLibrary(store);
  // "mboxpull.dll" by that name (libmboxpull.so here), in the program directory.
  if (!store.lib.open(mail::kMboxpullLibrary, program_dir, "")) return false;
  const bool bound = store.lib.bind("Login", store.Login) &&
                     store.lib.bind("ListFolder", store.ListFolder) &&
                     store.lib.bind("Logoff", store.Logoff) &&
                     store.lib.bind("PrepareGetMsg", store.PrepareGetMsg) &&
                     store.lib.bind("EnumMsg", store.EnumMsg) &&
                     store.lib.bind("EnumAttach", store.EnumAttach) &&
                     store.lib.bind("SaveAttach", store.SaveAttach);
  char empty[1] = "";
  if (!bound || store.Login(0, empty) != 0) {
    UnloadMailStoreLibrary(store);
    return false;
  }
  store.logged_in = true;
  return true;
}

void UnloadMailStoreLibrary(MailStoreLibrary& store) {
  // Logoff runs only after a successful Login and only while it is still bound. The pointers are
  // then cleared, so a later ListMailStoreFolders sees logged_in false and returns nothing.
  if (store.logged_in && store.Logoff) store.Logoff();
  store.logged_in = false;
  store.lib.close();
  store.Login = nullptr;
  store.ListFolder = nullptr;
  store.Logoff = nullptr;
  store.PrepareGetMsg = nullptr;
  store.EnumMsg = nullptr;
  store.EnumAttach = nullptr;
  store.SaveAttach = nullptr;
}

// Folders are asked for by index from 0 until ListFolder returns nonzero. Each key and name gets a
// zero-filled buffer of kMboxFolderBuffer bytes and is cut at its first NUL, or kept whole if
// there is none. A folder whose PrepareGetMsg(key, 0) returns -1 is skipped, but the listing goes
// on.
std::vector<MailStoreFolder> ListMailStoreFolders(MailStoreLibrary& store) {
  std::vector<MailStoreFolder> out;
  if (!store.logged_in) return out;
  for (int32_t i = 0;; ++i) {
    std::string key(mail::kMboxFolderBuffer, '\0');
    std::string name(mail::kMboxFolderBuffer, '\0');
    if (store.ListFolder(i, key.data(), name.data()) != 0) break;
    key.resize(key.find('\0') == std::string::npos ? key.size() : key.find('\0'));
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    if (store.PrepareGetMsg(key.c_str(), 0) == -1) continue;
    out.push_back({std::move(key), std::move(name)});
  }
  return out;
}

// Keeps what follows the last backslash, as found by big5_after_last.
std::string MailStoreShortName(const std::string& display) {
  return std::string(big5_after_last(display, '\\'));
}

}  // namespace qm
