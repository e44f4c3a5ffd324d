// The replacement lock and the build lock of a database directory; see index_lock.h.
#include "index/index_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "index/index_format.h"

namespace qm {

int index_open_regular_file(const std::string& path, int flags, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) return -1;
  struct stat st {};
  const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

std::string index_open_error_text(int error) {
  if (error == ELOOP) return "a symbolic link stands in its place";
  if (error == EINVAL) return "not a regular file";
  return std::strerror(error);
}

namespace {

std::string open_error(const std::string& path) { return "cannot open " + path + ": " + index_open_error_text(errno); }

// Polls flock(2) until it is had or wait_ms (below 0: no end) has passed; the pause grows
// from 1 ms to 20 ms. 0, or the errno of the last try (EWOULDBLOCK: the wait ran out).
int poll_flock(int fd, int operation, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (wait_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

}  // namespace

IndexLock::IndexLock(IndexLock&& other) noexcept
    : fd_(other.fd_), state_(other.state_), error_(std::move(other.error_)) {
  other.fd_ = -1;
  other.state_ = State::Released;
}

IndexLock& IndexLock::operator=(IndexLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    state_ = other.state_;
    error_ = std::move(other.error_);
    other.fd_ = -1;
    other.state_ = State::Released;
  }
  return *this;
}

void IndexLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the flock lock
  fd_ = -1;
  if (state_ == State::Held) state_ = State::Released;
}

IndexLock IndexLock::acquire(const std::string& directory, Mode mode, int wait_ms) {
  IndexLock lock;
  const std::string path = directory + index_format::kLockFile;
  if (mode == Mode::Exclusive) {
    lock.fd_ = index_open_regular_file(path, O_RDWR | O_CREAT | O_NOFOLLOW);
  } else {
    lock.fd_ = index_open_regular_file(path, O_RDONLY | O_NOFOLLOW);
    if (lock.fd_ < 0 && errno == ENOENT) {
      lock.fd_ = index_open_regular_file(path, O_RDONLY | O_CREAT | O_NOFOLLOW);
      if (lock.fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        lock.state_ = State::NoLockFile;
        return lock;
      }
    }
  }
  if (lock.fd_ < 0) {
    lock.error_ = open_error(path);
    lock.state_ = State::Failed;
    return lock;
  }
  // Polled rather than blocking, so that the wait has an end: renames take milliseconds.
  const int rc = poll_flock(lock.fd_, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH, std::max(wait_ms, 0));
  if (rc == 0) {
    lock.state_ = State::Held;
    return lock;
  }
  if (rc != EWOULDBLOCK) {
    lock.error_ = "cannot lock " + path + ": " + std::strerror(rc);
    lock.state_ = State::Failed;
  } else {
    lock.error_ = mode == Mode::Exclusive ? "the database is in use by another program: " + path
                                          : "the database is being replaced by another program: " + path;
    lock.state_ = State::TimedOut;
  }
  ::close(lock.fd_);
  lock.fd_ = -1;
  return lock;
}

IndexBuildLock::IndexBuildLock(IndexBuildLock&& other) noexcept
    : fd_(other.fd_), state_(other.state_), error_(std::move(other.error_)),
      holder_(std::move(other.holder_)) {
  other.fd_ = -1;
  other.state_ = State::Released;
}

IndexBuildLock& IndexBuildLock::operator=(IndexBuildLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    state_ = other.state_;
    error_ = std::move(other.error_);
    holder_ = std::move(other.holder_);
    other.fd_ = -1;
    other.state_ = State::Released;
  }
  return *this;
}

void IndexBuildLock::release() {
  if (fd_ >= 0) {
    if (state_ == State::Held && ::ftruncate(fd_, 0) != 0) {
      // The line stays: the next build reads it as a build that did not end.
    }
    ::close(fd_);
  }
  fd_ = -1;
  if (state_ == State::Held) state_ = State::Released;
}

namespace {

// The first line of the open file (at most 1 KiB), without its end.
std::string first_line(int fd) {
  char buf[1024];
  ssize_t n;
  do {
    n = ::pread(fd, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  std::string line(buf, size_t(std::max<ssize_t>(n, 0)));
  const size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.resize(end);
  return line;
}

}  // namespace

IndexBuildLock IndexBuildLock::acquire(const std::string& directory, const std::string& holder,
                                       int wait_ms) {
  IndexBuildLock lock;
  const std::string path = directory + index_format::kBuildLockFile;
  // Never through a link: the lock is truncated and written, and a build may run as root.
  lock.fd_ = index_open_regular_file(path, O_RDWR | O_CREAT | O_NOFOLLOW);
  if (lock.fd_ < 0) {
    lock.error_ = open_error(path);
    lock.state_ = State::Failed;
    return lock;
  }
  const int rc = poll_flock(lock.fd_, LOCK_EX, wait_ms);
  lock.holder_ = first_line(lock.fd_);
  if (rc != 0) {
    lock.state_ = rc == EWOULDBLOCK ? State::Busy : State::Failed;
    lock.error_ = rc == EWOULDBLOCK ? "another build of the database is running: " + path
                                    : "cannot lock " + path + ": " + std::strerror(rc);
    ::close(lock.fd_);
    lock.fd_ = -1;
    return lock;
  }
  lock.state_ = State::Held;
  const std::string line = holder + "\n";
  if (::ftruncate(lock.fd_, 0) != 0 ||
      ::pwrite(lock.fd_, line.data(), line.size(), 0) != ssize_t(line.size())) {
    // The lock is held all the same; a second build only learns less about it.
  }
  return lock;
}

}  // namespace qm
