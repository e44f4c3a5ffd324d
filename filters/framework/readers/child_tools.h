// Outside programs that readers run as children (antiword for Word, catppt for
// PowerPoint) and the libraries that read only from a path (libfreexl): which programs,
// the process-wide limits they run under, and their outcome as the readers' statuses.
// How a helper is started, limited and ended, and the private copy of the source it
// reads, are the conversion service's rule (convert/helper_tools.h).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/helper_tools.h"
#include "filters/common/kvx_abi.h"
#include "filters/framework/readers/reader.h"

namespace kvx::readers {

// Programs, the time limit and the memory of the children (qm::convert::ToolLimits),
// process-wide; tests point them elsewhere.
struct ChildTools : qm::convert::ToolLimits {
  std::string antiword = "antiword";
  std::string catdoc = "catdoc";
  std::string catppt = "catppt";
};
ChildTools& child_tools();

// The time limit of a child that reads a source of that many bytes, in milliseconds
// (1 to INT_MAX: a child always has one), by the limits of child_tools().
// host_ms, when above 0, is the host's own limit (KVXOPT_CHILDTIMEOUT) and stands as given.
int child_timeout_ms(size_t source_bytes, int host_ms = 0);

// The source's bytes in a private temporary file (convert/helper_tools.h).
using qm::convert::TempSource;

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
