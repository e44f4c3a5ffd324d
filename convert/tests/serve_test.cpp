// Tests of the kept converters' serving loop in-process, over pipes and a recording conversion: the
// hello first, each request taken whole however the reads cut it, one answer per request
// with its status and log, the end of the requests, and requests cut short.
#include "convert/serve.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/serve_format.h"

namespace {

namespace fmt = qm::convert::serve_format;

std::string fields(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) fmt::append_field(out, v);
  return out;
}

// Serves the request bytes (written whole, then the end) with a conversion that records
// its calls: the exit code, the calls and everything answered.
struct Served {
  int code = -1;
  std::vector<std::string> calls;
  std::string answered;
};
Served serve(const std::string& requests) {
  Served s;
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(write(in[1], requests.data(), requests.size()), ssize_t(requests.size()));  // under a pipe's 64 KiB
  close(in[1]);
  s.code = qm::convert::serve(in[0], out[1], [&](const std::string& input, const std::string& output, std::string& log) {
    s.calls.push_back(input + " -> " + output);
    if (input.find("bad") != std::string::npos) {
      log = input + ":Fail to open document..., error code:7\n";
      return -1;
    }
    return 1;
  });
  close(in[0]);
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) s.answered.append(buffer, size_t(n));
  close(out[0]);
  return s;
}

TEST(DocpressServe, RequestsAnsweredInTurn) {
  const std::string hello = fields({std::string(fmt::kHello)});
  // Longer than one read of the loop, so the fields arrive in pieces.
  const std::string long_path = "/in/" + std::string(5000, 'x') + ".doc";
  const struct {
    const char* what;
    std::string requests;
    std::vector<std::string> calls;
    std::string answers;
    int code;
  } cases[] = {
      {"no request", "", {}, "", 0},
      {"two requests", fields({"/in/a.doc", "/out/a.htm", "/in/b.pdf", "/out/b.htm"}),
       {"/in/a.doc -> /out/a.htm", "/in/b.pdf -> /out/b.htm"}, fields({"1", "", "1", ""}), 0},
      {"a failure with its log line", fields({"/in/bad.doc", "/out/1.htm", "/in/c.rtf", "/out/2.htm"}),
       {"/in/bad.doc -> /out/1.htm", "/in/c.rtf -> /out/2.htm"},
       fields({"-1", "/in/bad.doc:Fail to open document..., error code:7\n", "1", ""}), 0},
      {"fields across reads", fields({long_path, "/out/long.htm"}), {long_path + " -> /out/long.htm"},
       fields({"1", ""}), 0},
      {"a request without its output", fields({"/in/a.doc"}), {}, "", 1},
      {"a request cut inside a field", fields({"/in/a.doc", "/out/a.htm"}) + "/in/b", {"/in/a.doc -> /out/a.htm"},
       fields({"1", ""}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Served s = serve(c.requests);
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.calls, c.calls);
    EXPECT_EQ(s.answered, hello + c.answers);
  }
}

TEST(DocpressServe, FieldsTakenOnlyWhole) {
  size_t pos = 0;
  std::string_view field;
  EXPECT_EQ(fmt::take_field(std::string_view("abc", 3), pos, field), fmt::Field::Incomplete);
  EXPECT_EQ(pos, 0u);
  const std::string two = fields({"", "x"});
  EXPECT_EQ(fmt::take_field(two, pos, field), fmt::Field::Taken);
  EXPECT_EQ(field, "");
  EXPECT_EQ(fmt::take_field(two, pos, field), fmt::Field::Taken);
  EXPECT_EQ(field, "x");
  EXPECT_EQ(pos, two.size());
  const std::string endless(fmt::kMaxField + 1, 'x');
  pos = 0;
  EXPECT_EQ(fmt::take_field(endless, pos, field), fmt::Field::Malformed);
}

}  // namespace
