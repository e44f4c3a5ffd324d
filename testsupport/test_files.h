// Helpers shared by the tests of every component: a scratch directory removed with its
// contents, whole-file reading and writing, the output of a shell command, and the words
// of a text for comparing what extractors give. Test
// code only; nothing of the system links it.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

// A fresh directory under the temporary directory ($TMPDIR, else /tmp) named
// <prefix>XXXXXX, removed with its contents when the object goes. Throws
// std::runtime_error when it cannot be made.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "qm-test-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The resolved path (no symbolic links), ending with "/".
  const std::string& path() const { return path_; }
  // The same without the final "/".
  std::string dir() const { return path_.substr(0, path_.size() - 1); }
  std::string operator/(const std::string& name) const { return path_ + name; }
  // <path>name/, created with its parents.
  std::string sub(const std::string& name) const;

 private:
  std::string path_;
};

// The whole file as stored; "" when it cannot be read.
std::string read_file(const std::string& path);

// A PDF file of the given objects (numbered from 1; object 1 the catalog), with its
// cross-reference table and trailer.
std::string pdf_of_objects(const std::vector<std::string>& objects);

// The smallest compound file whose WordDocument stream's file-information block says the
// Word document is encrypted.
std::string encrypted_word_file();
// Creates or replaces the file with bytes; throws std::runtime_error when it cannot.
void write_file(const std::string& path, const std::string& bytes);

// Everything written to file so far: flushes it and reads it from the start.
std::string file_contents(std::FILE* file);

// Runs command with the shell (popen), appends its standard output to output, and gives
// its wait status (pclose); -1 when it cannot be started.
int command_output(const std::string& command, std::string& output);

// The words of a text in order: runs of ASCII letters and digits. Where kept (a
// converter's stand-in such as "[pic]") stands in the text, it is one word of its own.
std::vector<std::string> ascii_words(std::string_view text, std::string_view kept = {});

// The pages of this process in memory, in bytes.
size_t resident_bytes();

// Drops a file from the page cache and reads it back through a mapping marked for huge
// pages, so that a kernel that keeps files in large folios holds it in folios of 2 MiB,
// as it does a large file read through after a restart. True when one read of a plain
// mapping of the file then brings in 1 MiB or more (the kernel maps whole folios).
bool reread_in_large_folios(const std::string& path);

}  // namespace qm::test
