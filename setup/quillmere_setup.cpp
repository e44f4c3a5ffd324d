// quillmere-setup: the setup helpers from the command line. It loads libsetupaid.so from
// its own directory with dlopen and calls one export per subcommand, or runs the whole
// installation of the web pages (install): the web server's roots, the default settings
// in vesprin.ini, the page templates copied under the document root and rewritten, and
// the home page's address printed. Used by scripts/demo and the end-to-end tests.
#include <dlfcn.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "setup/setup_messages.h"
#include "setupaid.h"

namespace {

// The program's own lines, in English and in Big5 Chinese; each is shown in the person's
// language and the terminal's charset (setup_shown), "%s" filled by say().
struct Line {
  const char* english;
  const char* big5;
};
// "--pages 只接受一個資料夾名稱"
constexpr Line kPagesOneName{"--pages takes one folder name",
                             "--pages \xa5u\xb1\xb5\xa8\xfc\xa4@\xad\xd3\xb8\xea\xae\xc6\xa7\xa8\xa6W\xba\xd9"};
// "找不到網頁伺服器的文件根目錄"
constexpr Line kNoDocRoot{"the web server's document root was not found",
                          "\xa7\xe4\xa4\xa3\xa8\xec\xba\xf4\xad\xb6\xa6\xf8\xaa" "A\xbe\xb9\xaa\xba\xa4\xe5"
                          "\xa5\xf3\xae\xda\xa5\xd8\xbf\xfd"};
// "找不到網頁伺服器的程式根目錄"
constexpr Line kNoCgiRoot{"the web server's script root was not found",
                          "\xa7\xe4\xa4\xa3\xa8\xec\xba\xf4\xad\xb6\xa6\xf8\xaa" "A\xbe\xb9\xaa\xba\xb5{"
                          "\xa6\xa1\xae\xda\xa5\xd8\xbf\xfd"};
// "無法建立 %s 或 %s"
constexpr Line kCannotMake{"cannot make %s or %s", "\xb5L\xaak\xab\xd8\xa5\xdf %s \xa9\xce %s"};
// "無法將 %s 複製到 %s"
constexpr Line kCannotCopy{"cannot copy %s to %s", "\xb5L\xaak\xb1N %s \xbd\xc6\xbbs\xa8\xec %s"};
// "無法寫入 %s"
constexpr Line kCannotWrite{"cannot write %s", "\xb5L\xaak\xbcg\xa4J %s"};
// "無法載入 libsetupaid.so:%s"
constexpr Line kCannotLoad{"cannot load libsetupaid.so: %s", "\xb5L\xaak\xb8\xfc\xa4J libsetupaid.so:%s"};
// "libsetupaid.so 沒有 %s 這個函式"
constexpr Line kNoExport{"libsetupaid.so has no %s",
                         "libsetupaid.so \xa8S\xa6\xb3 %s \xb3o\xad\xd3\xa8\xe7\xa6\xa1"};

// "quillmere-setup: " and the line with each "%s" replaced by the next argument in turn.
void say(const Line& line, std::initializer_list<std::string> arguments = {}) {
  // The line is chosen and converted to the terminal's charset before any argument goes in, so
  // paths are inserted as the file system holds them.
  std::string text = qm::setup_shown(line.big5, line.english);
  size_t from = 0;
  for (const std::string& a : arguments) {
    // The search resumes after each inserted argument, so a "%s" inside a path is never replaced.
    // Extra arguments are ignored, and a missing one leaves "%s". Example: kCannotMake with
    // {"/var/www/search", "/cgi/qm"} gives "cannot make /var/www/search or /cgi/qm".
    const size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, a);
    from = at + a.size();
  }
  std::fprintf(stderr, "quillmere-setup: %s\n", text.c_str());
}

using Export = int (*)(void*, uint32_t*, char*);

