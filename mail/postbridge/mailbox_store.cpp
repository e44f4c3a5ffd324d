// Plain mailboxes as a kind of mail store (see mailbox_store.h).
#include "mail/postbridge/mailbox_store.h"

#include <sys/stat.h>

#include <algorithm>

namespace qm::mail {

namespace {

class MailboxStore final : public StoreReader {
 public:
  explicit MailboxStore(WindowLimits limits) : reader_(limits) {}
  bool open(const std::string& path) {
    struct stat st;
    size_ = stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    return reader_.open(path);
  }
  bool position(uint64_t& done, uint64_t& total) const override {
    if (size_ == 0) return false;
    done = std::min(reader_.consumed(), size_);
    total = size_;
    return true;
  }

  // Decoded straight from the reader's window, which is given back before the page is
  // made: a long message is not held twice (only one with ">From " lines to unquote).
  bool next(MessageRecord& record) override {
    std::string_view raw;
    if (!reader_.next(raw)) return false;
    std::string unquoted;
    record = parse_message(mailbox_unquote_from_lines(raw, unquoted) ? std::string_view(unquoted) : raw);
    reader_.release_window();
    return true;
  }

 private:
  MailboxReader reader_;
  uint64_t size_ = 0;
};

}  // namespace

const StoreKind kMailboxKind{
    "mailbox",
    [](const StoreSource& source) { return source.regular_file; },
    [](const StoreSource& source, const StoreSettings& settings) {
      return open_store<MailboxStore>(source.text, settings.limits);
    },
};

}  // namespace qm::mail
