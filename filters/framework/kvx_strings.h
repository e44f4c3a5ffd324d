// The framework's English texts by number (UTGetString answers them; the sheet text of
// the index asks for weekday and month names here, whatever UTGetString's test mode).
#pragma once
#include <cstdint>
#include <string>

namespace kvx {

// The text of an id, "" when the framework has none.
std::string framework_text(uint32_t id);

}  // namespace kvx