// main accepts only these names as subcommands, matched exactly and case included; usage lists
// them in this order.
constexpr const char* kExports[] = {
    "GetHomePageURL",  "WriteDefaultIni",   "RunBrowser",   "GetBrowser",    "ModifyUninstallReg",
    "GetVirtualDocRoot", "GetVirtualCGIRoot", "GetSysadmURL", "ModifyHomePage",
};
// The page templates an installation puts under the document root.
constexpr const char* kPages[] = {"index.htm",     "sysadm.htm",   "search_result.htm",
                                  "search_next.htm", "zero_hit.htm", "error.htm"};

void usage() {
  std::fprintf(stderr,
               "usage: quillmere-setup <function> [--value N] [text]\n"
               "       quillmere-setup install [--exe] [--pages NAME] [program-directory]\n"
               "functions:");
  for (const char* name : kExports) std::fprintf(stderr, " %s", name);
  std::fprintf(stderr,
               "\n"
               "  The text is the function's buffer (for example \"ini-path,template-dir\");\n"
               "  the buffer it returns is printed. Exit status 0 when the function succeeds.\n"
               "install: reads the web server's roots, copies the page templates from this\n"
               "  program's directory to <document root>/NAME (default \"search\"), writes the\n"
               "  defaults into <program-directory>/vesprin.ini (default <script root>/qm) and\n"
               "  rewrites the home pages; prints the home page's address.\n");
}

// Returns the directory part of argv0 with its trailing slash, so file names can be appended
// directly. "bin/quillmere-setup" gives "bin/", and a bare "quillmere-setup" gives "./".
std::string program_dir(const char* argv0) {
  std::string p = argv0;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

class Library {
 public:
  explicit Library(const std::string& dir) {
    // The library beside the program is tried first, then the dynamic loader's own search path.
    // RTLD_NOW resolves every symbol now, so an unresolved dependency fails here rather than in a
    // later call.
    handle_ = ::dlopen((dir + "libsetupaid.so").c_str(), RTLD_NOW);
    if (!handle_) handle_ = ::dlopen("libsetupaid.so", RTLD_NOW);
  }
  ~Library() {
    if (handle_) ::dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }
  Export get(const char* name) const {
    return reinterpret_cast<Export>(::dlsym(handle_, name));
  }
  // Returns -1 when the export is absent, else the export's own result, which callers treat as
  // success only when it is 1. value is passed in and out.
  int call(const char* name, uint32_t& value, std::string& text) const {
    Export f = get(name);
    if (!f) return -1;
    std::vector<char> buffer(SETUPAID_BUFFER_SIZE, '\0');
    // The copy is truncated to leave the zero-filled buffer's last byte, so a text of
    // SETUPAID_BUFFER_SIZE bytes or more still reaches the export NUL-terminated.
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
    int result = f(nullptr, &value, buffer.data());
    // Only the bytes up to the first NUL come back to the caller.
    text = buffer.data();
    return result;
  }

 private:
  void* handle_ = nullptr;
};

// Copies a page through a temporary file in the target's folder renamed over the target,
// so an installed page is never left half written.
bool copy_file(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  // The temporary file sits in the target's folder, so rename stays on one file system and
  // replaces the target in a single step.
  const std::string temp = to + ".tmp-setup";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char chunk[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    if (std::fwrite(chunk, 1, n, out) != n) ok = false;
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  // Buffered bytes are flushed at fclose, so a full disk may only show up here.
  if (std::fclose(out) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), to.c_str()) != 0) ok = false;
  // On any failure the temporary file goes and the target keeps its old contents.
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// Works like mkdir -p: each prefix that ends before a '/' is checked or made, then the whole path.
// For "/srv/www/search" it checks "/srv", "/srv/www" and "/srv/www/search". Starting at 1 skips an
// empty prefix for a leading '/'. An existing prefix that is not a directory fails.
bool make_dirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (::mkdir(part.c_str(), 0755) != 0) return false;
  }
  return true;
}

