// Process-wide fatal sink; see fatal.h.
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace qm {
namespace {

constexpr size_t kFrameMax = 1023;

// How the run ends, chosen by the program at start.
struct FatalSink {
  FatalProfile profile = FatalProfile::Test;
  FatalWriter writer;
  std::string prefix, suffix;  // around a plain-text message
};

FatalSink& sink() {
  // Kept: a program chooses its one way of ending at start.
  static FatalSink s;
  return s;
}

}  // namespace

void fatal_set_profile(FatalProfile profile) { sink().profile = profile; }
FatalProfile fatal_profile() { return sink().profile; }
void fatal_set_writer(FatalWriter writer) { sink().writer = std::move(writer); }

void fatal_set_frame(std::string_view prefix, std::string_view suffix) {
  sink().prefix = std::string(prefix.substr(0, kFrameMax));
  sink().suffix = std::string(suffix.substr(0, kFrameMax));
}

std::string fatal_framed(std::string_view message) {
  return sink().prefix + std::string(message) + "\n" + sink().suffix;
}

void fatal_reset() { sink() = FatalSink{}; }

void fatal(const std::string& message) {
  const FatalSink& s = sink();
  switch (s.profile) {
    case FatalProfile::Test:
      throw FatalError(message);
    case FatalProfile::Cgi:
      if (s.writer) {
        // A writer that fails must not keep the process alive.
        try {
          s.writer(message);
        } catch (...) {
        }
      } else {
        std::fputs(message.c_str(), stdout);
        std::fputc('\n', stdout);
      }
      std::fflush(stdout);
      std::exit(255);
  }
  throw FatalError(message);  // not reached: every profile ends above
}

}  // namespace qm
