// mpdrive: runs the mail-store library by hand and in tests. It loads libmboxpull.so as
// its callers do (platform/dynlib.h; from the program directory unless -l names a path)
// and prints what the library hands out. The store is the library's own choice
// ($MBOXPULL_STORE, mboxpull.ini, ~/Maildir, ~/Mail).
//
//   mpdrive [-l library] list               folders: KEY, NAME, READY (0 or -1)
//   mpdrive [-l library] read key savedir   messages of one folder: FOLDERNAME, then per
//                                           message SUBJECT, SENDER, DATE, BODY and per
//                                           attachment ATTACH (name) and SAVED (a file in
//                                           savedir holding the saved bytes)
//
// Output records are "<tag> <length>\n<bytes>\n", so any byte may stand in a value.
// Exit status 1 when the library cannot be loaded or the login fails.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mboxpull.h"
#include "mail/driver_records.h"
#include "platform/dynlib.h"
#include "platform/paths.h"

namespace {

using qm::mail::driver_put;

int usage() {
  std::fprintf(stderr, "usage: mpdrive [-l library] list\n       mpdrive [-l library] read key savedir\n");
  return 2;
}

std::string text(const std::vector<char>& buffer) { return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size())); }

}  // namespace

int main(int argc, char** argv) {
  using namespace qm::mail;
  std::string library = kMboxpullLibrary;
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "-l") == 0) {
    library = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return usage();
  const std::string command = argv[i];
  if (!(command == "list" && argc - i == 1) && !(command == "read" && argc - i == 3)) return usage();

  qm::DynLib lib;
  if (!lib.open(library, {}, qm::program_dir_from_argv0(argv[0]))) {
    std::fprintf(stderr, "mpdrive: cannot load %s: %s\n", library.c_str(), lib.error().c_str());
    return 1;
  }
  LoginFn login;
  LogoffFn logoff;
  ListFolderFn list_folder;
  PrepareGetMsgFn prepare;
  CurrMsgLenFn curr_len;
  EnumMsgFn enum_msg;
  EnumAttachFn enum_attach;
  SaveAttachFn save_attach;
  GetFolderNameFn folder_name;
  auto bind = [&](const char* name, auto& fn) { return qm::mail::driver_bind("mpdrive", lib, name, fn); };
  if (!bind("Login", login) || !bind("Logoff", logoff) || !bind("ListFolder", list_folder) ||
      !bind("PrepareGetMsg", prepare) || !bind("CurrMsgLen", curr_len) ||
      !bind("EnumMsg", enum_msg) || !bind("EnumAttach", enum_attach) ||
      !bind("SaveAttach", save_attach) || !bind("GetFolderName", folder_name))
    return 1;
  if (login(0, nullptr) != 0) {
    std::fprintf(stderr, "mpdrive: login failed\n");
    return 1;
  }
  if (command == "list") {
    std::vector<char> key(kMboxFolderBuffer), name(kMboxFolderBuffer);
    for (int32_t index = 0; list_folder(index, key.data(), name.data()) == 0; ++index) {
      const std::string k = text(key);
      driver_put("KEY", k);
      driver_put("NAME", text(name));
      driver_put("READY", std::to_string(prepare(k.c_str(), 0)));
    }
  } else {
    const std::string key = argv[i + 1];
    const std::string savedir = argv[i + 2];
    std::vector<char> name(kMboxNameBuffer);
    if (folder_name(key.c_str(), name.data())) driver_put("FOLDERNAME", text(name));
    if (prepare(key.c_str(), 0) != 0) {
      std::fprintf(stderr, "mpdrive: folder %s cannot be read\n", key.c_str());
      logoff();
      return 1;
    }
    for (int message = 1;; ++message) {
      const int32_t length = curr_len();
      std::vector<char> subject(kMboxSubjectBuffer), sender(kMboxSenderBuffer), date(kMboxDateBuffer);
      std::vector<char> body(size_t(length > 0 ? length : 0) + 1);
      if (enum_msg(subject.data(), sender.data(), date.data(), body.data(), length) != 0) break;
      driver_put("SUBJECT", text(subject));
      driver_put("SENDER", text(sender));
      driver_put("DATE", text(date));
      driver_put("BODY", std::string_view(body.data(), body.size() - 1));
      int32_t handle = 0;
      for (int part = 1; enum_attach(&handle, name.data()) == 0; ++part) {
        driver_put("ATTACH", text(name));
        const std::string path = qm::path_join(savedir, std::to_string(message) + "-" + std::to_string(part));
        driver_put("SAVED", save_attach(handle, path.c_str()) == 0 ? path : std::string());
      }
    }
  }
  logoff();
  return 0;
}
