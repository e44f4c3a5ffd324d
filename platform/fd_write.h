// Writing a whole buffer to a file descriptor: write(2) may take part of it, or be
// interrupted by a signal before it takes any.
#pragma once
#include <string_view>

namespace qm {

// Writes all of data to fd, again after a partial write or an interrupted one. False when
// a write fails or takes nothing; how much was written is then unknown.
bool write_all(int fd, std::string_view data);

}  // namespace qm
