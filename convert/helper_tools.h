// The helper tools a converter starts (antiword, catdoc, catppt, a forked worker, a
// library that reads only from a path): the source's bytes in a private temporary file,
// the tool run through platform/process.h with a time limit that grows with the source
// (its process group killed when it runs late, the tool always reaped) and a cap on its
// memory, and the reason that names the tool when it fails. The framework's readers
// (filters/framework/readers/child_tools.h) choose the tools and their arguments and turn
// the outcome into their statuses; the converters themselves are started and ended by the
// pool (converter_pool.h).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::convert {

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

// The time limit and the memory of a converter's helpers. A helper's time limit is
// timeout_ms plus timeout_ms_per_mb for each MiB of the source, at most timeout_ms_cap (or
// timeout_ms when that is more), so a small document that makes its tool loop is stopped
// in seconds while a large one gets the time its size needs (antiword's time grows faster
// than the size: 0.6 s for a 1 MiB LibreOffice .doc, 37 s for one of 10.5 MiB on a busy
// machine; the cap is reached at 29 MiB). worker_memory is what a helper may map: the
// address space of a program a converter runs (RLIMIT_AS from its start), and for a forked
// worker what it may take beyond what it has at its start (libfreexl holds a sheet's whole
// declared grid, a full BIFF8 sheet about 400 MB); a tool that loops while it allocates
// fails there.
struct ToolLimits {
  int timeout_ms = 10000;
  int timeout_ms_per_mb = 10000;
  int timeout_ms_cap = 300000;
  size_t worker_memory = size_t(1) << 30;
};

// The time limit of a helper that reads a source of that many bytes, in milliseconds
// (1 to INT_MAX: a helper always has one). host_ms, when above 0, is the host's own limit
// and stands as given.
int tool_timeout_ms(const ToolLimits& limits, size_t source_bytes, int host_ms = 0);

// How a tool's run ended: it exited with 0; it could not be started (or is not
// installed); or it ran late, was ended by a signal, failed (a tool that runs into the
// memory cap fails) or wrote more than 64 MB.
enum class ToolEnd { Done, Missing, Failed };

struct ToolRun {
  ToolEnd end = ToolEnd::Failed;
  // What went wrong, in a line that names the program ("antiword ran past its time limit
  // of 10.0 s and was stopped", "antiword failed (exit code 1)"); empty when done.
  std::string why;
  // The program ran and ended by itself with an exit code other than 0 (it declined the
  // source, rather than being stopped or missing).
  bool refused = false;
};

// Runs argv (argv[0] a bare name looked up in PATH, or a path) within timeout_ms and
// memory_limit bytes of address space, and collects its standard output into output (with
// its standard error when merge_messages).
ToolRun run_tool(const std::vector<std::string>& argv, int timeout_ms, size_t memory_limit, std::string& output,
                 bool merge_messages);

}  // namespace qm::convert
