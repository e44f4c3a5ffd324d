// Children and temporary copies of the readers (see child_tools.h).
#include "filters/framework/readers/child_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/fd_write.h"
#include "platform/process.h"

namespace kvx::readers {

ChildTools& child_tools() {
  // Kept: the programs and default limits of the process (a document's own time limit
  // comes in its ReaderContext); tests point them elsewhere.
  static ChildTools tools;
  return tools;
}

TempSource::TempSource(std::string_view bytes, std::string_view prefix) {
  // TMPDIR when it is set and takes the file, else /tmp. (Not std::filesystem: the
  // libraries that carry their own C++ runtime would start with its locale set-up.)
  const char* tmpdir = std::getenv("TMPDIR");
  std::string path = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
  int fd = ::mkstemp(path.data());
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

int child_timeout_ms(size_t source_bytes, int host_ms) {
  if (host_ms > 0) return host_ms;
  const ChildTools& t = child_tools();
  const int64_t floor = std::max(t.timeout_ms, 0);
  int64_t ms = floor + int64_t(std::max(t.timeout_ms_per_mb, 0)) * int64_t(source_bytes >> 10) / 1024;
  if (ms > t.timeout_ms_cap) ms = std::max<int64_t>(t.timeout_ms_cap, floor);
  return int(std::clamp<int64_t>(ms, 1, INT_MAX));
}

KVXSTATUS run_tool(const std::vector<std::string>& argv, int timeout_ms, std::string& output,
                   std::string* messages, std::string* why, bool* refused) {
  qm::ProcessOptions opt;
  opt.argv = argv;
  opt.timeout_ms = std::max(timeout_ms, 1);
  opt.memory_limit = child_tools().worker_memory;
  opt.max_output = size_t(64) << 20;
  opt.stderr_mode = messages ? qm::ProcessStderr::Merge : qm::ProcessStderr::Discard;
  qm::ProcessResult r = qm::process_run(opt);
  output = std::move(r.output);
  if (messages) *messages = output;
  const std::string tool = argv.empty() ? std::string() : argv[0].substr(argv[0].rfind('/') + 1);
  std::string reason;
  KVXSTATUS st = KVXERR_BADFORMAT;
  if (!r.started) {
    st = KVXERR_NOTOOL;
    reason = tool + " cannot be run: " + r.error;
  } else if (r.exited && r.exit_code == 127 && output.empty()) {
    st = KVXERR_NOTOOL;
    reason = tool + " is not installed";
  } else if (r.timed_out) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.1f", opt.timeout_ms / 1000.0);
    reason = tool + " ran past its time limit of " + limit + " s and was stopped";
  } else if (!r.exited) {
    reason = tool + " was ended by signal " + std::to_string(r.signal);
  } else if (r.exit_code != 0) {
    reason = tool + " failed (exit code " + std::to_string(r.exit_code) + ")";
  } else if (r.truncated) {
    reason = tool + " wrote more than 64 MB";
  } else {
    st = KVX_OK;
  }
  if (why) *why = reason;
  if (refused) *refused = r.started && r.exited && !r.timed_out && r.exit_code != 0 && r.exit_code != 127;
  return st;
}

KVXSTATUS convert_with_tool(std::vector<std::string> argv, std::string_view bytes, const ReaderContext& context,
                            std::string& output, ChunkBuilder& out, bool* refused) {
  TempSource src(bytes);
  if (!src.ok()) return KVXERR_OPENFAILED;
  argv.push_back(src.path());
  std::string why;
  KVXSTATUS st = run_tool(argv, child_timeout_ms(bytes.size(), context.child_timeout_ms), output, nullptr, &why, refused);
  if (st != KVX_OK) out.note_error(why);
  return st;
}

}  // namespace kvx::readers
