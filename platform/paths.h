// Path handling at the edges of the system: values read from outside (configuration
// values, request parameters) may carry "\" separators; they become "/" once, with a
// Big5-aware walk (0x5C is a valid Big5 trail byte and is never touched inside a
// double-byte character). Also the program directory (the search programs' from argv[0],
// the desktop's that of its own program file) and the case-blind lookup of fixed file
// names in folders copied from the old system.
#pragma once
#include <string>
#include <string_view>

namespace qm {

// Every "\" outside Big5 pairs becomes "/".
std::string path_backslash_to_slash(std::string_view path);
void path_backslash_to_slash_inplace(std::string& path);

// The current working directory with a trailing "/"; empty when it cannot be read.
std::string platform_current_dir();

// The program directory of the search programs from argv[0], with a trailing "/": the
// part up to the last "/"; the current directory for a bare name (found through PATH) or
// a path beginning "./", as the old system did; a path beginning ".." or naming a folder
// whose name begins with "." (".hidden/searcher") is kept as it stands. Empty when the
// current directory is needed and cannot be read.
std::string program_dir_from_argv0(std::string_view argv0);

// The directory of the running program file itself, absolute and with a trailing "/",
// however it was started, to be asked before the current directory changes: argv0 with
// a "/" ("./prog/quillmere", "prog/quillmere", "/opt/qm/quillmere") naming an executable
// file gives its folder; a bare name the first folder of search_path (PATH's "a:b" form;
// an empty entry is the current folder) that holds the running program under that name.
// A link keeps its own folder, where the installation's other files lie. Otherwise the
// folder of the program file the kernel names. Empty when none can be told.
std::string running_program_dir(std::string_view argv0, std::string_view search_path);

// directory joined with name, with exactly one "/" between them.
std::string path_join(std::string_view directory, std::string_view name);

// The path of the entry called name in directory: the exact name when it exists, else the
// first entry (in byte order) whose name equals it case-blind (ASCII letters only), else
// the exact name (the canonical spelling, for creating).
std::string path_find_case_blind(const std::string& directory, const std::string& name);

}  // namespace qm
