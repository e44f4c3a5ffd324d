// The plain-text fatal exit (see fatal.h).
#include "common/fatal.h"

#include <cstdio>
#include <string>

#include "common/progress.h"
#include "platform/fatal.h"

namespace qm {

void fatal_text(HtmlResponse& response, std::string_view message) {
  std::string msg(message);
  // A browser needs the header before the text; a response has one.
  html_content_type(response);
  const std::string text = fatal_framed(msg);
  std::FILE* out = prog_output();
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  if (fatal_profile() == FatalProfile::Cgi) fatal_set_writer([](const std::string&) {});  // written above
  fatal(msg);
}

}  // namespace qm
