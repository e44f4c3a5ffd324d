// Helpers of the gateway's attachment tests: mailbox messages with base64 parts, the
// little-endian words of the side files, and a snapshot of every file below a folder.
// Test code only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testsupport/test_files.h"

namespace qm::test {

inline std::string b64(const std::string& data) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(data[i])) << 16;
    if (i + 1 < data.size()) v |= uint32_t(uint8_t(data[i + 1])) << 8;
    if (i + 2 < data.size()) v |= uint8_t(data[i + 2]);
    out += k[v >> 18 & 63];
    out += k[v >> 12 & 63];
    out += i + 1 < data.size() ? k[v >> 6 & 63] : '=';
    out += i + 2 < data.size() ? k[v & 63] : '=';
    if (i % 57 == 54) out += "\r\n";
  }
  return out + "\r\n";
}

struct Part {
  std::string name;
  std::string data;
};

// One mailbox message: a text body and base64 parts with file names.
inline std::string message(const std::string& subject, const std::string& body, const std::vector<Part>& parts) {
  std::string m = "From - Thu Dec 10 00:00:00 2026\r\nFrom: Ann <ann@example.com>\r\nSubject: " + subject +
                  "\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\nContent-Type: text/plain\r\n\r\n" +
                  body + "\r\n";
  for (const Part& p : parts)
    m += "--BB\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"" +
         p.name + "\"\r\n\r\n" + b64(p.data);
  return m + "--BB--\r\n";
}

inline uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// Every file below root (relative name -> content or link target); entries whose relative
// name starts with skip are left out.
inline std::map<std::string, std::string> snapshot(const std::string& root, const std::string& skip = "") {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (!skip.empty() && rel.rfind(skip, 0) == 0) {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) files[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) files[rel] = read_file(it->path());
    else files[rel] = "<dir>";
  }
  return files;
}

}  // namespace qm::test
