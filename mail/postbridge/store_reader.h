// One interface for every kind of mail store the gateway reads: a StoreReader hands out
// a store's messages decoded, and a StoreKind says how a source text is recognised as its
// kind and opens its reader. Each kind's file defines its StoreKind; the source
// dispatcher (sources.cpp) lists them in one table and asks them in order. Builds on
// mail/decode/message.h and mailbox_reader.h (the window limits); used by the kinds'
// files (store_readers, block_folder_reader, mail_client_source, mailbox_store) and
// sources.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "mail/decode/message.h"
#include "mail/postbridge/mailbox_reader.h"

namespace qm::mail {

class StoreReader {
 public:
  StoreReader() = default;
  virtual ~StoreReader() = default;
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;

  // The next message decoded; false at the end of the store.
  virtual bool next(MessageRecord& record) = 0;
  // The store's own name for the folder read; false when it gives none.
  virtual bool folder_name(std::string& /*name*/) const { return false; }
  // How far the reading has come, in bytes of the store: those behind the messages
  // handed out, and the store's size. false when the kind cannot tell.
  virtual bool position(uint64_t& /*done*/, uint64_t& /*total*/) const { return false; }
};

// A store whose reader (Raw: open(path), next(std::string&)) hands out raw messages,
// each decoded by parse_message.
template <typename Raw>
class RawMessageStore final : public StoreReader {
 public:
  template <typename... Args>
  explicit RawMessageStore(Args&&... args) : reader_(std::forward<Args>(args)...) {}
  bool open(const std::string& path) { return reader_.open(path); }
  bool next(MessageRecord& record) override {
    std::string raw;
    if (!reader_.next(raw)) return false;
    record = parse_message(raw);
    return true;
  }

 private:
  Raw reader_;
};

// A Store made from args and opened on path; null when it cannot be opened.
template <typename Store, typename... Args>
std::unique_ptr<StoreReader> open_store(const std::string& path, Args&&... args) {
  auto store = std::make_unique<Store>(std::forward<Args>(args)...);
  if (!store->open(path)) return nullptr;
  return store;
}

// What a kind is recognised by: the source text and, when it names a regular file, the
// file's extension and first bytes.
struct StoreSource {
  std::string text;
  bool regular_file = false;
  std::string extension;  // after the last "." of the last path component; may be empty
  std::string head;       // up to the first four bytes of the file
};

// The source text looked at: stat, extension and first bytes.
StoreSource store_source(const std::string& text);

// Where a mail-client store finds its library: folder first (when not empty), then
// program_dir.
struct MailClientPlaces {
  std::string folder;
  std::string program_dir;
};

// What opening a reader needs besides the source.
struct StoreSettings {
  WindowLimits limits;            // of the readers of mailbox files
  MailClientPlaces client_places;  // of the mail-client store
  std::string client_work_dir;     // ending in "/": holds the mail-client store's private folder
};

struct StoreKind {
  const char* name;
  // Whether the source is of this kind; the table asks the kinds in order.
  bool (*recognises)(const StoreSource& source);
  // The reader of the store; null when it cannot be opened.
  std::unique_ptr<StoreReader> (*open)(const StoreSource& source, const StoreSettings& settings);
};

}  // namespace qm::mail
