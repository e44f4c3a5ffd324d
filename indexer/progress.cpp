// Progress lines of the index builder (see progress.h), written straight to the file
// descriptor so each line leaves at once.
#include "indexer/progress.h"

#include <unistd.h>

#include <cerrno>

#include "common/big5_codec.h"
#include "common/strings.h"

namespace qm {

std::string ProgressWriter::format(char code, std::string_view text) {
  std::string out;
  out.push_back(code);
  out.push_back(' ');
  const size_t room = kProgressLineLimit - 3;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A whole UTF-8 character (a path's own bytes) or a Big5 pair is kept as it is.
    char32_t code = 0;
    const size_t utf8 = c >= 0x80 ? utf8_decode(text, i, code) : 0;
    const bool pair =
        i + 1 < text.size() && big5_is_pair(c, static_cast<unsigned char>(text[i + 1]));
    const size_t len = utf8 > 0 ? utf8 : pair ? 2 : 1;
    if (out.size() - 2 + len > room) break;
    if (len > 1) {
      out.append(text.substr(i, len));
    } else {
      out.push_back(c < 0x20 || c == 0x7F || c >= 0x80 ? ' ' : char(c));
    }
    i += len;
  }
  out.push_back('\r');
  return out;
}

void ProgressWriter::write_all(std::string_view bytes) {
  while (ok_ && !bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok_ = false;
      return;
    }
    bytes.remove_prefix(size_t(n));
  }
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
