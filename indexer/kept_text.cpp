// The converted text kept from one build to the next (see kept_text.h).
#include "indexer/kept_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "indexer/kept_text_format.h"
#include "platform/le.h"

namespace qm {

namespace fmt = kept_text_format;
using le::append16;
using le::append32;
using le::get16;
using le::get32;

namespace {

// Writes the value little-endian as two 32-bit halves, low half first; get64 below reads them back
// in the same order.
void append64(std::string& out, uint64_t v) {
  append32(out, uint32_t(v));
  append32(out, uint32_t(v >> 32));
}

uint64_t get64(const unsigned char* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

// Computes the CRC-32 in slices of at most 2^30 bytes, because zlib's crc32 takes its length as a
// uInt; chaining the slices gives the same value as one pass over the whole buffer.
uint32_t checksum(const unsigned char* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt at a time.
  while (size > 0) {
    const uInt n = uInt(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, data, n);
    data += n;
    size -= n;
  }
  return uint32_t(crc);
}

// Only kinds read through a converter are kept between builds; plain text and HTML are cheap to
// read again.
bool kept_kind(DocumentKind kind) { return kind != DocumentKind::PlainText && kind != DocumentKind::Html; }

// Reads a payload field by field, never past its end.
class PayloadReader {
 public:
  PayloadReader(const unsigned char* data, size_t size) : p_(data), end_(data + size) {}
  // Compares the remaining byte count against n, so p_ + n is never formed past the end. On
  // failure the position stays where it was; on success `at` points into the caller's buffer.
  bool take(size_t n, const unsigned char*& at) {
    if (size_t(end_ - p_) < n) return false;
    at = p_;
    p_ += n;
    return true;
  }
  bool u8(uint8_t& v) {
    const unsigned char* at;
    if (!take(1, at)) return false;
    v = *at;
    return true;
  }
  bool u16(uint16_t& v) {
    const unsigned char* at;
    if (!take(2, at)) return false;
    v = get16(at);
    return true;
  }
  bool u32(uint32_t& v) {
    const unsigned char* at;
    if (!take(4, at)) return false;
    v = get32(at);
    return true;
  }
  bool u64(uint64_t& v) {
    const unsigned char* at;
    if (!take(8, at)) return false;
    v = get64(at);
    return true;
  }
  bool at_end() const { return p_ == end_; }
  size_t remaining() const { return size_t(end_ - p_); }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace

// Owns the read-only map of the previous build's file. The entries_ offsets and every
// KeptEntry::text point into it, so they stay usable only while old_ lives.
struct KeptTexts::Mapping {
  const unsigned char* data = nullptr;
  size_t size = 0;
  ~Mapping() {
    if (data) munmap(const_cast<unsigned char*>(data), size);
  }
};

// A document counts as unchanged only if all of these match: size, modification and change times
// to the nanosecond, and inode. A file rewritten in place still moves its change time, and a file
// replaced under the same path gets a new inode.
FileIdentity file_identity(const std::string& path, const struct stat& st) {
  FileIdentity id;
  id.path = path;
  id.size = uint64_t(st.st_size);
  id.modified_seconds = int64_t(st.st_mtim.tv_sec);
  id.modified_nanoseconds = uint32_t(st.st_mtim.tv_nsec);
  id.changed_seconds = int64_t(st.st_ctim.tv_sec);
  id.changed_nanoseconds = uint32_t(st.st_ctim.tv_nsec);
  id.inode = uint64_t(st.st_ino);
  return id;
}

KeptTexts::KeptTexts() = default;

// A build that never reaches commit() abandons the new file, so the previous one is left as it
// was.
KeptTexts::~KeptTexts() {
  if (writing_) writer_.abort();
}

// Maps the old file (only with use_kept) and indexes its records by path, then starts the new file
// with the magic and version. A missing or unusable old file just means nothing is reused; the
// result only tells whether the new file could be started.
bool KeptTexts::open(const std::string& dir, bool use_kept) {
  const std::string path = dir + fmt::kFileName;
  if (use_kept) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) >= fmt::kHeaderSize) {
      void* m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (m != MAP_FAILED) {
        old_ = std::make_unique<Mapping>();
        old_->data = static_cast<const unsigned char*>(m);
        old_->size = size_t(st.st_size);
      }
    }
    if (fd >= 0) ::close(fd);
    // A file with another magic or version is ignored whole, and every converted document is read
    // afresh.
    if (old_ && (std::memcmp(old_->data, fmt::kMagic, 4) != 0 || get32(old_->data + 4) != fmt::kVersion)) old_.reset();
    // Each record's path, to find it by; a length that runs past the file ends the list.
    for (size_t at = fmt::kHeaderSize; old_ && old_->size - at >= fmt::kRecordHeaderSize;) {
      const size_t length = get32(old_->data + at);
      const size_t payload = at + fmt::kRecordHeaderSize;
      if (old_->size - payload < length) break;
      if (length >= 2) {
        const size_t path_length = get16(old_->data + payload);
        // The 2-byte path length plus the path must fit inside the payload before the path is read
        // out of it.
        if (path_length + 2 <= length)
          entries_[std::string(reinterpret_cast<const char*>(old_->data + payload + 2), path_length)] = {at, length};
      }
      at = payload + length;
    }
  }
  writing_ = writer_.open(path);
  if (writing_) {
    std::string header(fmt::kMagic, 4);
    append32(header, fmt::kVersion);
    writing_ = writer_.write(header);
  }
  return writing_;
}

// Reads an entry's identity fields; found when they are the identity asked for and the
// entry is whole.
KeptEntry KeptTexts::entry_of(const FileIdentity& id) const {
  const auto it = entries_.find(id.path);
  if (it == entries_.end()) return {};
  const unsigned char* record = old_->data + it->second.first;
  const size_t length = it->second.second;
  const unsigned char* payload = record + fmt::kRecordHeaderSize;
  // The checksum is checked only when a path is looked up, so a damaged record costs just its own
  // document.
  if (checksum(payload, length) != get32(record + 4)) return {};  // damaged: as if absent
  PayloadReader r(payload, length);
  uint16_t path_length;
  const unsigned char* path;
  uint64_t size, modified, changed, inode;
  uint32_t modified_ns, changed_ns;
  if (!r.u16(path_length) || !r.take(path_length, path) || !r.u64(size) || !r.u64(modified) ||
      !r.u32(modified_ns) || !r.u64(changed) || !r.u32(changed_ns) || !r.u64(inode))
    return {};
  KeptEntry entry;
  // After the identity fields comes the flags byte, the paragraph count and the paragraphs; read()
  // parses that part.
  entry.size = r.remaining();
  r.take(entry.size, entry.text);
  // The text is returned even when the identity differs, but found stays false, and read() refuses
  // an entry that is not found.
  entry.found = size == id.size && int64_t(modified) == id.modified_seconds &&
                modified_ns == id.modified_nanoseconds && int64_t(changed) == id.changed_seconds &&
                changed_ns == id.changed_nanoseconds && inode == id.inode;
  return entry;
}

KeptLook KeptTexts::look(const std::string& path, const struct stat& st, DocumentKind kind) const {
  KeptLook look;
  look.id = file_identity(path, st);
  if (kept_kind(kind)) look.entry = entry_of(look.id);
  return look;
}

// Any short field or trailing byte rejects the entry and leaves `out` untouched, so the caller
// converts the document instead.
bool KeptTexts::read(const KeptEntry& entry, ExtractOutcome& out) const {
  if (!entry.found) return false;
  PayloadReader r(entry.text, entry.size);
  uint8_t flags;
  uint32_t count;
  if (!r.u8(flags) || !r.u32(count)) return false;
  ExtractOutcome kept;
  kept.cut = (flags & fmt::kFlagCut) != 0;
  kept.document.cut = (flags & fmt::kFlagParagraphsCut) != 0;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t n;
    const unsigned char* text;
    if (!r.u32(n) || !r.take(n, text)) return false;
    kept.document.paragraphs.emplace_back(reinterpret_cast<const char*>(text), n);
  }
  if (!r.at_end()) return false;
  out = std::move(kept);
  ++found_;
  return true;
}

