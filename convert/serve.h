// The server's side of the serving channel (serve_format.h): one converter process takes
// documents one after another, so the framework and its readers are loaded once for many
// documents. Each request is one conversion through a function the server gives: docpress
// (mail/docpress/docpress_main.cpp) runs its whole sequence (docpress.h) for it, DAInit
// to DADeInit, so the framework is reset between documents; the framework's kvxdump
// (filters/framework/kvxdump.cpp) dumps the document's text as the index builder reads
// it; the gateway's tests give stand-ins that crash or hang on purpose. The client that
// starts and restarts the servers is the pool (converter_pool.h).
#pragma once
#include <functional>
#include <string>

namespace qm::convert {

// Converts input into output; the status (the one-shot run's exit code: 1 or -1 for
// docpress), with the failure lines appended to log.
using ConvertFn = std::function<int(const std::string& input, const std::string& output, std::string& log)>;

// True when the environment asks for the serving mode (DOCPRESS_SERVE=1).
bool serving_requested();

// Writes the hello, then answers each request read from request_fd on answer_fd until the
// requests end: 0; 1 when a request is malformed or cut short, or an answer cannot be
// written.
int serve(int request_fd, int answer_fd, const ConvertFn& convert);

// The program's serving mode: standard input and output become the channel and are
// replaced by /dev/null and standard error, so nothing a library prints enters the
// channel; then serve().
int serve_standard_streams(const ConvertFn& convert);

}  // namespace qm::convert
