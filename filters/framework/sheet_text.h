// The plain text of numeric sheet cells, for model_text (model_text.cpp): a number cell
// keeps its value as a data value (range 17) and its number format as a format group, so
// it has no text run; this gives the value the text a reader of the sheet sees, written by
// the same formatter as the page (filters/sheet_numbers: FormatSheetValue for a
// cell's format, FUFormatNumber35 for a display type), with the framework's texts and
// number formats of the locale that runs the program. Built on the chunk model and the format groups of the readers'
// sheet writer.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filters/framework/chunk_model.h"
#include "filters/sheet_numbers/format_codes.h"

namespace kvx {

// The shortest text ("%g" form) that reads back as the same double.
std::string shortest_number(double v);

// Follows the items of a model in order (every item, from index 0 up) and gives the text
// of each numeric cell's value in UTF-8: in its format (the format groups of the sheet,
// its sections chosen by their conditions), in its display type, or in General; dates in
// the section's date system.
class SheetValueText {
 public:
  explicit SheetValueText(const ChunkModel& m);
  // Item i {kind, a, b, c}; the text of a numeric cell's value goes to the end of out.
  void item(uint32_t i, uint32_t kind, uint32_t a, uint32_t b, uint32_t c, std::string& out);

 private:
  bool data_value(uint32_t unit, double& v) const;

  const ChunkModel& m_;
  pc::DateTimeContext context_;
  size_t section_ = 0;  // the section of the last item seen
  uint32_t date_base_ = 0, date_flags_ = 0;
  std::map<uint32_t, pc::FormatSections> formats_;  // by format number, of the sheet being read
  uint32_t format_depth_ = 0;                        // groups open since a format group opened
  uint32_t format_ = 0;                              // the format being read
  std::vector<pc::FormatItem>* format_section_ = nullptr;  // the section being read
  bool pending_ = false;                             // a number cell waits for its value
  uint32_t pending_format_ = 0;                      // its format number (0: General)
  uint32_t display_word_ = 0, display_flags_ = 0;    // or its display type
};

}  // namespace kvx
