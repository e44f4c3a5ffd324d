// Writing a whole buffer to a file descriptor: write(2) may take part of it, or be
// interrupted by a signal before it takes any.
#pragma once
#include <cstddef>
#include <string_view>

namespace qm {

// Writes all of data to fd, again after a partial write or an interrupted one. False when
// a write fails or takes nothing. written, when given, receives how many bytes fd took
// (all of data when true; the first ones of data before the failing write otherwise).
bool write_all(int fd, std::string_view data, size_t* written = nullptr);

}  // namespace qm
