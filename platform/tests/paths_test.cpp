// Edge conversion of separators, program directory and case-blind name lookup.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testsupport/test_files.h"

namespace fs = std::filesystem;

namespace {

TEST(BackslashToSlash, NeverTouchesBig5TrailBytes) {
  // 許 B3 5C, 功 A5 5C, 蓋 BB 5C: each ends in the byte of "\".
  struct Case {
    std::string in, out;
  } cases[] = {
      {"C:\\data\\docs\\", "C:/data/docs/"},
      {"\\\\host\\share\\x", "//host/share/x"},
      {"\xB3\x5C\\a", "\xB3\x5C/a"},
      {"d\\\xA5\x5C\xBB\x5C\\", "d/\xA5\x5C\xBB\x5C/"},
      {"\xA5\x5C\\\\", "\xA5\x5C//"},
      // a lead byte at the end, or before a byte that is no trail, is a single byte
      {"a\xA4\\b", "a\xA4\x5C" "b"},  // A4 5C is a pair: the "\" is its trail
      {"a\xA4", "a\xA4"},
      {"\x80\\x", "\x80/x"},
      {"already/fine", "already/fine"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qm::path_backslash_to_slash(c.in), c.out) << c.in;
}

TEST(ProgramDir, FromArgv0) {
  std::string cwd = qm::platform_current_dir();
  ASSERT_FALSE(cwd.empty());
  struct Case {
    std::string argv0, dir;
  } cases[] = {{"/opt/qm/dist/searcher", "/opt/qm/dist/"},
               {"searcher", cwd},
               // Started by "./" the search programs read the current directory's files,
               // as the old system did.
               {"./searcher", cwd},
               {"./qm/bin/searcher", cwd},
               {"../dist/searcher", "../dist/"},
               // A folder whose name begins with a dot is no current directory.
               {".hidden/searcher", ".hidden/"},
               {".qm/bin/searcher", ".qm/bin/"},
               {"/searcher", "/"}};
  for (const auto& c : cases) EXPECT_EQ(qm::program_dir_from_argv0(c.argv0), c.dir) << c.argv0;
  EXPECT_EQ(qm::path_join("/a/", "/b"), "/a/b");
  EXPECT_EQ(qm::path_join("/a", "b"), "/a/b");
}

// The desktop's own folder, however it was started: the running program here is this
// test, reached through a link "prog/quillmere" in a scratch folder (the installation's
// road: its folder holds links to the built programs).
TEST(ProgramDir, RunningProgramByPathByPathSearchOrByTheKernel) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  const std::string real_dir = fs::path(std::string(exe, size_t(n))).parent_path().string() + "/";

  qm::test::TempDir tmp("qm-progdir-");
  const std::string prog = tmp.sub("prog");
  const std::string other = tmp.sub("other");
  fs::create_symlink(std::string(exe, size_t(n)), prog + "quillmere");
  // Another program of the same name, earlier in PATH: not the one running.
  std::ofstream(other + "quillmere") << "#!/bin/sh\n";
  fs::permissions(other + "quillmere", fs::perms::owner_all);

  const std::string old_cwd = qm::platform_current_dir();
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  struct Case {
    std::string argv0, search_path, dir;
  } cases[] = {
      {"./prog/quillmere", "", prog},
      {"prog/quillmere", "", prog},
      {"./prog/../prog/quillmere", "", tmp.path() + "prog/../prog/"},
      {prog + "quillmere", "", prog},
      {prog + "./quillmere", "", prog},
      {"quillmere", "/nonexistent::" + other + ":" + prog + ":/usr/bin", prog},
      {"quillmere", "prog", prog},  // a relative PATH entry
      // A path is taken as the program was started by it (a program run in-process names
      // its installation so).
      {other + "quillmere", "", other},
      // Not found through PATH, or a path that names no program: the kernel's name of the
      // program file.
      {"quillmere", "/nonexistent:" + other, real_dir},
      {"/opt/qm/dist/quillmere", "", real_dir},
      {tmp.path() + "prog", "", real_dir},  // a folder
      {"", "", real_dir},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qm::running_program_dir(c.argv0, c.search_path), c.dir) << c.argv0 << " in " << c.search_path;
  ASSERT_EQ(chdir(old_cwd.c_str()), 0);
}

TEST(CaseBlindLookup, ExactFirstThenCaseBlindElseCanonical) {
  qm::test::TempDir tmp("qm-paths-");
  std::string dir = tmp.dir();
  std::ofstream(dir + "/VESPRIN.INI") << "x";
  std::ofstream(dir + "/Folder.dat") << "x";
  std::ofstream(dir + "/folder.dat") << "x";
  fs::create_directory(dir + "/lexdb");

  struct Case {
    std::string name, found;
  } cases[] = {{"vesprin.ini", "VESPRIN.INI"},
               {"Folder.dat", "Folder.dat"},  // the exact name wins
               {"FOLDER.DAT", "Folder.dat"},  // first in byte order
               {"LexDB", "lexdb"},
               {"Bookmark.dat", "Bookmark.dat"}};
  for (const auto& c : cases) EXPECT_EQ(qm::path_find_case_blind(dir, c.name), dir + "/" + c.found) << c.name;
  EXPECT_EQ(qm::path_find_case_blind(dir + "/absent", "x.ini"), dir + "/absent/x.ini");
}

}  // namespace
