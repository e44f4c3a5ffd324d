// Whole writes to a descriptor (see fd_write.h).
#include "platform/fd_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace qm {

// Loops until every byte is taken, since one write(2) call may accept only part of the buffer.
bool write_all(int fd, std::string_view data, size_t* written) {
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure as well, so a descriptor that takes nothing cannot make the loop spin
    // forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += size_t(n);
  }
  if (written) *written = done;
  return ok;
}

}  // namespace qm
