// Reading one folder of the mboxpull store: its messages in order (Maildir: cur/ then
// new/, each by file name; .eml folders by file name; mbox files from first to last,
// split as the gateway splits a plain mailbox), each decoded by the gateway's own
// decoder (mail/decode/message.h), so a message gives the same body, parts and names
// through a store as through a mailbox; only the framing (files, folders, keys) is the
// store's. Messages over 32 MB are read made to fit (their headers and text kept, their
// large attachments left out and noted: mail/postbridge/long_message.h); files that are
// not regular files (FIFOs, devices) and links that leave the store are passed over. Builds on store.h, common/charset.h,
// mail/decode/message.h and mail/postbridge/mailbox_reader.h; used by the flat functions
// (mboxpull.cpp).
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mboxpull/store.h"

namespace qm::mboxpull {

inline constexpr size_t kMaxMessageBytes = size_t(32) << 20;
inline constexpr size_t kSubjectMax = 80;
inline constexpr size_t kSenderMax = 256;
inline constexpr size_t kDateMax = 80;
inline constexpr size_t kAttachNameMax = 260;

struct PulledAttachment {
  std::string name;  // the decoder's safe name (mail/decode/names.h), Big5
  std::string data;     // decoded bytes
  std::string charset;  // the charset label a text part declares, at most 79 bytes
  std::string note;     // the decoder's note: why it has no data, or that it was cut short
};

struct PulledMessage {
  std::string subject;  // decoded to Big5, at most 80 bytes, cut on a character boundary
  std::string sender;   // the From: text decoded to Big5, at most 256 bytes
  std::string date;     // the Date: header text, at most 80 bytes
  std::string body;     // the text the gateway's decoder gives, in Big5, NULs made blanks
  std::vector<PulledAttachment> attachments;  // the decoder's named parts, in part order
};

// Parses one raw message.
PulledMessage pull_message(std::string_view raw);

// The longest prefix of at most max bytes that does not end inside a Big5 pair.
std::string big5_prefix(std::string_view text, size_t max);

class FolderReader {
 public:
  virtual ~FolderReader() = default;
  // The next message; false at the end of the folder.
  virtual bool next(PulledMessage& message) = 0;
};

// Opens the folder of the store at root_real (a resolved path); nullptr when it cannot
// be read (vanished, or a Maildir whose cur/ or new/ is not a folder).
std::unique_ptr<FolderReader> open_folder(const std::string& root_real, const StoreFolder& folder);

}  // namespace qm::mboxpull
