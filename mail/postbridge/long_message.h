// A message past the size limit made to fit, so its header and its text are still read:
// every header (the message's and each part's) is kept (up to the limit); a part that is no text, no
// multipart and no enclosed message loses its content once it holds more than a quarter
// of the limit, or once the kept message would pass the limit, and gets the header field
// kSkippedPartField (mail/decode/message.h) with the reason ("larger than 32 MB"), so the
// decoder names it as left out; text is kept until the kept message reaches the limit.
// Parts are told by the delimiter lines of the boundaries that header lines (and
// enclosed messages' lines) declare. The message is fed in pieces of any size and
// memory stays near the limit. Used by the mailbox reader (mailbox_reader.h) for a
// message longer than its window may grow, and by the mboxpull stand-in for a message
// file past the limit (mail/mboxpull/folder_reader.cpp).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::mail {

class LongMessageSlimmer {
 public:
  explicit LongMessageSlimmer(size_t limit);

  // The message's next bytes.
  void feed(std::string_view bytes);
  // The kept message; the slimmer is spent.
  std::string finish();

  // "larger than 32 MB": the reason a part is left out, for a limit in whole megabytes
  // (else in bytes).
  static std::string reason(size_t limit);

 private:
  enum class State { Header, Content };
  enum class Delimiter { None, Opening, Closing };
  void line(std::string_view line);  // one line with its line end (or a piece of a very long one)
  void header_line(std::string_view line);
  void content_line(std::string_view line);
  Delimiter delimiter_line(std::string_view line) const;
  void note_boundary(std::string_view line);
  void drop_part();

  size_t limit_;
  std::string out_;
  std::string partial_;  // the unfinished last line of what was fed
  std::vector<std::string> delimiters_;  // "--" + each boundary seen
  State state_ = State::Header;
  bool droppable_ = false;   // the current part may be left out (no text)
  bool dropping_ = false;    // the current part's (further) content is left out
  bool header_text_ = true;  // no Content-Type seen in the current header: text
  size_t header_end_ = 0;    // where the current header's blank line stands in out_
  size_t content_at_ = 0;    // where the current part's content starts in out_
};

}  // namespace qm::mail
