// The docpress program: docpress InputFile OutputFile [-n]. Binds docpress's sequence
// (docpress.h) to the conversion framework libkvx.so; exit code 1 on success, 255 (-1)
// on a wrong argument count or a failure. Started by postbridge in the attachment folder.
#include <sys/stat.h>

#include "mail/docpress/docpress.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
  // Huge pages pay off for a large document's heap; a small document would pay the zeroing
  // of a whole 2 MB page at start, more than the faults of all the heap it uses.
  struct stat input {};
  if (argc > 1 && ::stat(argv[1], &input) == 0 && input.st_size >= (off_t(64) << 10)) qm::use_huge_page_heap();
  const qm::docpress::Framework framework = {DAInit,          DADeInit,      DAOpenDocument, DACloseDocument,
                                             DASetOption,     EXOpenExport,  EXRunExport,    EXCloseExport};
  return qm::docpress::run(framework, argc, argv, stdout) == 1 ? 1 : -1;
}
