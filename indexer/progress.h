// The index builder's progress lines, read by the desktop's job queue through a pipe:
// each line is a code character, a blank and a text, ended by CR and shorter than 255
// bytes; a completed build ends with two 0x1A bytes. Codes: '0' a document indexed,
// '1' a status text, '2' a percentage, '3' the build ended abnormally, '4' the process id
// of a helper process (0: none is running now), '5' a message box of a library the
// builder loaded (the mail gateway's refused login), which the desktop shows.
//
// A line's text is Big5 when every character of it has a Big5 form, and UTF-8 when one
// has none (a path such as "jos\xC3\xA9": Big5 would blank its accented letter) or when
// its Big5 bytes would read as UTF-8 too; bytes that are not UTF-8 (a name of the old
// system, in Big5) go as they are. So a reader takes a text that is valid UTF-8 as
// UTF-8 and any other as Big5 (desktop/indexing/progress_parser.h does).
//
// Without the desktop's -w the builder shows a person its progress instead
// (terminal_progress.h), through the same calls; begin, reading and summary exist for
// that view and add no line of their own to the protocol beyond the closing status line
// of summary.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

inline constexpr size_t kProgressLineLimit = 254;  // bytes with the CR

// The bytes a text given in the builder's own bytes (ASCII, UTF-8 paths, or Big5 names of
// the old system) is shown in: Big5 when every character has a Big5 form whose bytes are
// not valid UTF-8 as well, else the text as it is.
std::string progress_line_text(std::string_view text);

// Whether a shown text is UTF-8: it holds a byte above ASCII and is valid UTF-8.
bool progress_text_is_utf8(std::string_view text);

class ProgressWriter {
 public:
  explicit ProgressWriter(int fd) : fd_(fd) {}
  virtual ~ProgressWriter() = default;
  ProgressWriter(const ProgressWriter&) = delete;
  ProgressWriter& operator=(const ProgressWriter&) = delete;

  virtual void document(std::string_view text) { line('0', text); }
  virtual void status(std::string_view text) { line('1', text); }
  virtual void percent(int value);  // written only when it differs from the last one
  virtual void fatal(std::string_view text) { line('3', text); }
  virtual void helper(long pid) { line('4', std::to_string(pid)); }
  virtual void message(std::string_view text) { line('5', text); }
  virtual void end_mark();
  // The number of documents found, before the first is read.
  virtual void begin(size_t /*total*/) {}
  // Document number index (from 0) is being read now; text is its shown path.
  virtual void reading(size_t /*index*/, std::string_view /*text*/) {}
  // The closing status line: "<n> documents indexed, <m> skipped", and more (", ..."),
  // what else the build passed over, after it.
  virtual void summary(size_t indexed, size_t skipped, std::string_view more = {});

  // False once a write has failed (the reader is gone).
  bool ok() const { return ok_; }
  // The build reads mail: what a person reads counts messages ("1 message indexed") and
  // names each by its number in its mailbox; the desktop's lines stay as they are.
  void set_mail(bool mail) { mail_ = mail; }

  // The line as written: the text in Big5 or UTF-8 (progress_line_text), control bytes
  // and, in Big5, stray high bytes made blanks, cut (never inside a pair or character) so
  // that code, blank, text and CR fit the limit.
  static std::string format(char code, std::string_view text);

 protected:
  void write_all(std::string_view bytes);
  int fd() const { return fd_; }
  bool mail() const { return mail_; }

 private:
  void line(char code, std::string_view text);
  int fd_;
  bool ok_ = true;
  bool mail_ = false;
  int last_percent_ = -1;
};

}  // namespace qm
