// Populating pages ahead of writing them (see page_populate.h).
#include "searcher/page_populate.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qm {

void pages_populate(void* at, size_t length) {
  // Without this check, an unaligned at with zero length would still round out to a whole page.
  if (length == 0) return;
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // Rounds out to whole pages: with 4096-byte pages, at 0x1010 and length 0x20 give 0x1000 to
  // 0x2000, which is one page.
  const uintptr_t from = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(at) + length + page - 1) & ~(page - 1);
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace qm
