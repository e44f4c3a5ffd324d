// The desktop's property.db: records, the build for documents and for mail, the load;
// see property_file.h.
#include "desktop/indexing/property_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/files.h"
#include "common/strings.h"
#include "desktop/catalogue/catalogue.h"
#include "desktop/catalogue/mail_side_files.h"
#include "index/doc_property_format.h"
#include "index/index_documents.h"
#include "platform/atomic_file.h"
#include "platform/le.h"
#include "platform/paths.h"

namespace qm {

namespace fmt = doc_property_format;

namespace {

// The length of text cut to at most limit bytes without splitting a Big5 pair.
size_t big5_cut(std::string_view text, size_t limit) { return big5_prefix_length(text, limit); }

// The field ends at its first zero byte; a field with no zero byte gives all size bytes.
std::string text_field(const unsigned char* p, size_t size) {
  const char* s = reinterpret_cast<const char*>(p);
  return std::string(s, strnlen(s, size));
}

}  // namespace

void doc_property_encode(const DocPropertyRecord& r, unsigned char* out) {
  // Zeroing first leaves every unused byte and each text's terminator at 0.
  std::memset(out, 0, fmt::kRecordSize);
  // Keeping one byte under the field size leaves room for a terminating zero; big5_cut never
  // splits a two-byte character.
  const size_t n = big5_cut(r.path, fmt::kPathSize - 1);
  std::memcpy(out + fmt::kPath, r.path.data(), n);
  // Size is a 16-bit little-endian field and the date and time fields are 32-bit little-endian;
  // decode reads them back signed.
  le::put16(out + fmt::kSize, r.size_kb);
  le::put32(out + fmt::kYear, uint32_t(r.year));
  le::put32(out + fmt::kMonth, uint32_t(r.month));
  le::put32(out + fmt::kDay, uint32_t(r.day));
  le::put32(out + fmt::kHour, uint32_t(r.hour));
  le::put32(out + fmt::kMinute, uint32_t(r.minute));
  // The AM/PM text is cut in the same way so its field keeps a zero byte.
  std::memcpy(out + fmt::kAmPm, r.ampm.data(), std::min(r.ampm.size(), fmt::kAmPmSize - 1));
}

DocPropertyRecord doc_property_decode(const unsigned char* p) {
  DocPropertyRecord r;
  r.path = text_field(p + fmt::kPath, fmt::kPathSize);
  r.size_kb = le::get16(p + fmt::kSize);
  r.year = le::get32s(p + fmt::kYear);
  r.month = le::get32s(p + fmt::kMonth);
  r.day = le::get32s(p + fmt::kDay);
  r.hour = le::get32s(p + fmt::kHour);
  r.minute = le::get32s(p + fmt::kMinute);
  r.ampm = text_field(p + fmt::kAmPm, fmt::kAmPmSize);
  return r;
}

void doc_property_fill_time(long long bytes, std::time_t when, DocPropertyRecord& r) {
  // Sizes round up by a whole kilobyte: 0 bytes gives 1, 3000 bytes gives 2+1=3, 1024 gives 2; a
  // negative size gives 0.
  const long long kb = bytes < 0 ? 0 : bytes / 1024 + 1;
  // Capped at 65535 so the count fits the 16-bit field.
  r.size_kb = uint16_t(std::min<long long>(kb, 65535));
  std::tm tm{};
  if (!localtime_r(&when, &tm)) {
    // When the time cannot be converted, the date and time are zeroed but the size just set is
    // kept.
    r.year = r.month = r.day = r.hour = r.minute = 0;
    r.ampm.clear();
    return;
  }
  r.year = tm.tm_year + 1900;
  r.month = tm.tm_mon + 1;
  r.day = tm.tm_mday;
  r.minute = tm.tm_min;
  // tm_hour 0 becomes 12 AM, 12 becomes 12 PM, 13 becomes 1 PM.
  r.hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  r.ampm = tm.tm_hour < 12 ? "AM" : "PM";
}

void doc_property_fill_file(const std::string& path, DocPropertyRecord& r) {
  // Zeroing first means every early return leaves the zero properties.
  r.size_kb = 0;
  r.year = r.month = r.day = r.hour = r.minute = 0;
  r.ampm.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO or device; S_ISREG then gives such files the
  // zero properties.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  // The size and time come from fstat on the opened descriptor, not from a second lookup by name.
  if (ok) doc_property_fill_time(static_cast<long long>(st.st_size), st.st_mtime, r);
}

namespace {

bool write_records(const std::string& index_dir, const std::string& bytes) {
  // atomic_replace writes the whole file at once, so a failed write leaves the previous
  // property.db in place.
  return atomic_replace(index_property_file(index_dir), bytes);
}

}  // namespace

std::string doc_property_path(IndexDocuments& set, uint32_t document, const std::string& document_dir) {
  std::string entry;
  if (!set.path(document, entry)) return {};
  const size_t page = entry.find("??");
  if (page != std::string::npos) entry.resize(page);
  return document_dir + path_backslash_to_slash(entry);
}

bool BuildPropertyFile(const std::string& index_dir, const std::string& document_dir) {
  // An empty index folder, an index that cannot be opened, or one with no documents all return
  // false without writing, so an older property.db stays.
  if (index_dir.empty()) return false;
  // A database never built has nothing to read (and the reader is not asked to report it).
  IndexDocuments set;
  if (!set.open(index_dir)) return false;
  const uint32_t n = set.count();
  if (n == 0) return false;
  // One zero-filled record per document; record i sits at i*kRecordSize, so a record's number is
  // its document's number.
  std::string bytes(size_t(n) * fmt::kRecordSize, '\0');
  DocPropertyRecord record;
  for (uint32_t i = 0; i < n; ++i) {
    std::string file = doc_property_path(set, i, document_dir);
    // An unreadable entry becomes the document folder itself; being a folder, it gets the zero
    // properties from doc_property_fill_file.
    if (file.empty()) file = document_dir;
    record.path = file;
    doc_property_fill_file(file, record);
    doc_property_encode(record, reinterpret_cast<unsigned char*>(&bytes[size_t(i) * fmt::kRecordSize]));
  }
  set.close();
  return write_records(index_dir, bytes);
}

bool BuildMailPropertyFile(const std::string& index_dir) {
  if (index_dir.empty()) return false;
  uint32_t n = 0;
  if (!index_document_count(index_dir, n)) return false;
  std::string bytes(size_t(n) * fmt::kRecordSize, '\0');
  DocPropertyRecord record;
  mail_side::MailPropertyRecord mail;
  for (uint32_t i = 0; i < n; ++i) {
    // The record is cleared for each message because only the subject and date are set below; a
    // message without a property record is stored empty.
    record = DocPropertyRecord{};
    if (mail_read_property(index_dir, i, mail)) {
      record.path = mail.subject;
      const int32_t d = mail.date;
      // The date is read as a yyyymmdd number: 12345678 gives year 1234, month 56, day 78. Only
      // the whole range is checked; a number outside it leaves the date 0.
      if (d >= 10000101 && d <= 99991231) {
        record.year = d / 10000;
        record.month = d / 100 % 100;
        record.day = d % 100;
      }
    }
    doc_property_encode(record, reinterpret_cast<unsigned char*>(&bytes[size_t(i) * fmt::kRecordSize]));
  }
  return write_records(index_dir, bytes);
}

bool LoadPropertyTable(const std::string& index_dir, std::vector<DocPropertyRecord>& out) {
  out.clear();
  if (index_dir.empty()) return false;
  std::string bytes;
  // The read is limited to 2^32 bytes.
  if (!file_read_regular(index_property_file(index_dir), bytes, size_t(1) << 32)) return false;
  // A trailing partial record is ignored, as integer division drops it.
  const size_t n = bytes.size() / fmt::kRecordSize;
  if (n == 0) return false;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i)
    out.push_back(doc_property_decode(reinterpret_cast<const unsigned char*>(bytes.data()) + i * fmt::kRecordSize));
  return true;
}

void BuildDatabaseProperties(const std::string& program_dir, int id) {
  DatabaseCatalog catalog(program_dir);
  catalog.OpenConfig();
  const int i = catalog.DatabaseIndexOf(id);
  std::string work, html;
  // Nothing is built when the id is unknown (index below 0), when its fulltext.db is empty, or
  // when its folders cannot be read; the builds' results are not reported.
  if (i >= 0 && catalog.FulltextSize(i) > 0 && catalog.DatabaseDirs(id, work, html)) {
    if (catalog.IsMailDatabase(id))
      BuildMailPropertyFile(work);
    else
      BuildPropertyFile(work, html);
  }
  catalog.CloseConfig();
}

}  // namespace qm
