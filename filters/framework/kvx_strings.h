// The framework's texts by number (UTGetString answers them; the sheet text of the index
// asks for its texts here, whatever UTGetString's test mode): English, apart from the
// weekday and month names and the locale's name, which are the running locale's.
#pragma once
#include <cstdint>
#include <string>

namespace kvx {

// The text of an id (8-bit: ASCII, or Big5 in the Taiwan locale), "" when the framework
// has none.
std::string framework_text(uint32_t id);
// 16-bit text as the framework's 8-bit texts hold it: Big5, a character Big5 lacks as "?".
std::string big5_text(const std::u16string& text);

}  // namespace kvx
