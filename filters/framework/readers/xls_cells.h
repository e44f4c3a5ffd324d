// The cells of an Excel (.xls: BIFF8, or BIFF5 of Excel 5 and 95) workbook that libfreexl
// passes on without their value: formula cells, whose cached result (a number, a text in
// the STRING record that follows, a boolean or an error) the FORMULA record holds, and the
// boolean and error cells of BOOLERR records. As LibreOffice shows them: a boolean cell as
// TRUE or FALSE, a formula's boolean result as its number 1 or 0. Read from the workbook
// stream (xls_biff.h) by the .xls reader (xls_reader.cpp), which sets these cells where
// libfreexl gave none. Every record length is checked against the stream; a damaged record
// ends the reading of its sheet.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kvx::readers {

struct XlsResult {
  enum Kind { Number, Text, Boolean, Error } kind = Number;
  double number = 0;  // Number; Boolean: 1 or 0
  std::string text;   // Text (UTF-8); Error: its name ("#DIV/0!")
};

class XlsCells {
 public:
  // Cells kept in all; later ones are left out.
  static constexpr size_t kMaxCells = size_t(1) << 20;

  // Reads the compound file's workbook stream; false when it has none or is no BIFF5 or
  // BIFF8 workbook.
  bool read(std::string_view file);
  // The cells of the sheet named sheet (UTF-8), by row << 8 | column; null when none.
  const std::map<uint32_t, XlsResult>* sheet(const std::string& name) const;

 private:
  std::map<std::string, std::map<uint32_t, XlsResult>> sheets_;
  size_t cells_ = 0;
};

// Excel's name of an error code ("#N/A" for 0x2A), "#ERR" for codes it has no name for.
const char* excel_error_name(uint8_t code);

}  // namespace kvx::readers
