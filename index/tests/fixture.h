// Shared helpers of the index tests: file checks, the small hand-checked fixture, a
// child process with a time limit, and a walk that reads every record of an open set (scratch directories and whole files come
// from testsupport/test_files.h).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "index/index_reader.h"
#include "index/index_writer.h"
#include "testsupport/test_files.h"

namespace qm::test {

bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& dir);

// Two documents with Chinese, English, a repeated character and a 26-letter word:
//   0 "d0.txt"      20240105: [1] 中文            [0] "Hello 中中 world"
//   1 "sub/d1.txt"  19991231: [1] a..z (26 letters) [0] "hello 文中"
std::vector<IndexDocument> small_fixture();

// Writes documents into dir; fails the test on any writer failure.
IndexWriterStats build(const std::string& dir, const std::vector<IndexDocument>& docs,
                       IndexWriterOptions options = {});

// Runs body in a child process and gives its exit code; -1 when it has not ended within
// timeout_ms (it is killed) or ended by a signal. With unprivileged, the child first
// becomes the user and group nobody (65534) when it runs as root, so that file modes
// apply to it.
int run_in_child(const std::function<int()>& body, int timeout_ms, bool unprivileged = false);

// Reads every record of the open set through every accessor (cross, path, paragraphs,
// character hash with its postings or pairs, word hash with lists and signatures).
void walk_all(IndexFileSet& set);

}  // namespace qm::test
