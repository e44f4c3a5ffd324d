// The serving loop of a kept converter (see serve.h): the hello, requests read in pieces
// and taken field by field (serve_format.h), one conversion per request, its answer
// written whole before the next request is read.
#include "convert/serve.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "convert/serve_format.h"
#include "platform/fd_write.h"

namespace qm::convert {

namespace fmt = serve_format;

bool serving_requested() {
  const char* value = std::getenv(fmt::kEnvironment);
  return value != nullptr && std::strcmp(value, fmt::kEnvironmentValue) == 0;
}

int serve(int request_fd, int answer_fd, const ConvertFn& convert) {
  std::string hello;
  fmt::append_field(hello, fmt::kHello);
  if (!write_all(answer_fd, hello)) return 1;
  std::string buffer;
  for (;;) {
    // A request is taken once both its fields have come.
    size_t pos = 0;
    std::string_view input, output;
    fmt::Field got = fmt::take_field(buffer, pos, input);
    if (got == fmt::Field::Taken) got = fmt::take_field(buffer, pos, output);
    if (got == fmt::Field::Malformed) return 1;
    if (got == fmt::Field::Incomplete) {
      char piece[4096];
      const ssize_t n = ::read(request_fd, piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return buffer.empty() && n == 0 ? 0 : 1;
      buffer.append(piece, size_t(n));
      continue;
    }
    const std::string in(input), out(output);
    buffer.erase(0, pos);
    std::string log;
    const int status = convert(in, out, log);
    std::string answer;
    fmt::append_field(answer, std::to_string(status));
    fmt::append_field(answer, log);
    if (!write_all(answer_fd, answer)) return 1;
  }
}

int serve_standard_streams(const ConvertFn& convert) {
  const int requests = fcntl(0, F_DUPFD_CLOEXEC, 3);
  const int answers = fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (requests < 0 || answers < 0 || null_in < 0 || dup2(null_in, 0) < 0 || dup2(2, 1) < 0) return 1;
  ::close(null_in);
  const int code = serve(requests, answers, convert);
  ::close(requests);
  ::close(answers);
  return code;
}

}  // namespace qm::convert
