// libFuzzer target: number format codes and values straight through the one formatter.
// The input is a value (8 bytes, any double), a mode byte (the date system) and a format
// code (the rest); the code is compiled by the Excel format compiler, a one-cell sheet is
// written with the value, its negation and zero in that format, and its plain text made
// (model_text formats each cell as the page does); a text through the format's text
// section too. Built with clang by scripts/fuzz; testsupport/fuzz_replay.cpp runs the
// committed corpus in CTest under the library's index checks.
#include <cstring>
#include <string_view>
#include <vector>

#include "filters/framework/chunk_script.h"
#include "filters/framework/readers/sheet_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvx::readers;
  if (size < 9) return 0;
  double value = 0;
  std::memcpy(&value, data, 8);
  const uint8_t mode = data[8];
  std::string_view code(reinterpret_cast<const char*>(data + 9), size - 9);
  kvx::ChunkBuilder b;
  SheetWriter w(b);
  w.begin({'S'}, mode & 1 ? kDateBase1904 : mode & 2 ? kDateBaseOdf : kDateBase1900, mode & 4 ? kDateFlagLeapDay : 0);
  NumberFormat f = compile_excel_format(code);
  is_date_format(f);
  const uint32_t format = w.format(f);
  const double values[] = {value, -value, 0};
  for (uint32_t row = 0; row < 3; ++row) {
    SheetCell cell;
    cell.number = true;
    cell.value = values[row];
    cell.format = format;
    w.set(row, 0, cell);
  }
  SheetCell text;
  text.text = apply_text_section(f, {'a', 'b', 'c'});
  if (!text.text.empty()) w.set(3, 0, text);
  if (!w.end()) return 0;
  auto model = b.finish();
  if (model) kvx::model_text(*model);
  return 0;
}
