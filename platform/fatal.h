// The end of a failed run, for a program's entry only: library code never calls it, it
// returns its failure (a status and a message) to the entry. The CGI programs' entries
// (searcher_main, marker_main) choose the Cgi profile at start:
//  - Cgi:  the installed page writer (if any) writes the error page, then the process
//          exits with code 255 (the original -1);
//  - Test: a qm::FatalError is thrown, so tests that run an entry's steps in-process can
//          catch and inspect it (the default).
// A program whose failures are plain text also sets the frame written around that text
// (common/fatal.h writes it).
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

enum class FatalProfile { Cgi, Test };

struct FatalError : std::runtime_error {
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

using FatalWriter = std::function<void(const std::string& message)>;

void fatal_set_profile(FatalProfile profile);
FatalProfile fatal_profile();

// Cgi: writes the page before the exit. Empty: the message as plain text.
void fatal_set_writer(FatalWriter writer);

// The texts written before and after a plain-text fatal message, each cut at 1,023
// characters; empty until set.
void fatal_set_frame(std::string_view prefix, std::string_view suffix);
// prefix, message, "\n" and suffix.
std::string fatal_framed(std::string_view message);

// Ends the run as the profile says; never returns.
[[noreturn]] void fatal(const std::string& message);

// Restores the default state (Test profile, no writer, no frame); for tests.
void fatal_reset();

}  // namespace qm
