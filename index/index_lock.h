// The replacement lock of a database directory: index.lock in the directory, locked with
// flock(2). A reader holds it shared while it opens and maps the files of the set (the
// mappings stay valid to its end, whatever replaces the files later); the writer holds it
// exclusively while it puts a new set in place (index_replace.h). The kernel drops a
// flock lock when its holder dies, so a killed writer leaves no lock behind, and both
// sides wait only a bounded time. Used by the readers (index_reader.cpp) and the
// replacement step of the writer.
//
// The build lock (IndexBuildLock) is index.build in the directory: the index builder
// holds it exclusively for the whole of a build, so that two builds of one database never
// run at once, and writes into it a line that names itself for the build that finds it
// taken. A killed build's lock is dropped by the kernel; its line stays and tells the
// next build that it took the lock over.
//
// Every file of the directory is opened without waiting on a FIFO or device put in its
// place (index_open_regular_file).
#pragma once
#include <sys/types.h>

#include <string>

namespace qm {

// Opens path (open(2) flags and mode) with O_NONBLOCK and O_CLOEXEC and checks with fstat
// that it is a regular file before anything else is done with it, so that a FIFO or a
// device in place of a file never blocks the caller. The descriptor, blocking again; -1
// with errno set on failure (EINVAL: not a regular file).
// The lock files and the replacement marker are opened with O_NOFOLLOW, so a link in
// their place fails (ELOOP) instead of leading the open, and a truncation, elsewhere.
int index_open_regular_file(const std::string& path, int flags, mode_t mode = 0644);

// The reason of a failed index_open_regular_file: a link in place of the file (ELOOP
// with O_NOFOLLOW), not a regular file (EINVAL), or the system's text.
std::string index_open_error_text(int error);

// How long a reader waits for a writer's renames (milliseconds) and a writer for the
// readers that are mapping the set; either holds the lock for milliseconds only.
inline constexpr int kIndexReaderWaitMs = 10000;
inline constexpr int kIndexWriterWaitMs = 60000;

class IndexLock {
 public:
  enum class Mode { Shared, Exclusive };
  enum class State {
    Released,    // not held (default, or after release())
    Held,
    NoLockFile,  // a reader found no lock file and cannot create one: no writer has
                 // replaced a set here, so there is nothing to wait for
    TimedOut,
    Failed,      // the lock file cannot be opened (error() tells)
  };

  IndexLock() = default;
  IndexLock(IndexLock&& other) noexcept;
  IndexLock& operator=(IndexLock&& other) noexcept;
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;
  ~IndexLock() { release(); }

  // Takes the lock of directory (ending with "/"), waiting up to wait_ms. A shared lock
  // opens the file read-only (creating it when the directory allows); an exclusive one
  // creates it.
  static IndexLock acquire(const std::string& directory, Mode mode, int wait_ms);

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  const std::string& error() const { return error_; }
  void release();

 private:
  int fd_ = -1;
  State state_ = State::Released;
  std::string error_;
};

// The build lock of a database directory (see above).
class IndexBuildLock {
 public:
  enum class State {
    Released,
    Held,
    Busy,    // another build holds it (holder() names it) and the wait ran out
    Failed,  // the lock file cannot be opened or locked (error() tells)
  };

  IndexBuildLock() = default;
  IndexBuildLock(IndexBuildLock&& other) noexcept;
  IndexBuildLock& operator=(IndexBuildLock&& other) noexcept;
  IndexBuildLock(const IndexBuildLock&) = delete;
  IndexBuildLock& operator=(const IndexBuildLock&) = delete;
  ~IndexBuildLock() { release(); }

  // Takes the lock of directory (ending with "/"), waiting up to wait_ms (0: not at all,
  // below 0: as long as it takes), and writes holder (one line) into it.
  static IndexBuildLock acquire(const std::string& directory, const std::string& holder,
                                int wait_ms);

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  const std::string& error() const { return error_; }
  // Busy: the line of the build that holds the lock ("" when it wrote none yet). Held:
  // the line a killed build left ("" when the last build ended normally).
  const std::string& holder() const { return holder_; }
  // Empties the line and drops the lock.
  void release();

 private:
  int fd_ = -1;
  State state_ = State::Released;
  std::string error_, holder_;
};

}  // namespace qm
