// The plain-text fatal exit of a program that writes a response (the CGI programs' entries):
// the response's header, the message in the frame the program set (platform/fatal.h),
// then the end of the run through qm::fatal. Builds on common/html.h (the response
// header) and common/progress.h (the program's output).
#pragma once
#include <string_view>

#include "common/html.h"

namespace qm {

// Writes prefix, message, "\n" and suffix (fatal_set_frame) on the program's output and
// ends the run through qm::fatal: the CGI profile exits with code 255, the test profile
// throws qm::FatalError; both write the response's Content-Type header first when none
// was written yet. For a program's entry only (as qm::fatal).
[[noreturn]] void fatal_text(HtmlResponse& response, std::string_view message);

}  // namespace qm
