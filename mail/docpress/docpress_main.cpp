// The docpress program: docpress InputFile OutputFile [-n]. Binds docpress's sequence
// (docpress.h) to the conversion framework libkvx.so; exit code 1 on success, 255 (-1)
// on a wrong argument count or a failure. Started by postbridge in the attachment folder.
// Without arguments and with DOCPRESS_SERVE=1 it serves postbridge's requests instead
// (convert/serve.h), each one the same sequence as a one-shot run without -n.
#include <sys/stat.h>

#include <string>

#include "convert/serve.h"
#include "mail/docpress/docpress.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
  // Huge pages pay off for a large document's heap, and for a converter that serves many
  // documents; a small document alone would pay the zeroing of a whole 2 MB page at
  // start, more than the faults of all the heap it uses.
  const bool serving = argc == 1 && qm::convert::serving_requested();
  struct stat input {};
  if (serving || (argc > 1 && ::stat(argv[1], &input) == 0 && input.st_size >= (off_t(64) << 10)))
    qm::use_huge_page_heap();
  const qm::docpress::Framework framework = {DAInit,          DADeInit,      DAOpenDocument, DACloseDocument,
                                             DASetOption,     EXOpenExport,  EXRunExport,    EXCloseExport};
  if (serving) {
    const std::string program = argv[0];
    return qm::convert::serve_standard_streams(
        [&](const std::string& input, const std::string& output, std::string& log) {
          const char* const args[] = {program.c_str(), input.c_str(), output.c_str()};
          return qm::docpress::run(framework, 3, args, stdout, &log);
        });
  }
  return qm::docpress::run(framework, argc, argv, stdout) == 1 ? 1 : -1;
}
