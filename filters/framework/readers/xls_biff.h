// The record layer of .xls workbooks that xls_formats and xls_cells share: the workbook
// stream of a compound file (BIFF8's "Workbook", or BIFF5's "Book" of Excel 5 and 95), its
// records, its code page, its sheets and its strings in either version (BIFF8: a flags
// byte, then Latin-1 bytes or UTF-16LE; BIFF5: bytes in the workbook's code page, CP950
// Big5 for a Taiwanese workbook). Every length is checked against the stream.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/le.h"

namespace kvx::readers {

inline constexpr uint16_t kBiffBof = 0x0809, kBiffEof = 0x000A;

class BiffWorkbook {
 public:
  // Reads the workbook stream of the compound file; false when it has none, or it is
  // neither BIFF5 nor BIFF8.
  bool open(std::string_view file);
  std::string_view stream() const { return stream_; }
  bool biff8() const { return biff8_; }
  // The workbook counts its dates from 1904 (a DATEMODE record of 1).
  bool date1904() const { return date1904_; }

  // The string of n characters at `at` in a record body (BIFF8: at its flags byte) in
  // UTF-8; as much as the body holds when whole is false, else false when it runs past.
  bool string(std::string_view body, size_t at, size_t n, std::string& out, bool whole = true) const;
  // The byte after such a string (for records that go on after it); npos past the body.
  size_t string_end(std::string_view body, size_t at, size_t n) const;
  // The worksheets: offset of each substream and its name.
  const std::vector<std::pair<uint32_t, std::string>>& sheets() const { return sheets_; }

 private:
  std::string stream_;
  bool biff8_ = true, date1904_ = false;
  uint16_t codepage_ = 1252;
  std::vector<std::pair<uint32_t, std::string>> sheets_;
};

inline uint16_t biff16(std::string_view s, size_t at) {
  return qm::le::get16(reinterpret_cast<const unsigned char*>(s.data()) + at);
}

// Calls f(type, body) for each record from at up to the substream's EOF (or the stream's
// end, or a record that runs past it); f returns false to stop.
template <typename F>
void biff_records(std::string_view s, size_t at, F f) {
  while (at <= s.size() && s.size() - at >= 4) {
    const uint16_t type = biff16(s, at), length = biff16(s, at + 2);
    if (s.size() - at - 4 < length) return;
    const std::string_view body = s.substr(at + 4, length);
    at += 4 + size_t(length);
    if (!f(type, body) || type == kBiffEof) return;
  }
}

}  // namespace kvx::readers
