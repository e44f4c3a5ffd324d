// Formula results, booleans and errors of .xls workbooks (see xls_cells.h).
#include "filters/framework/readers/xls_cells.h"

#include <cstring>
#include <vector>

#include "filters/framework/readers/ole_file.h"
#include "filters/framework/readers/text_decode.h"
#include "platform/le.h"

namespace kvx::readers {

namespace {

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085;
constexpr uint16_t kFormula = 0x0006, kString = 0x0207, kBoolErr = 0x0205;

uint16_t get16(std::string_view s, size_t at) {
  return qm::le::get16(reinterpret_cast<const unsigned char*>(s.data()) + at);
}

// A BIFF8 string of n characters whose flags byte is at at: Latin-1 bytes or UTF-16LE, in
// UTF-8; as much as the record holds.
std::string biff_text(std::string_view s, size_t at, size_t n) {
  std::string out;
  if (at >= s.size()) return out;
  const bool wide = uint8_t(s[at]) & 1;
  ++at;
  std::vector<uint16_t> units;
  for (size_t k = 0; k < n; ++k) {
    const size_t p = at + (wide ? 2 * k : k);
    if (p + (wide ? 2 : 1) > s.size()) break;
    units.push_back(wide ? get16(s, p) : uint8_t(s[p]));
  }
  append_utf16_as_utf8(units, out);
  return out;
}

// Calls f(type, body) for each record from at up to the substream's EOF (or the stream's
// end, or a record that runs past it).
template <typename F>
void each_record(std::string_view s, size_t at, F f) {
  while (at <= s.size() && s.size() - at >= 4) {
    const uint16_t type = get16(s, at), length = get16(s, at + 2);
    if (s.size() - at - 4 < length) return;
    const std::string_view body = s.substr(at + 4, length);
    at += 4 + size_t(length);
    if (!f(type, body) || type == kEof) return;
  }
}

}  // namespace

const char* excel_error_name(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERR";
  }
}

bool XlsCells::read(std::string_view file) {
  OleFile ole;
  std::string stream;
  if (!ole.open(file) || !ole.read("Workbook", stream)) return false;
  const std::string_view s(stream);
  if (s.size() < 8 || get16(s, 0) != kBof || get16(s, 4) != 0x0600) return false;
  std::vector<std::pair<uint32_t, std::string>> sheets;  // substream offset, name
  each_record(s, 0, [&](uint16_t type, std::string_view body) {
    if (type == kBoundSheet && body.size() >= 8 && uint8_t(body[5]) == 0)
      sheets.emplace_back(qm::le::get32(reinterpret_cast<const unsigned char*>(body.data())),
                          biff_text(body, 7, uint8_t(body[6])));
    return true;
  });
  for (const auto& [offset, name] : sheets) {
    if (offset >= s.size() || s.size() - offset < 8 || get16(s, offset) != kBof) continue;
    std::map<uint32_t, XlsResult>& cells = sheets_[name];
    int64_t text_for = -1;  // the formula cell whose text result the next STRING record holds
    auto keep = [&](uint16_t row, uint16_t column, XlsResult r) {
      if (cells_ >= kMaxCells || column > 0xFF) return false;
      if (cells.insert_or_assign(uint32_t(row) << 8 | column, std::move(r)).second) ++cells_;
      return true;
    };
    each_record(s, offset, [&](uint16_t type, std::string_view body) {
      if (type == kString && text_for >= 0) {
        auto it = cells.find(uint32_t(text_for));
        if (it != cells.end() && body.size() >= 3) it->second.text = biff_text(body, 2, get16(body, 0));
        text_for = -1;
        return true;
      }
      if (type == kFormula && body.size() >= 14) {
        text_for = -1;
        const uint16_t row = get16(body, 0), column = get16(body, 2);
        XlsResult r;
        if (uint8_t(body[12]) == 0xFF && uint8_t(body[13]) == 0xFF) {
          switch (uint8_t(body[6])) {
            case 0: r.kind = XlsResult::Text; text_for = int64_t(row) << 8 | column; break;
            // A formula's boolean is its number, 1 or 0, as LibreOffice shows it.
            case 1: r.kind = XlsResult::Number; r.number = body[8] ? 1 : 0; break;
            case 2: r.kind = XlsResult::Error; r.text = excel_error_name(uint8_t(body[8])); break;
            default: r.kind = XlsResult::Text; break;  // an empty text
          }
        } else {
          std::memcpy(&r.number, body.data() + 6, 8);  // IEEE little-endian, as the host's
        }
        return keep(row, column, std::move(r));
      }
      if (type == kBoolErr && body.size() >= 8) {
        XlsResult r;
        r.kind = body[7] ? XlsResult::Error : XlsResult::Boolean;
        if (body[7]) r.text = excel_error_name(uint8_t(body[6]));
        else r.number = body[6] ? 1 : 0;
        return keep(get16(body, 0), get16(body, 2), std::move(r));
      }
      return true;
    });
  }
  return true;
}

const std::map<uint32_t, XlsResult>* XlsCells::sheet(const std::string& name) const {
  auto it = sheets_.find(name);
  return it == sheets_.end() ? nullptr : &it->second;
}

}  // namespace kvx::readers
