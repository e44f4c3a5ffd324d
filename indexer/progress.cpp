// Progress lines of the index builder (see progress.h), written straight to the file
// descriptor so each line leaves at once; the choice of Big5 or UTF-8 for a line's text.
#include "indexer/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/big5_codec.h"
#include "common/charset.h"
#include "common/strings.h"
#include "platform/fd_write.h"

namespace qm {

namespace {

bool has_high_byte(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The line of a text already in the bytes it is shown in: UTF-8 characters (utf8) or Big5
// pairs kept whole, the rest of the bytes above ASCII (in Big5) and controls made blanks,
// cut on a character so that the line fits.
std::string line_of(char code, std::string_view text, bool utf8) {
  std::string out;
  out.push_back(code);
  out.push_back(' ');
  const size_t room = kProgressLineLimit - 3;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t ignored = 0;
    size_t len = 1;
    if (c >= 0x80 && utf8)
      len = std::max<size_t>(utf8_decode(text, i, ignored), 1);
    else if (c >= 0x80 && i + 1 < text.size() && big5_is_pair(c, static_cast<unsigned char>(text[i + 1])))
      len = 2;
    if (out.size() - 2 + len > room) break;
    if (len > 1)
      out.append(text.substr(i, len));
    else
      out.push_back(c < 0x20 || c == 0x7F || c >= 0x80 ? ' ' : char(c));
    i += len;
  }
  out.push_back('\r');
  return out;
}

}  // namespace

bool progress_text_is_utf8(std::string_view text) { return has_high_byte(text) && utf8_is_valid(text); }

std::string progress_line_text(std::string_view text) {
  if (!progress_text_is_utf8(text)) return std::string(text);  // ASCII, or bytes that are not UTF-8
  std::string big5;
  if (big5_from_utf8(text, big5) && !utf8_is_valid(big5)) return big5;
  return std::string(text);
}

std::string ProgressWriter::format(char code, std::string_view text) {
  const std::string shown = progress_line_text(text);
  const bool utf8 = progress_text_is_utf8(shown);
  std::string line = line_of(code, shown, utf8);
  // A Big5 text cut or blanked into bytes that read as UTF-8 goes as UTF-8 instead.
  if (!utf8 && shown != text && progress_text_is_utf8(std::string_view(line).substr(2, line.size() - 3)))
    line = line_of(code, text, true);
  return line;
}

void ProgressWriter::write_all(std::string_view bytes) {
  if (ok_) ok_ = qm::write_all(fd_, bytes);
}

void ProgressWriter::line(char code, std::string_view text) { write_all(format(code, text)); }

void ProgressWriter::percent(int value) {
  if (value == last_percent_) return;
  last_percent_ = value;
  line('2', std::to_string(value));
}

void ProgressWriter::end_mark() { write_all("\x1A\x1A"); }

void ProgressWriter::summary(size_t indexed, size_t skipped, std::string_view more) {
  status(std::to_string(indexed) + " documents indexed, " + std::to_string(skipped) + " skipped" +
         std::string(more));
}

}  // namespace qm
