// Outside programs that readers run as children (antiword for Word, catppt for
// PowerPoint) and the libraries that read only from a path (libfreexl): the source's
// bytes in a private temporary file, the program run through platform/process.h with a
// time limit that grows with the source (its process group killed when it runs late) and
// a cap on its memory, and the statuses that follow.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "filters/common/kvx_abi.h"
#include "filters/framework/readers/reader.h"

namespace kvx::readers {

// Programs, the time limit and the memory of the children, process-wide; tests point them
// elsewhere. A child's time limit is timeout_ms plus timeout_ms_per_mb for each MiB of
// the source, at most timeout_ms_cap (or timeout_ms when that is more), so a small
// document that makes its converter loop is stopped in seconds while a large one gets the
// time its size needs (antiword's time grows faster than the size: 0.6 s for a 1 MiB
// LibreOffice .doc, 37 s for one of 10.5 MiB on a busy machine; the cap is reached at
// 29 MiB). worker_memory is what a child may map: the address space of a program that a
// reader runs (RLIMIT_AS from its start), and for a forked worker what it may take beyond
// what it has at its start (libfreexl holds a sheet's whole declared grid, a full BIFF8
// sheet about 400 MB); a converter that loops while it allocates fails there.
struct ChildTools {
  std::string antiword = "antiword";
  std::string catdoc = "catdoc";
  std::string catppt = "catppt";
  int timeout_ms = 10000;
  int timeout_ms_per_mb = 10000;
  int timeout_ms_cap = 300000;
  size_t worker_memory = size_t(1) << 30;
};
ChildTools& child_tools();

// The time limit of a child that reads a source of that many bytes, in milliseconds
// (1 to INT_MAX: a child always has one).
// host_ms, when above 0, is the host's own limit (KVXOPT_CHILDTIMEOUT) and stands as given.
int child_timeout_ms(size_t source_bytes, int host_ms = 0);

// The bytes in a new file of the temporary directory (mode 0600, named prefix-XXXXXX in
// TMPDIR, else /tmp), removed on destruction.
class TempSource {
 public:
  explicit TempSource(std::string_view bytes, std::string_view prefix = "kvx-source");
  ~TempSource();
  TempSource(const TempSource&) = delete;
  TempSource& operator=(const TempSource&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs argv (argv[0] a bare name looked up in PATH, or a path) within timeout_ms (what
// child_timeout_ms gives for the source) and the memory cap, and collects its standard output: KVX_OK
// when it exited with 0; KVXERR_NOTOOL when it could not be started; KVXERR_BADFORMAT
// when it ran late, was ended by a signal, failed (a converter that runs into the memory
// cap fails) or wrote more than 64 MB. *messages gets its standard error when asked for;
// *why, when given, says what went wrong in a line that names the program ("antiword ran
// past its time limit of 10.0 s and was stopped", "antiword failed (exit code 1)").
// *refused, when given, is set when the program ran and ended by itself with an exit
// code other than 0 (it declined the source, rather than being stopped or missing).
KVXSTATUS run_tool(const std::vector<std::string>& argv, int timeout_ms, std::string& output,
                   std::string* messages = nullptr, std::string* why = nullptr, bool* refused = nullptr);

// A converter run over a document: the bytes in a TempSource whose path ends argv, run
// through run_tool within the limit for their size (or the host's, from the context);
// its standard output in output. On a failure the reason is noted in out.
// *refused as run_tool gives it; the reason is noted all the same.
KVXSTATUS convert_with_tool(std::vector<std::string> argv, std::string_view bytes, const ReaderContext& context,
                            std::string& output, ChunkBuilder& out, bool* refused = nullptr);

}  // namespace kvx::readers
