// Whole writes to a descriptor (see fd_write.h).
#include "platform/fd_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace qm {

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace qm
