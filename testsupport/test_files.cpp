// Scratch directories, whole files and command output for the tests; see test_files.h.
#include "testsupport/test_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace qm::test {

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory " + pattern);
  // The path is resolved because the temporary directory may be reached through a symbolic link,
  // and it ends with "/" so that operator/ and sub only need to append a name.
  path_ = fs::canonical(pattern).string() + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

std::string TempDir::sub(const std::string& name) const {
  std::string dir = path_ + name + "/";
  fs::create_directories(dir);
  return dir;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // When the file cannot be opened, nothing is inserted and the result is "".
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing before the check makes a failure to flush the written bytes throw too.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string file_contents(std::FILE* file) {
  // Flushing first makes bytes still held in the stream's buffer readable, and rewind also clears
  // its end-of-file and error flags.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

int command_output(const std::string& command, std::string& output) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return ::pclose(pipe);
}

std::string pdf_of_objects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The byte offset of each "N 0 obj" line is recorded for the cross-reference table; the first
    // is 9, the length of "%PDF-1.4\n".
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // The count includes the free entry 0, so two objects give "0 3".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    // Each entry is 20 bytes; offset 9 gives "0000000009 00000 n \n".
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string encrypted_word_file() {
  std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  ole.resize(1536, '\0');
  ole[0x1E] = 9;  // 512-byte sectors
  ole[0x20] = 6;
  const std::string name = "WordDocument";
  // The name is stored as UTF-16: each character goes at an even offset, and the odd bytes stay
  // zero.
  for (size_t k = 0; k < name.size(); ++k) ole[512 + 2 * k] = name[k];
  // The name's length in bytes includes its terminator: (12 + 1) * 2 = 26.
  ole[512 + 0x40] = char((name.size() + 1) * 2);
  ole[512 + 0x42] = 2;
  ole[512 + 0x74] = 1;  // its first sector: 1, at byte 1024
  ole[1024] = char(0xEC);
  ole[1025] = char(0xA5);
  ole[1024 + 0x0B] = 0x01;  // flags 0x0100: fEncrypted
  return ole;
}

std::vector<std::string> ascii_words(std::string_view text, std::string_view kept) {
  const auto letter_or_digit = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    // The kept text is tested before letters, so with kept "[pic]", "a[pic]b" gives "a", "[pic]",
    // "b".
    if (!kept.empty() && text.substr(at).starts_with(kept)) {
      out.emplace_back(kept);
      at += kept.size();
    } else if (letter_or_digit(text[at])) {
      size_t end = at;
      while (end < text.size() && letter_or_digit(text[end])) ++end;
      out.emplace_back(text.substr(at, end - at));
      at = end;
    } else {
      ++at;
    }
  }
  return out;
}

size_t resident_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long total = 0, resident = 0;
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &total, &resident) != 2) resident = 0;
  std::fclose(f);
  // The second field of statm counts resident pages; the result is 0 when the file cannot be read
  // or parsed.
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

namespace {

// Reads one byte of a mapping, so that the page it lies on is brought in.
void touch(const void* mapping, size_t at) {
  // The volatile read keeps the compiler from dropping a load whose value is unused.
  const volatile unsigned char byte = static_cast<const volatile unsigned char*>(mapping)[at];
  (void)byte;
}

}  // namespace

bool reread_in_large_folios(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  // A failed lseek returns -1 and an empty file returns 0; both give size 0, which skips both
  // mappings.
  const size_t size = end > 0 ? size_t(end) : 0;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  bool whole = false;
  if (void* m = size ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED; m != MAP_FAILED) {
    ::madvise(m, size, MADV_HUGEPAGE);
    // Touching every 4096 bytes reads the whole file back in through the huge-page mapping.
    for (size_t at = 0; at < size; at += 4096) touch(m, at);
    ::munmap(m, size);
  }
  // A fresh mapping starts with no pages mapped, so the next touch is its first fault.
  if (void* m = size ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED; m != MAP_FAILED) {
    const size_t before = resident_bytes();
    // The offset is rounded down to a page boundary: for 3 MiB, 1572864.
    touch(m, size / 2 / 4096 * 4096);
    whole = resident_bytes() - before >= (size_t(1) << 20);
    ::munmap(m, size);
  }
  ::close(fd);
  return whole;
}

}  // namespace qm::test
