// A message past the size limit made to fit (see long_message.h): a line walk over the
// message that keeps headers, knows parts by their delimiter lines, and leaves out the
// content of large parts that are no text.
#include "mail/postbridge/long_message.h"

#include <algorithm>

#include "mail/decode/header.h"
#include "mail/decode/message.h"

namespace qm::mail {

namespace {

// A line longer than this is handed on in pieces: no delimiter or header of interest is
// that long.
constexpr size_t kLongLine = 64 * 1024;

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

LongMessageSlimmer::LongMessageSlimmer(size_t limit) : limit_(limit) {}

std::string LongMessageSlimmer::reason(size_t limit) {
  constexpr size_t kMB = size_t(1) << 20;
  if (limit >= kMB && limit % kMB == 0) return "larger than " + std::to_string(limit / kMB) + " MB";
  return "larger than " + std::to_string(limit) + " bytes";
}

void LongMessageSlimmer::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    // A line is looked for within the long-line length; past it, the piece goes on alone.
    const size_t room = kLongLine - std::min(kLongLine - 1, partial_.size());
    const size_t eol = bytes.substr(0, room).find('\n');
    if (eol == std::string_view::npos) {
      const std::string_view piece = bytes.substr(0, room);
      partial_.append(piece);
      bytes.remove_prefix(piece.size());
      if (partial_.size() >= kLongLine) {
        line(partial_);
        partial_.clear();
      }
      continue;
    }
    if (partial_.empty()) {
      line(bytes.substr(0, eol + 1));
    } else {
      partial_.append(bytes.substr(0, eol + 1));
      line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(eol + 1);
  }
}

std::string LongMessageSlimmer::finish() {
  if (!partial_.empty()) line(partial_);
  partial_.clear();
  return std::move(out_);
}

LongMessageSlimmer::Delimiter LongMessageSlimmer::delimiter_line(std::string_view line) const {
  line = without_line_end(line);
  for (const std::string& d : delimiters_) {
    if (!line.starts_with(d)) continue;
    const std::string_view after = line.substr(d.size());
    if (after.starts_with("--")) return Delimiter::Closing;
    if (after.empty() || after[0] == ' ' || after[0] == '\t') return Delimiter::Opening;
  }
  return Delimiter::None;
}

void LongMessageSlimmer::note_boundary(std::string_view line) {
  if (line.size() > 1000 || ifind(line, "boundary") == std::string_view::npos) return;
  // The line as a parameter list: "boundary" may stand anywhere in a folded field.
  const std::string value = field_parameter(";" + std::string(without_line_end(line)), "boundary");
  if (value.empty()) return;
  const std::string delimiter = "--" + value;
  if (std::find(delimiters_.begin(), delimiters_.end(), delimiter) == delimiters_.end()) delimiters_.push_back(delimiter);
}

void LongMessageSlimmer::line(std::string_view line) {
  if (state_ == State::Header) {
    header_line(line);
  } else {
    content_line(line);
  }
}

void LongMessageSlimmer::header_line(std::string_view line) {
  const std::string_view bare = without_line_end(line);
  note_boundary(line);
  if (istarts_with(bare, "Content-Type:")) {
    const std::string type = field_main_value(bare.substr(13), 79);
    header_text_ = type.empty() || istarts_with(type, "text/") || istarts_with(type, "multipart/") ||
                   istarts_with(type, "message/") || type.find('/') == std::string::npos;
  }
  if (!bare.empty()) {
    if (out_.size() <= limit_) out_.append(line);  // a header without end is kept up to the limit
    return;
  }
  // The blank line: the part's content follows.
  header_end_ = out_.size();
  out_.append(line);
  content_at_ = out_.size();
  droppable_ = !header_text_;
  state_ = State::Content;
}

void LongMessageSlimmer::content_line(std::string_view line) {
  note_boundary(line);
  const Delimiter delimiter =
      line.size() < kLongLine && line.starts_with("--") ? delimiter_line(line) : Delimiter::None;
  if (delimiter != Delimiter::None) {
    // A new part, whose header follows, or the end of a multipart and its epilogue.
    out_.append(line);
    dropping_ = false;
    header_text_ = true;
    if (delimiter == Delimiter::Opening) {
      state_ = State::Header;
    } else {
      droppable_ = false;
      content_at_ = out_.size();
    }
    return;
  }
  if (dropping_) return;
  out_.append(line);
  if (droppable_ && (out_.size() - content_at_ > limit_ / 4 || out_.size() > limit_)) {
    drop_part();
  } else if (out_.size() > limit_) {
    dropping_ = true;  // text kept up to the limit
  }
}

void LongMessageSlimmer::drop_part() {
  out_.resize(content_at_);
  const std::string field = std::string(kSkippedPartField) + ": " + reason(limit_) + "\r\n";
  out_.insert(header_end_, field);
  content_at_ += field.size();
  dropping_ = true;
}

}  // namespace qm::mail
