// A stand-in of docpress for the gateway's converter tests: it serves over the real
// serving loop (convert/serve.h) when started as docpress serves, and
// converts one document when given two paths, but its conversion is a fake chosen by
// the document's first line:
//   "crash"          dies on the spot, as a crashing converter would (SIGKILL, so no
//                    sanitizer report or core file gets in the way)
//   "hang <file>"    starts a grandchild, writes "<own pid> <grandchild pid>" to <file>,
//                    and waits for ever
//   "fail"           writes nothing, status -1, and the failure line docpress would log
//   "fail slowly"    the same after 300 ms, so a later document's answer comes first
//   anything else    writes "<p>converted NAME</p>" (NAME: the input's file name)
// Every conversion appends the converter's process id to the file named by $STANDIN_LOG
// (when set), so a test can count the processes that did the work.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "convert/serve.h"

namespace {

int convert(const std::string& input, const std::string& output, std::string& log) {
  if (const char* note_path = std::getenv("STANDIN_LOG"))
    if (std::FILE* note = std::fopen(note_path, "a")) {
      std::fprintf(note, "%d\n", int(getpid()));
      std::fclose(note);
    }
  std::ifstream in(input, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string first = text.substr(0, text.find('\n'));
  if (first == "crash") kill(getpid(), SIGKILL);
  if (first.rfind("hang ", 0) == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      for (;;) pause();
    }
    std::ofstream(first.substr(5)) << getpid() << ' ' << grandchild << '\n';
    for (;;) pause();
  }
  if (first == "fail slowly") usleep(300000);
  if (first.rfind("fail", 0) == 0) {
    log += input + ":Fail to open document..., error code:7\n";
    return -1;
  }
  const std::string name = input.substr(input.rfind('/') + 1);
  std::ofstream(output, std::ios::binary) << "<p>converted " << name << "</p>";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    std::string log;
    const int status = convert(argv[1], argv[2], log);
    if (!log.empty())
      if (std::FILE* err = std::fopen("Export.err", "a")) {
        std::fputs(log.c_str(), err);
        std::fclose(err);
      }
    return status == 1 ? 1 : 255;
  }
  if (argc == 1 && qm::convert::serving_requested()) return qm::convert::serve_standard_streams(convert);
  std::fputs("usage: standin_converter [input output]\n", stdout);
  return 255;
}
