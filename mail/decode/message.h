// One mail message decoded: the header texts postbridge shows and stores, the body text
// to index and the parts that may become attachments. Builds on header.h, codecs.h,
// date.h and names.h; used by postbridge's sources (mail/postbridge/) and pbdrive.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::mail {

enum class PartEncoding : int32_t { None = 0, Uuencode = 1, Base64 = 2, QuotedPrintable = 3, BinHex = 5 };

struct MessagePart {
  PartEncoding encoding = PartEncoding::None;
  std::string name;          // safe file name (names.h); empty for a part without one
  std::string content_type;  // "text/plain", without parameters, at most 79 bytes
  std::string data;          // decoded bytes; unnamed text/plain parts made Big5
  std::string charset;       // the charset label a text part declares, at most 79 bytes
  std::string note;          // what befell the part on its way: kNoteCut, or why it was left out
  bool alternative = false;  // within a multipart/alternative: another form of the text
};

// A note on a part: its uuencoded data was cut short (kept as far as it goes).
inline constexpr char kNoteCut[] = "cut short";
// Notes are at most this long.
inline constexpr size_t kNoteMax = 79;
// The header field by which the mailbox reader (mail/postbridge/long_message.h) marks a
// part it left out of a message past the size limit; its value is the reason. Such a
// part keeps its name and has no data; the reason becomes its note.
inline constexpr char kSkippedPartField[] = "X-Quillmere-Skipped";

inline constexpr size_t kSubjectMax = 80;
inline constexpr size_t kSenderMax = 256;
inline constexpr size_t kRecipientsMax = 1024;
inline constexpr size_t kDateTextMax = 80;
inline constexpr size_t kMessageIdMax = 259;
inline constexpr size_t kMaxParts = 256;
inline constexpr int kMaxNesting = 16;

struct MessageRecord {
  std::string subject;     // encoded words decoded, controls blanked, at most 80 bytes
  std::string sender;      // the From: text the same way, at most 256 bytes
  std::string recipients;  // the To: text, at most 1,024 bytes
  std::string date_text;   // the Date: text, at most 80 bytes
  std::string message_id;  // without "<", ">" and blanks at its ends
  int32_t date = 0;        // yyyymmdd (date.h), 0 when unreadable
  std::string body;        // the text to index
  std::vector<MessagePart> parts;  // at most 256
};

// Decodes one raw message (line ends CR LF, LF or CR). The header ends at the first
// empty line, or at the first line that is no field, continuation or "From " line, which
// then opens the body; a message of fields only has an empty body. Parameters are read
// in RFC 2231 form too. A multipart's parts are split the same way (in a digest a part
// without a type is an enclosed message); enclosed messages, top-level or in a part, give
// their text to the body and their named parts to ours; a non-text message with a name
// or an "attachment" disposition is its one attachment; external-body placeholders are
// passed over. A message without plain text whose text is an HTML part (without a name
// of its own) has that part's text, made Big5 with its tags, as its body; the part stays
// one of the parts, its name "NoName0.html" when it is the first. Beside a plain body, an
// HTML part without a name that is no alternative form of it is named
// "NoName<index>.html". A type without a subtype ("text") is read as text/plain. Text
// under a base64 label that is not base64 is read as it stands; a uuencoded file cut
// short is kept as far as it goes, noted kNoteCut.
MessageRecord parse_message(std::string_view raw);

// Parts that share a name (case-blind) with an earlier one are renamed "stem(2).ext",
// "stem(3).ext", ..., so each is saved as a file of its own. parse_message does this.
void give_distinct_names(std::vector<MessagePart>& parts);

// Line ends made CR LF (bare LF and bare CR alike).
std::string normalize_line_ends(std::string_view text);

}  // namespace qm::mail
