// What the shared libraries of the installed layout export (cmake/c_exports.map): their C
// functions and nothing else, so that no library offers its copy of the C++ runtime or of
// the standard library's template code to the others, and the dynamic loader binds no
// more than the interfaces. libpicview.so exports its display class besides, its C++
// interface. Reads every lib*.so of dist/ with nm.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/test_files.h"

namespace {

namespace fs = std::filesystem;

// A plain C name: no scope, no parameter list, and not one of the reserved names that the
// C++ runtime and the compiler use (__cxa_*, _Unwind_*, _ZTV...).
bool c_name(const std::string& name) {
  return !name.empty() && name[0] != '_' && name.find("::") == std::string::npos &&
         name.find_first_of("( <") == std::string::npos;
}

TEST(LibraryExports, EveryLibraryExportsItsCFunctionsOnly) {
  std::vector<fs::path> libraries;
  for (const auto& entry : fs::directory_iterator(QM_DIST_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("lib", 0) == 0 && entry.path().extension() == ".so") libraries.push_back(entry.path());
  }
  ASSERT_FALSE(libraries.empty());
  for (const fs::path& library : libraries) {
    SCOPED_TRACE(library.string());
    std::string out;
    ASSERT_EQ(qm::test::command_output("nm -D -C --defined-only '" + library.string() + "'", out), 0);
    const bool display_class = library.filename() == "libpicview.so";
    std::istringstream lines(out);
    size_t exported = 0;
    for (std::string line; std::getline(lines, line);) {
      // "<address> <type> <name>"; a demangled name may hold blanks.
      std::istringstream fields(line);
      std::string address, type, name;
      if (!(fields >> address >> type) || !std::getline(fields >> std::ws, name)) continue;
      ++exported;
      if (display_class && name.rfind("CRVImageDisplay::", 0) == 0) continue;
      EXPECT_TRUE(c_name(name)) << "exported: " << name;
    }
    EXPECT_GT(exported, 0u);
  }
}

}  // namespace
