// Stopping a build (see stop_signals.h): the flag, the converter's process group and the
// signal handler that sets the one and kills the other.
#include "indexer/stop_signals.h"

#include <cstring>
#include <initializer_list>

namespace qm {
namespace {

// A stop request (SIGTERM, SIGINT, SIGHUP) ends the build between documents; a converter
// running at that moment is killed with its group so the stop is prompt.
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_converter_group = 0;

extern "C" void on_stop_signal(int) {
  g_stop = 1;
  const pid_t group = pid_t(g_converter_group);
  if (group > 0) kill(-group, SIGKILL);
}

}  // namespace

void install_signal_handlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop_signal;
  // Interrupted calls resume: no wait of the build counts on one to notice a stop (they
  // look at the flag in slices, and a stop kills the converter whose output is awaited).
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  // A reader that goes away must not kill us in the middle of a write: the write fails
  // and the build stops cleanly instead.
  signal(SIGPIPE, SIG_IGN);
}

bool stop_requested() { return g_stop != 0; }

const volatile sig_atomic_t& stop_flag() { return g_stop; }

void set_converter_group(pid_t group) { g_converter_group = group; }

}  // namespace qm
