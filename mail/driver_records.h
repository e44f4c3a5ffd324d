// What the mail drivers (mail/postbridge/pbdrive.cpp, mail/mboxpull/mpdrive.cpp) share:
// their output records, "<tag> <length>\n<bytes>\n" (so any byte may stand in a value),
// which the mail tests read, and the look-up of a loaded library's functions that names
// the one missing. Builds on platform/dynlib.h.
#pragma once
#include <cstdio>
#include <string_view>

#include "platform/dynlib.h"

namespace qm::mail {

// Prints one record on standard output.
inline void driver_put(std::string_view tag, std::string_view value) {
  std::printf("%.*s %zu\n", int(tag.size()), tag.data(), value.size());
  std::fwrite(value.data(), 1, value.size(), stdout);
  std::fputc('\n', stdout);
}

// Points fn at the library's function name; false, with a line on standard error that
// names program, library and function, when the library lacks it.
template <typename Fn>
bool driver_bind(const char* program, const DynLib& lib, const char* name, Fn& fn) {
  if (lib.bind(name, fn)) return true;
  std::fprintf(stderr, "%s: %s has no %s\n", program, lib.path().c_str(), name);
  return false;
}

}  // namespace qm::mail
