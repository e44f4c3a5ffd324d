// Progress for a person (see terminal_progress.h): at a terminal a bar redrawn in place
// with a carriage return and an erase to the line's end, in a log file plain lines; texts
// converted from Big5 or UTF-8, as the progress lines would carry them, with iconv.
#include "indexer/terminal_progress.h"

#include <iconv.h>
#include <langinfo.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/big5_codec.h"
#include "common/strings.h"

namespace qm {
namespace {

constexpr int kBarCells = 24;

// The length of the character at text[i]: a UTF-8 character (utf8) or a Big5 pair, else 1.
size_t char_len(std::string_view text, size_t i, bool utf8) {
  char32_t ignored = 0;
  const size_t len = utf8 ? utf8_decode(text, i, ignored) : big5_char_len(text, i);
  return len == 0 ? 1 : len;
}

// The width of a text as a terminal shows it: a Big5 pair, or a UTF-8 character of three
// or four bytes (the wide scripts), takes two columns.
size_t columns_of(std::string_view text, size_t i, bool utf8) {
  const size_t len = char_len(text, i, utf8);
  return len >= (utf8 ? 3 : 2) ? 2 : 1;
}

size_t text_columns(std::string_view text, bool utf8) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size(); i += char_len(text, i, utf8)) columns += columns_of(text, i, utf8);
  return columns;
}

// The end of a text that fits columns, with "..." in front when it was cut.
std::string text_tail(std::string_view text, size_t columns) {
  const bool utf8 = progress_text_is_utf8(text);
  size_t width = text_columns(text, utf8);
  if (width <= columns) return std::string(text);
  if (columns <= 3) return std::string(columns, '.');
  // Character starts, found from the front so a character is never split.
  size_t start = 0;
  while (start < text.size() && width > columns - 3) {
    width -= columns_of(text, start, utf8);
    start += char_len(text, start, utf8);
  }
  std::string out = "...";
  out.append(text.substr(start));
  return out;
}

// A message as the mail gateway names it, "[inbox] - 12", as a person reads it:
// "message 12 of inbox". Any other name as it is.
std::string mail_page_shown(std::string_view name) {
  const size_t close = name.rfind("] - ");
  if (name.empty() || name[0] != '[' || close == std::string_view::npos) return std::string(name);
  const std::string_view number = name.substr(close + 4);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return std::string(name);
  return "message " + std::string(number) + " of " + std::string(name.substr(1, close - 1));
}

}  // namespace

TerminalProgress::TerminalProgress(int fd, int columns, bool bar)
    : ProgressWriter(fd), columns_(columns), bar_(bar) {
  if (columns_ <= 0) {
    struct winsize ws;
    columns_ = bar && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  }
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "BIG5") != 0 && std::strcmp(codeset, "CP950") != 0)
    codeset_ = codeset;
  if (!bar && codeset_ == "ANSI_X3.4-1968") codeset_ = "UTF-8";
}

TerminalProgress::~TerminalProgress() { clear_bar(); }

LogProgress::LogProgress(int fd) : TerminalProgress(fd, 0, false) {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  char stamp[32] = "";
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  message(std::string("Indexer started ") + stamp);
}

std::string TerminalProgress::shown(std::string_view text) const {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || codeset_.empty()) return std::string(text);
  const char* from = progress_text_is_utf8(text) ? "UTF-8" : "CP950";
  if (codeset_ == from) return std::string(text);
  iconv_t cd = iconv_open(codeset_.c_str(), from);
  if (cd == iconv_t(-1)) return std::string(text);
  std::string in(text), out;
  char* ip = in.data();
  size_t il = in.size();
  char buffer[1024];
  while (il > 0) {
    char* op = buffer;
    size_t ol = sizeof buffer;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buffer, size_t(op - buffer));
    if (r != size_t(-1)) break;
    if (errno == E2BIG) continue;
    out.push_back('?');  // no form in the terminal's character set
    ++ip;
    --il;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::string TerminalProgress::bar_line(size_t done, size_t total, int percent,
                                       std::string_view file, int columns) {
  const int filled = percent <= 0 ? 0 : percent >= 100 ? kBarCells : percent * kBarCells / 100;
  std::string line = "[";
  line.append(size_t(filled), '#');
  line.append(size_t(kBarCells - filled), '.');
  line.append("] ");
  char figures[64];
  std::snprintf(figures, sizeof figures, "%3d%%  %zu/%zu", percent, done, total);
  line += figures;
  const size_t room = columns > 1 ? size_t(columns - 1) : 0;
  if (line.size() > room) {
    line.resize(room);  // ASCII so far: a byte a column
    return line;
  }
  // The file's end, measured in columns (a UTF-8 character may take more bytes).
  if (!file.empty() && line.size() + 2 < room) {
    const std::string tail = text_tail(file, room - line.size() - 2);
    line.append("  ").append(tail);
  }
  return line;
}

void TerminalProgress::clear_bar() {
  if (!bar_shown_) return;
  write_all("\r\x1B[K");
  bar_shown_ = false;
}

void TerminalProgress::draw() {
  if (!counting_ || !bar_) return;
  const std::string bar = bar_line(done_, total_, percent_, file_, columns_);
  if (bar_shown_ && bar == drawn_) return;
  std::string text = "\r";
  text.append(shown(bar)).append("\x1B[K");
  write_all(text);
  drawn_ = bar;
  bar_shown_ = true;
}

void TerminalProgress::line(std::string_view given) {
  clear_bar();
  std::string text;
  for (char c : progress_line_text(given)) text.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
  text = shown(text);
  text.push_back('\n');
  write_all(text);
  draw();
}

void TerminalProgress::status(std::string_view text) { line(text); }

void TerminalProgress::fatal(std::string_view text) {
  counting_ = false;
  std::string message = "Error: ";
  message.append(text);
  line(message);
}

void TerminalProgress::begin(size_t total) {
  total_ = total;
  counting_ = true;
  draw();
}

void TerminalProgress::reading(size_t index, std::string_view text) {
  done_ = index;
  file_ = progress_line_text(text);
  draw();
}

void TerminalProgress::document(std::string_view text) {
  if (bar_) {
    draw();
    return;
  }
  std::string shown_line = "Indexed ";
  shown_line.append(mail() ? mail_page_shown(text) : std::string(text));
  line(shown_line);
}

void TerminalProgress::percent(int value) {
  percent_ = value;
  draw();
}

void TerminalProgress::summary(size_t indexed, size_t skipped, std::string_view more) {
  counting_ = false;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const char* counted = mail() ? (indexed == 1 ? "message" : "messages") : (indexed == 1 ? "document" : "documents");
  char text[320];
  std::snprintf(text, sizeof text, "%zu %s indexed, %zu skipped%.*s in %.1f s", indexed, counted,
                skipped, int(std::min<size_t>(more.size(), 200)), more.data(), seconds);
  line(text);
}

}  // namespace qm
