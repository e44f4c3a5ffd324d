// Formula results, booleans and errors of .xls workbooks (see xls_cells.h).
#include "filters/framework/readers/xls_cells.h"

#include <cstring>
#include <vector>

#include "filters/framework/readers/xls_biff.h"

namespace kvx::readers {

namespace {

constexpr uint16_t kFormula = 0x0006, kString = 0x0207, kBoolErr = 0x0205, kLabel = 0x0204, kRString = 0x00D6;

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
  BiffWorkbook book;
  if (!book.open(file)) return false;
  const std::string_view s = book.stream();
  for (const auto& [offset, name] : book.sheets()) {
    // An offset outside the stream, or one that does not start with a BOF record, skips that sheet
    // only.
    if (offset >= s.size() || s.size() - offset < 8 || biff16(s, offset) != kBiffBof) continue;
    std::map<uint32_t, XlsResult>& cells = sheets_[name];
    int64_t text_for = -1;  // the formula cell whose text result the next STRING record holds
    // A cell past kMaxCells in all or beyond column 0xFF returns false, which ends the reading of
    // this sheet's records; a second record for the same place replaces the first and is not
    // counted again.
    auto keep = [&](uint16_t row, uint16_t column, XlsResult r) {
      if (cells_ >= kMaxCells || column > 0xFF) return false;
      if (cells.insert_or_assign(uint32_t(row) << 8 | column, std::move(r)).second) ++cells_;
      return true;
    };
    biff_records(s, offset, [&](uint16_t type, std::string_view body) {
      // Only a STRING that follows a text-result formula is taken, with its 16-bit length at 0 and
      // its string from 2, cut to what the body holds; any STRING record clears text_for.
      if (type == kString && text_for >= 0) {
        auto it = cells.find(uint32_t(text_for));
        if (it != cells.end() && body.size() >= 3) book.string(body, 2, biff16(body, 0), it->second.text, false);
        text_for = -1;
        return true;
      }
      if (type == kFormula && body.size() >= 14) {
        text_for = -1;
        const uint16_t row = biff16(body, 0), column = biff16(body, 2);
        XlsResult r;
        // 0xFFFF in bytes 12-13 marks a result that is not a number: byte 6 gives its kind and
        // byte 8 its boolean or error code; otherwise bytes 6-13 are the double.
        if (uint8_t(body[12]) == 0xFF && uint8_t(body[13]) == 0xFF) {
          switch (uint8_t(body[6])) {
            // The cell is remembered by the same row << 8 | column key that keep uses, so the
            // STRING record that follows can fill its text.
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
      // Text cells of their own (libfreexl gives them where it finds the sheet).
      if ((type == kLabel || type == kRString) && body.size() >= 8) {
        XlsResult r;
        r.kind = XlsResult::Text;
        // LABEL and RSTRING share the row, column and XF fields, then the length at 6 and the
        // string at 8; a text running past the body is kept as far as it goes.
        book.string(body, 8, biff16(body, 6), r.text, false);
        return keep(biff16(body, 0), biff16(body, 2), std::move(r));
      }
      if (type == kBoolErr && body.size() >= 8) {
        XlsResult r;
        // Byte 7 set means byte 6 is an error code; clear means byte 6 is the boolean.
        r.kind = body[7] ? XlsResult::Error : XlsResult::Boolean;
        if (body[7]) r.text = excel_error_name(uint8_t(body[6]));
        else r.number = body[6] ? 1 : 0;
        return keep(biff16(body, 0), biff16(body, 2), std::move(r));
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
