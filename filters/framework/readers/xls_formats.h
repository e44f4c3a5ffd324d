// The number formats of an Excel (.xls: BIFF8, or BIFF5 of Excel 5 and 95) workbook, read
// from its workbook stream (xls_biff.h) beside libfreexl (which keeps none): the FORMAT records (custom format codes by number),
// the XF records (each cell format's format number) and, in every worksheet's substream,
// the XF index and stored value of each number cell (NUMBER, RK, MULRK and FORMULA with a
// number), so that the .xls reader (xls_reader.cpp) shows cells in their own formats; and
// the built-in format codes that the .xlsx reader (xlsx_reader.cpp) shares.
// Every record length and offset is checked against the stream; a damaged record ends the
// reading of its substream and keeps what came before.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::readers {

class XlsFormats {
 public:
  // Cells kept in all (each costs 16 bytes); cells past it show in General.
  static constexpr size_t kMaxCells = size_t(1) << 20;

  // Reads the compound file's workbook stream; false when it has none or is no BIFF5 or
  // BIFF8 workbook (then no cell has a format here).
  bool read(std::string_view file);

  struct Cell {
    bool found = false;
    bool text = false;    // a text cell (or a formula's text result): no value
    double value = 0;     // the value the cell record stores
    std::string code;     // its format code, UTF-8 ("General" where the format is)
  };
  // The number cell at row and column of the sheet named sheet (UTF-8).
  Cell cell(const std::string& sheet, uint32_t row, uint32_t column) const;
  // The worksheets in the workbook's order, its date system, its version (BIFF5: Excel 5
  // or 95), and the places of the number cells of a sheet (row << 8 | column), for a
  // workbook libfreexl finds no sheet in.
  const std::vector<std::string>& sheet_names() const { return names_; }
  bool date1904() const { return date1904_; }
  bool biff5() const { return biff5_; }
  std::vector<uint32_t> numbers(const std::string& sheet) const;

 private:
  struct Stored {
    uint32_t key;  // row << 8 | column
    uint16_t xf;
    bool text;
    double value;
  };
  std::map<uint16_t, std::string> codes_;   // custom formats by number
  std::vector<uint16_t> xf_formats_;        // format number of each XF
  std::map<std::string, std::vector<Stored>> sheets_;  // by name, sorted by key
  std::vector<std::string> names_;
  bool date1904_ = false, biff5_ = false;
  size_t cells_ = 0;
};

// The built-in Excel format codes, one list for both kinds of workbook ("General" for an
// id it does not hold). The short date (14, and 22 with a time) is the locale's, with a
// four-digit year, as Excel and LibreOffice show it: "m/d/yyyy" in English, "yyyy/m/d" in
// Taiwan (the locale that runs the program); ids 27-36 and 50-58 are the East Asian dates
// and times, in their Taiwan meaning (ROC years, 上午/下午), which Taiwanese Excel writes.
const char* builtin_excel_format(uint32_t id);

}  // namespace kvx::readers
