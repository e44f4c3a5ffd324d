// Children and temporary copies of the readers (see child_tools.h), run by the
// conversion service's rule (convert/helper_tools.h).
#include "filters/framework/readers/child_tools.h"

#include <string>
#include <utility>

namespace kvx::readers {

ChildTools& child_tools() {
  // Kept: the programs and default limits of the process (a document's own time limit
  // comes in its ReaderContext); tests point them elsewhere.
  static ChildTools tools;
  return tools;
}

int child_timeout_ms(size_t source_bytes, int host_ms) {
  return qm::convert::tool_timeout_ms(child_tools(), source_bytes, host_ms);
}

KVXSTATUS run_tool(const std::vector<std::string>& argv, int timeout_ms, std::string& output,
                   std::string* messages, std::string* why, bool* refused) {
  const qm::convert::ToolRun run =
      qm::convert::run_tool(argv, timeout_ms, child_tools().worker_memory, output, messages != nullptr);
  if (messages) *messages = output;
  if (why) *why = run.why;
  if (refused) *refused = run.refused;
  switch (run.end) {
    case qm::convert::ToolEnd::Done:
      return KVX_OK;
    case qm::convert::ToolEnd::Missing:
      return KVXERR_NOTOOL;
    case qm::convert::ToolEnd::Failed:
      break;
  }
  return KVXERR_BADFORMAT;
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
