// The indexer's command line (see builder.h for indexer_parse_command and indexer_usage):
// the numbers it takes and the answer to a command line that cannot be used. Called by
// run_build (builder.cpp); the number reader also by the sweep of stale temporaries
// (index_folder.cpp).
#pragma once
#include <string>
#include <string_view>

namespace qm {

class ProgressWriter;

// A decimal number of at most 9 digits and nothing else; false (value untouched) otherwise.
bool indexer_parse_long(std::string_view text, long& value);

// A command line that cannot be used: said as fatal, with the usage text for a person
// (into out_fd) or on a standard error of its own; the exit code.
int usage_failure(int argc, std::string error, ProgressWriter& progress, int out_fd, bool for_person);

}  // namespace qm
