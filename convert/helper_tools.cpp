// The helper tools a converter starts (see helper_tools.h): their time limit, the private
// copy of the source they read, and their run through platform/process.h.
#include "convert/helper_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/fd_write.h"
#include "platform/process.h"

namespace qm::convert {

// On any failure (no file made, a short write, a failed close) path_ stays empty, so ok() is
// false, and a file that was made is unlinked.
TempSource::TempSource(std::string_view bytes, std::string_view prefix) {
  // TMPDIR when it is set and takes the file, else /tmp. (Not std::filesystem: the
  // libraries that carry their own C++ runtime would start with its locale set-up.)
  const char* tmpdir = std::getenv("TMPDIR");
  std::string path = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
  int fd = ::mkstemp(path.data());
  // A TMPDIR that cannot take the file gets one retry in /tmp.
  if (fd < 0 && tmpdir && *tmpdir) {
    path = "/tmp/" + std::string(prefix) + "-XXXXXX";
    fd = ::mkstemp(path.data());
  }
  if (fd < 0) return;
  bool ok = qm::write_all(fd, bytes);
  if (::close(fd) != 0) ok = false;
  if (ok) path_ = path;
  else ::unlink(path.c_str());
}

TempSource::~TempSource() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

int tool_timeout_ms(const ToolLimits& t, size_t source_bytes, int host_ms) {
  if (host_ms > 0) return host_ms;
  const int64_t floor = std::max(t.timeout_ms, 0);
  // source_bytes >> 10 counts whole KiB, and dividing by 1024 scales the per-MiB rate. With the
  // defaults, a 10 MiB source gives 10000 + 10000 * 10240 / 1024 = 110000 ms.
  int64_t ms = floor + int64_t(std::max(t.timeout_ms_per_mb, 0)) * int64_t(source_bytes >> 10) / 1024;
  // Past the cap the limit is the cap, but never below the floor.
  if (ms > t.timeout_ms_cap) ms = std::max<int64_t>(t.timeout_ms_cap, floor);
  // The clamp keeps a helper from getting a zero or negative limit.
  return int(std::clamp<int64_t>(ms, 1, INT_MAX));
}

ToolRun run_tool(const std::vector<std::string>& argv, int timeout_ms, size_t memory_limit, std::string& output,
                 bool merge_messages) {
  qm::ProcessOptions opt;
  opt.argv = argv;
  opt.timeout_ms = std::max(timeout_ms, 1);
  opt.memory_limit = memory_limit;
  opt.max_output = size_t(64) << 20;
  opt.stderr_mode = merge_messages ? qm::ProcessStderr::Merge : qm::ProcessStderr::Discard;
  qm::ProcessResult r = qm::process_run(opt);
  output = std::move(r.output);
  // The tool's name is the text after the last slash; with no slash, rfind gives npos, npos + 1
  // wraps to 0, and the whole argv[0] is kept.
  const std::string tool = argv.empty() ? std::string() : argv[0].substr(argv[0].rfind('/') + 1);
  ToolRun run;
  if (!r.started) {
    run.end = ToolEnd::Missing;
    run.why = tool + " cannot be run: " + r.error;
  } else if (r.exited && r.exit_code == 127 && output.empty()) {
    run.end = ToolEnd::Missing;
    run.why = tool + " is not installed";
  } else if (r.timed_out) {
    char limit[32];
    // Prints the limit in seconds with one decimal, so 10000 ms gives "10.0".
    std::snprintf(limit, sizeof limit, "%.1f", opt.timeout_ms / 1000.0);
    run.why = tool + " ran past its time limit of " + limit + " s and was stopped";
  } else if (!r.exited) {
    run.why = tool + " was ended by signal " + std::to_string(r.signal);
  } else if (r.exit_code != 0) {
    run.why = tool + " failed (exit code " + std::to_string(r.exit_code) + ")";
  } else if (r.truncated) {
    run.why = tool + " wrote more than 64 MB";
  } else {
    run.end = ToolEnd::Done;
  }
  // Set for a nonzero exit other than 127 even when the run also counts as failed for other
  // reasons, so exit 1 is refused and a timeout or signal is not.
  run.refused = r.started && r.exited && !r.timed_out && r.exit_code != 0 && r.exit_code != 127;
  return run;
}

}  // namespace qm::convert
