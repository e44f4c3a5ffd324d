// Buffered files of the index writer; see buffered_file.h.
#include "index/buffered_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/fd_write.h"

namespace qm::index_build {

void fail_io(const std::string& what, const std::string& path) {
  // errno is read here, so this must be called straight after the failing call.
  throw WriterFailure(what + " " + path + ": " + std::strerror(errno));
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

void FileHandle::open_fd(const std::string& path, int flags, const char* failure) {
  path_ = path;
  // O_CLOEXEC keeps the descriptor out of programs started by exec; the 0644 mode applies only
  // when a file is created.
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd_ < 0) fail_io(failure, path);
}

void OutFile::open(const std::string& path) {
  // A fresh file only: whatever stands under the name (a link above all) is not ours.
  open_fd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "cannot create");
  buf_.reset(new char[kBuffer]);
  used_ = 0;
  written_ = 0;
}

void OutFile::close(bool sync) {
  // Closing twice does nothing the second time.
  if (fd_ < 0) return;
  flush_buffer();
  // The buffer is flushed before fsync, so the sync covers the last bytes.
  if (sync && ::fsync(fd_) != 0) fail_io("cannot write", path_);
  int rc = ::close(fd_);
  // fd_ is cleared before a possible throw, so the destructor does not close the descriptor again.
  fd_ = -1;
  buf_.reset();
  if (rc != 0) fail_io("cannot write", path_);
}

void OutFile::write_raw(const char* p, size_t n) {
  size_t taken = 0;
  const bool ok = write_all(fd_, std::string_view(p, n), &taken);
  // written_ grows by what was taken even when the write fails, so size() reflects the bytes that
  // reached the file.
  written_ += uint64_t(taken);
  if (!ok) fail_io("cannot write", path_);
}

void InFile::open(const std::string& path) {
  open_fd(path, O_RDONLY, "cannot open");
  buf_.reset(new unsigned char[kBuffer]);
}

void InFile::refill() {
  pos_ = end_ = 0;
  for (;;) {
    ssize_t r = ::read(fd_, buf_.get(), kBuffer);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail_io("cannot read", path_);
    // A read of 0 at end of file leaves pos_ == end_, which at_end and get take as the end of the
    // data.
    end_ = size_t(r);
    return;
  }
}

}  // namespace qm::index_build
