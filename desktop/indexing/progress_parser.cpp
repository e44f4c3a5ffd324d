// The index builder's progress lines cut from its output; see progress_parser.h.
#include "desktop/indexing/progress_parser.h"

#include <climits>

#include "common/big5_codec.h"
#include "common/charset.h"
#include "common/strings.h"

namespace qm {

namespace {

// The length of text cut to at most limit bytes without splitting a Big5 pair.
size_t big5_cut(std::string_view text, size_t limit) { return big5_prefix_length(text, limit); }

}  // namespace

std::string progress_text_utf8(std::string_view text) {
  // Valid UTF-8 passes through unchanged; anything else is decoded as Big5, so both encodings the
  // builder may use come out as UTF-8.
  return utf8_is_valid(text) ? std::string(text) : big5_to_utf8(text);
}

long progress_helper_pid(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long long value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    any = true;
    // The check runs after every digit, so value never exceeds INT_MAX*10+9 and cannot overflow; "
    // 123x" gives 123, a number above INT_MAX gives 0.
    if (value > INT_MAX) return 0;
  }
  return any ? static_cast<long>(value) : 0;
}

void IndexerProgressParser::end_line() {
  std::string line;
  // Swapping empties line_ before the handlers run. Clearing dropping_ lets the next line be read
  // after a cut one.
  line.swap(line_);
  dropping_ = false;
  if (line.empty()) return;
  ProgressLine out;
  out.code = line[0];
  // The text starts at byte 2, so a line of one or two bytes has an empty text.
  if (line.size() > 2) out.text = line.substr(2);
  if (out.code == '3') {
    // A '3' line is not passed to on_line_; setting failed_ makes done() true, and feed() stops
    // reading.
    failed_ = true;
    failure_text_ = out.text;
  } else if (out.code == '4') {
    if (on_helper_) on_helper_(progress_helper_pid(out.text));
  } else {
    if (out.code == '1') last_status_ = out.text;
    if (on_line_) on_line_(out);
  }
}

void IndexerProgressParser::feed(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size() && !done(); ++i) {
    const char c = bytes[i];
    // An LF right after a CR is skipped, so CRLF ends one line; a second CR ends an empty line,
    // which end_line() ignores.
    if (c == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = false;
    if (c == '\r' || c == '\n') {
      after_cr_ = c == '\r';
      end_line();
      continue;
    }
    if (dropping_) continue;
    line_.push_back(c);
    // The end mark counts only as a line's first two bytes; return leaves the rest of this piece
    // unread.
    if (line_.size() == 2 && line_[0] == '\x1A' && line_[1] == '\x1A') {
      end_mark_ = true;
      line_.clear();
      return;
    }
    // At 255 bytes the line is cut to at most 254 on a Big5 boundary, and the bytes up to its end
    // are dropped.
    if (line_.size() > kLineLimit) {
      line_.resize(big5_cut(line_, kLineLimit));
      dropping_ = true;
      ++cut_lines_;
    }
  }
}

}  // namespace qm
