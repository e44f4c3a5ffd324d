// Messages of the setup helpers: the sink (standard error or the installer's handler)
// and the conversion of Big5 texts to the locale's charset through iconv.
// See setup_messages.h.
#include "setup/setup_messages.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qm {
namespace {
SetupMessageSink g_sink = nullptr;  // kept: the installer's one message handler
}  // namespace

void setup_set_message_sink(SetupMessageSink sink) { g_sink = sink; }

std::string setup_format(std::string_view text, std::string_view argument) {
  std::string out(text);
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, argument);
  return out;
}

namespace {

// The first of LC_ALL, LC_MESSAGES and LANG that is set, as the C library orders them.
std::string_view locale_variable() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return {};
}

// The terminal's charset: the locale's; when the locale named is not installed (the C
// library then runs in ASCII), the charset its name gives ("zh_TW.UTF-8", "zh_TW.Big5").
std::string terminal_codeset() {
  const char* codeset = nl_langinfo(CODESET);
  std::string set = codeset ? codeset : "";
  if (set.empty() || set == "ANSI_X3.4-1968") {
    const std::string_view name = locale_variable();
    const size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
      std::string_view given = name.substr(dot + 1);
      given = given.substr(0, given.find('@'));
      if (!given.empty()) set = std::string(given);
    }
  }
  return set;
}

bool is_big5_codeset(std::string_view set) {
  for (std::string_view big5 : {"BIG5", "Big5", "big5", "CP950", "BIG5-HKSCS", "big5hkscs"})
    if (set == big5) return true;
  return false;
}

}  // namespace

std::string setup_big5_to_locale(std::string_view text) {
  const std::string codeset = terminal_codeset();
  if (codeset.empty()) return std::string(text);
  iconv_t cd = iconv_open(codeset.c_str(), "CP950");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  std::string in(text);
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char chunk[256];
  bool ok = true;
  while (in_left > 0) {
    char* out_ptr = chunk;
    size_t out_left = sizeof chunk;
    size_t r = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    out.append(chunk, sizeof chunk - out_left);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  // A text the locale cannot show (Big5 in an ASCII locale) stays in Big5, as stored.
  return ok ? out : std::string(text);
}

std::string_view setup_english(std::string_view big5) {
  static constexpr struct {
    const char* big5;
    const char* english;
  } kTexts[] = {
      {kMsgNoBrowser, "No installed web browser was found on your system"},
      {kCapWarning, "Warning"},
      {kMsgNoHomeDir, "The home page's folder %s cannot be found !"},
      {kMsgNoIniFile, "Cannot read the configuration file %s !"},
      {kMsgNoSearcherKey,
       "The configuration file %s has no Searcher (the search program's address) in its [VESPRIN] section !"},
      {kMsgIniFileMissing, "The configuration file %s does not exist: write it as step 3 of the README shows !"},
      {kMsgIniFileUtf16,
       "The configuration file %s is saved as UTF-16 (\"Unicode\"), which the system cannot read: save it as "
       "UTF-8 or Big5 (\"ANSI\") !"},
      {kMsgNoIndexSection,
       "The configuration file %s has no section [INDEX] that lists the databases, so every search of the home "
       "page would fail: name the section [INDEX] and list each database there, as 1=1 !"},
      {kMsgNoActiveDatabase,
       "The configuration file %s lists no active database in [INDEX]: the home page's searches fail until one "
       "is listed there (as 1=1) and this command is run again !"},
      {kCapSetupError, "Setup error"},
      {kMsgNoSearchPage, "Cannot find %s !\nThe search home page cannot be made !"},
      {kMsgNoAdminPage, "Cannot find %s !\nThe remote administration page cannot be made !"},
      {kCapError, "Error"},
  };
  for (const auto& t : kTexts)
    if (big5 == t.big5) return t.english;
  return big5;
}

std::string setup_language() {
  const std::string_view locale = locale_variable();
  for (std::string_view chinese : {"zh_TW", "zh_HK", "zh-TW", "zh-HK", "zh_Hant", "zh-Hant"})
    if (locale.substr(0, chinese.size()) == chinese) return "zh_TW";
  return "en";
}

std::string setup_shown(std::string_view big5, std::string_view english) {
  if (setup_language() != "zh_TW") return std::string(english);
  bool ascii = true;
  for (char c : big5) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(big5);
  const std::string shown = setup_big5_to_locale(big5);
  // Unchanged bytes are Big5 the terminal's charset cannot show (unless it is Big5).
  if (shown == big5 && !is_big5_codeset(terminal_codeset())) return std::string(english);
  return shown;
}

void setup_message(std::string_view caption, std::string_view text, std::string_view argument) {
  if (g_sink) {
    const std::string c(caption), t = setup_format(text, argument);
    g_sink(c.c_str(), t.c_str());
    return;
  }
  // The argument joins the text once it is in the terminal's charset: a path stays as
  // the file system holds it.
  std::string line = setup_shown(caption, setup_english(caption)) + ": " +
                     setup_format(setup_shown(text, setup_english(text)), argument) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qm