// Only successful outcomes are stored, so a failed document is tried again at the next build. A
// path longer than 65535 bytes is skipped because its length field has 16 bits.
void KeptTexts::keep(const FileIdentity& id, const ExtractOutcome& outcome) {
  if (!writing_ || outcome.status != ExtractStatus::Ok || id.path.size() > UINT16_MAX) return;
  std::string payload;
  append16(payload, uint16_t(id.path.size()));
  payload += id.path;
  append64(payload, id.size);
  append64(payload, uint64_t(id.modified_seconds));
  append32(payload, id.modified_nanoseconds);
  append64(payload, uint64_t(id.changed_seconds));
  append32(payload, id.changed_nanoseconds);
  append64(payload, id.inode);
  payload.push_back(char((outcome.cut ? fmt::kFlagCut : 0) | (outcome.document.cut ? fmt::kFlagParagraphsCut : 0)));
  append32(payload, uint32_t(outcome.document.paragraphs.size()));
  for (const std::string& p : outcome.document.paragraphs) {
    append32(payload, uint32_t(p.size()));
    payload += p;
  }
  // The record's length field has 32 bits, so a payload of 4 GiB or more is not kept.
  if (payload.size() > UINT32_MAX) return;
  std::string header;
  append32(header, uint32_t(payload.size()));
  append32(header, checksum(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()));
  // A failed write leaves the old file in place at commit.
  if (!writer_.write(header) || !writer_.write(payload)) {
    // After one failed write nothing further is written, and commit() returns false.
    writer_.abort();
    writing_ = false;
  }
}

bool KeptTexts::commit() {
  if (!writing_) return false;
  writing_ = false;
  return writer_.commit();
}

// Every converted document seen in this build is written to the new file, whether it came from the
// old file or from extract. Documents not seen in this build are absent from the new file.
ExtractOutcome kept_text_extract(KeptTexts& kept, const KeptLook& look, DocumentKind kind,
                                 const std::function<ExtractOutcome()>& extract) {
  if (!kept_kind(kind)) return extract();
  ExtractOutcome outcome;
  if (!kept.read(look.entry, outcome)) outcome = extract();
  kept.keep(look.id, outcome);
  return outcome;
}

}  // namespace qm