// argv starts after "install". An unknown option, a second folder, or "--pages" with no name after
// it prints usage and exits 2.
int install(const Library& lib, const std::string& source_dir, int argc, char** argv) {
  bool exe = false;
  std::string pages = "search";
  std::string program;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--exe") {
      exe = true;
    } else if (a == "--pages" && i + 1 < argc) {
      pages = argv[++i];
    } else if (!a.empty() && a[0] != '-' && program.empty()) {
      program = a;
    } else {
      usage();
      return 2;
    }
  }
  // The name must be a single path component, so the pages land directly under the document root.
  if (pages.empty() || pages.find('/') != std::string::npos || pages == "." || pages == "..") {
    say(kPagesOneName);
    return 2;
  }
  uint32_t value = 0;
  std::string doc_root;
  // value goes in and out of each call, so GetVirtualCGIRoot receives whatever GetVirtualDocRoot
  // left in it.
  if (lib.call("GetVirtualDocRoot", value, doc_root) != 1) {
    say(kNoDocRoot);
    return 1;
  }
  if (program.empty()) {
    std::string cgi_root;
    if (lib.call("GetVirtualCGIRoot", value, cgi_root) != 1) {
      say(kNoCgiRoot);
      return 1;
    }
    program = cgi_root + "/qm";
  }
  while (program.size() > 1 && program.back() == '/') program.pop_back();
  // A root of "/" gives "/search" rather than "//search". "/var/www" with the default gives
  // "/var/www/search".
  const std::string target = (doc_root == "/" ? std::string() : doc_root) + "/" + pages;
  if (!make_dirs(target) || !make_dirs(program)) {
    say(kCannotMake, {target, program});
    return 1;
  }
  // A template missing beside the program is skipped. The first copy that fails ends the
  // installation with exit 1, and pages already copied stay in place.
  for (const char* page : kPages) {
    const std::string from = source_dir + page;
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) continue;
    if (!copy_file(from, target + "/" + page)) {
      say(kCannotCopy, {from, target});
      return 1;
    }
  }
  const std::string ini = program + "/vesprin.ini";
  std::string text = ini + "," + target;
  // --exe passes 1 to WriteDefaultIni; otherwise 0 is passed.
  value = exe ? 1 : 0;
  if (lib.call("WriteDefaultIni", value, text) != 1) {
    say(kCannotWrite, {ini});
    return 1;
  }
  // The buffer is rebuilt because the previous call replaced text with the buffer WriteDefaultIni
  // returned.
  text = ini + "," + target;
  // This failure exits 1 without a line from this program.
  if (lib.call("ModifyHomePage", value, text) != 1) return 1;
  text = ini;
  lib.call("GetHomePageURL", value, text);
  std::printf("%s\n", text.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Sets the locale from the environment, so nl_langinfo in setup_shown reports the person's
  // charset.
  std::setlocale(LC_ALL, "");
  if (argc < 2) {
    usage();
    return 2;
  }
  const std::string dir = program_dir(argv[0]);
  Library lib(dir);
  if (!lib.loaded()) {
    // dlerror describes the last failed dlopen, which is the fallback by name.
    const char* why = ::dlerror();
    say(kCannotLoad, {why ? why : ""});
    return 1;
  }
  std::string command = argv[1];
  if (command == "install") return install(lib, dir, argc - 2, argv + 2);

  bool known = false;
  for (const char* name : kExports) known = known || command == name;
  if (!known) {
    usage();
    return 2;
  }
  uint32_t value = 0;
  std::string text;
  // "--value N" is read in base 10, and a non-numeric N gives 0. Only one text argument is
  // allowed; a second one prints usage.
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--value" && i + 1 < argc) {
      value = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (text.empty()) {
      text = a;
    } else {
      usage();
      return 2;
    }
  }
  int result = lib.call(command.c_str(), value, text);
  // -1 comes only from Library::call, when dlsym finds no such export.
  if (result < 0) {
    say(kNoExport, {command});
    return 1;
  }
  // The returned buffer is printed only on success, and never for the four commands named here.
  if (result == 1 && !text.empty() && command != "WriteDefaultIni" && command != "RunBrowser" &&
      command != "ModifyUninstallReg" && command != "ModifyHomePage")
    std::printf("%s\n", text.c_str());
  // The exit status is 0 only for a result of 1; any other result gives 1.
  return result == 1 ? 0 : 1;
}
