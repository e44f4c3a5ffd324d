// The record layer of .xls workbooks (see xls_biff.h).
#include "filters/framework/readers/xls_biff.h"

#include "filters/framework/readers/ole_file.h"
#include "filters/framework/readers/text_decode.h"

namespace kvx::readers {

namespace {

constexpr uint16_t kBoundSheet = 0x0085, kCodePage = 0x0042, kDateMode = 0x0022;
constexpr uint16_t kBiff8 = 0x0600, kBiff5 = 0x0500;

}  // namespace

bool BiffWorkbook::open(std::string_view file) {
  OleFile ole;
  // The BIFF8 stream name is tried first, then BIFF5's; either one's bytes are kept in stream_,
  // which the view returned by stream() points into, so that view lasts only as long as this
  // object.
  if (!ole.open(file) || (!ole.read("Workbook", stream_) && !ole.read("Book", stream_))) return false;
  const std::string_view s(stream_);
  // Eight bytes cover the BOF record's 4-byte header and its version word at offset 4, the body's
  // first field.
  if (s.size() < 8 || biff16(s, 0) != kBiffBof) return false;
  const uint16_t version = biff16(s, 4);
  if (version != kBiff8 && version != kBiff5) return false;
  biff8_ = version == kBiff8;
  // Starting at 0, the walk stops at the first EOF record, so only the globals part before the
  // sheets' substreams is read here.
  biff_records(s, 0, [&](uint16_t type, std::string_view body) {
    if (type == kCodePage && body.size() >= 2) codepage_ = biff16(body, 0);
    if (type == kDateMode && body.size() >= 2) date1904_ = biff16(body, 0) == 1;
    // BOUNDSHEET holds the substream offset in bytes 0-3, a type byte at 5 (only 0, a worksheet,
    // is kept), the name's length at 6 and its string from 7; a name that runs past the body
    // leaves the sheet out.
    if (type == kBoundSheet && body.size() >= 7 && uint8_t(body[5]) == 0) {
      std::string name;
      if (string(body, 7, uint8_t(body[6]), name))
        sheets_.emplace_back(qm::le::get32(reinterpret_cast<const unsigned char*>(body.data())), name);
    }
    return true;
  });
  return true;
}

bool BiffWorkbook::string(std::string_view body, size_t at, size_t n, std::string& out, bool whole) const {
  out.clear();
  // An offset past the body always fails; BIFF8 needs its flags byte, so an offset equal to the
  // size gives an empty string, accepted only when whole is false.
  if (at > body.size() || (biff8_ && at == body.size())) return !whole && at <= body.size();
  std::vector<uint16_t> units;
  if (biff8_) {
    const bool wide = uint8_t(body[at]) & 1;
    ++at;
    // This is how many characters fit after the flags byte: 9 bytes left with the wide bit set
    // give room 4, so n = 6 is refused when whole and cut to 4 characters otherwise.
    const size_t room = (body.size() - at) / (wide ? 2 : 1);
    if (whole && room < n) return false;
    for (size_t k = 0; k < n && k < room; ++k)
      units.push_back(wide ? biff16(body, at + 2 * k) : uint8_t(body[at + k]));
  } else {
    if (whole && body.size() - at < n) return false;
    const std::string_view bytes = body.substr(at, n);
    // Code page 950 is Big5; 1200 would be UTF-16, which BIFF5 does not write; others as CP1252.
    units = decode(bytes, codepage_ == 950 ? SourceEncoding::Big5 : SourceEncoding::Cp1252);
  }
  append_utf16_as_utf8(units, out);
  return true;
}

size_t BiffWorkbook::string_end(std::string_view body, size_t at, size_t n) const {
  if (at >= body.size()) return std::string_view::npos;
  // BIFF8 adds the flags byte and one or two bytes a character: 5 wide characters at offset 10 end
  // at 21.
  const size_t end = biff8_ ? at + 1 + n * ((uint8_t(body[at]) & 1) ? 2 : 1) : at + n;
  return end <= body.size() ? end : std::string_view::npos;
}

}  // namespace kvx::readers
