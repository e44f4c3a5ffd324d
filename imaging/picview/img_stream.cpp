// picview's stream layer: file streams (POSIX files, reads and writes of at most 32 KiB
// per call, single bytes through a 512-byte buffer) and memory streams over a global
// block (reads in pieces of at most 65,535 bytes, writes of at most 32,000, growth to
// the next whole 256 KiB). Built on img_stream.h and the drawing layer's global memory.
#include "imaging/picview/img_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/fd_write.h"

namespace {

// Upper bound on one read or write call in ImgFileRead and ImgFileWrite; larger requests loop, so
// a 100,000-byte read becomes 32,768 + 32,768 + 32,768 + 1,696.
constexpr uint32_t kFileChunk = 32768;
// Memory reads copy in pieces of at most this many bytes; the result equals one copy of the whole
// count.
constexpr uint32_t kMemReadChunk = 65535;
constexpr uint32_t kMemWriteChunk = 32000;
// Growth unit of 256 KiB (262,144 bytes); the new size is always the next multiple above the need,
// so a need of 300,000 gives 524,288, and a need of exactly 262,144 also gives 524,288.
constexpr uint32_t kMemGrowth = 0x40000;

}  // namespace

int32_t ImgFileOpen(const char* path, uint32_t mode, ImgFileStream** out) {
  // Cleared first so the caller sees null after every failure, and after a test open.
  if (out) *out = nullptr;
  if (!path) return IMG_STREAM_OPEN_FAILED;
  int flags;
  switch (mode) {
    case IMG_FILE_READ:
    case IMG_FILE_TEST: flags = O_RDONLY; break;
    case IMG_FILE_WRITE: flags = O_WRONLY | O_CREAT; break;
    case IMG_FILE_READ_WRITE: flags = O_RDWR | O_CREAT; break;
    case IMG_FILE_CREATE: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    default: return IMG_STREAM_OPEN_FAILED;
  }
  // O_CLOEXEC keeps the descriptor out of child processes; 0666 applies only when the file is
  // created, and is narrowed by the umask.
  int fd = ::open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return IMG_STREAM_OPEN_FAILED;
  // A test open only proves that the file opens for reading; it is closed again and no stream is
  // made.
  if (mode == IMG_FILE_TEST) {
    ::close(fd);
    return IMG_STREAM_OK;
  }
  auto* s = new (std::nothrow) ImgFileStream;
  if (!s) {
    ::close(fd);
    return IMG_STREAM_NO_MEMORY;
  }
  s->fd = fd;
  // With no out pointer the stream is closed at once, so the call reduces to a check that the file
  // opens.
  if (out) *out = s;
  else ImgFileClose(s);
  return IMG_STREAM_OK;
}

// Bytes that ImgFileGetByte buffered but has not handed out come first, then the file is read
// directly: with 512 buffered and 500 taken, a 100-byte read takes 12 from the buffer and 88 from
// the file.
uint32_t ImgFileRead(ImgFileStream* s, void* data, uint32_t bytes) {
  auto* p = static_cast<uint8_t*>(data);
  uint32_t done = std::min(bytes, s->buffered - s->taken);
  std::memcpy(p, s->buffer + s->taken, done);
  s->taken += done;
  while (done < bytes) {
    uint32_t want = std::min(bytes - done, kFileChunk);
    ssize_t n = ::read(s->fd, p + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) done += uint32_t(n);
    // A read shorter than asked for, end of file included, marks the stream and ends the loop; the
    // count read so far is still returned.
    if (n < ssize_t(want)) {
      s->error = kImgStreamIoError;
      break;
    }
  }
  return done;
}

uint32_t ImgFileWrite(ImgFileStream* s, const void* data, uint32_t bytes) {
  // The descriptor stands past the bytes read ahead, so it is first moved back to where the reader
  // stands, which also empties the buffer.
  if (s->taken < s->buffered) ImgFileSeek(s, 0, SEEK_CUR);  // write where the reader stands
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < bytes) {
    const uint32_t want = std::min(bytes - done, kFileChunk);
    size_t n = 0;
    const bool whole = qm::write_all(s->fd, std::string_view(reinterpret_cast<const char*>(p + done), want), &n);
    // Counts the bytes write_all reports, even when it failed part way.
    done += uint32_t(n);
    if (!whole) {
      s->error = kImgStreamIoError;
      break;
    }
  }
  return done;
}

int32_t ImgFileGetByte(ImgFileStream* s) {
  if (s->taken == s->buffered) {
    ssize_t n;
    do n = ::read(s->fd, s->buffer, sizeof s->buffer);
    while (n < 0 && errno == EINTR);
    // After end of file or a failure the buffer is left empty, so the next call tries the file
    // again.
    s->buffered = n > 0 ? uint32_t(n) : 0;
    s->taken = 0;
    if (n <= 0) {
      s->error = kImgStreamIoError;
      return -1;
    }
  }
  return s->buffer[s->taken++];
}

int64_t ImgFileSeek(ImgFileStream* s, int64_t offset, int whence) {
  // Bytes read ahead into the buffer but not handed out lie behind the reader.
  if (whence == SEEK_CUR) offset -= int64_t(s->buffered - s->taken);
  // The buffer is emptied for every seek, even one that fails.
  s->buffered = s->taken = 0;
  off_t r = ::lseek(s->fd, off_t(offset), whence);
  return r < 0 ? -1 : int64_t(r);
}

const char* ImgFileErrorText(const ImgFileStream*) { return "Error reading/writing to file."; }

void ImgFileClose(ImgFileStream* s) {
  if (!s) return;
  if (s->fd >= 0) ::close(s->fd);
  delete s;
}

int32_t ImgMemOpen(ImgMemStream* desc, uint32_t mode, ImgMemStream** out) {
  if (out) *out = nullptr;
  if (!desc) return IMG_STREAM_OPEN_FAILED;
  // A test open looks only at the descriptor's exists flag and makes no stream.
  if (mode == IMG_FILE_TEST) return (desc->flags & IMG_MEM_EXISTS) ? IMG_STREAM_OK : IMG_STREAM_OPEN_FAILED;
  ImgMemStream* s = desc;
  // Without the use-descriptor flag the stream is a heap copy of the descriptor, and ImgMemClose
  // later writes the block's state back; with it, the stream is the descriptor itself.
  if (!(desc->flags & IMG_MEM_USE_DESCRIPTOR)) {
    s = new (std::nothrow) ImgMemStream(*desc);
    if (!s) return IMG_STREAM_NO_MEMORY;
  }
  s->current = s->base;
  if (out) *out = s;
  return IMG_STREAM_OK;
}

uint32_t ImgMemRead(ImgMemStream* s, void* data, uint32_t bytes) {
  auto* p = static_cast<uint8_t*>(data);
  uint32_t pos = uint32_t(s->current - s->base);
  // Reads stop at the used length; a position at or past it reads nothing.
  uint32_t left = s->used > pos ? s->used - pos : 0;
  uint32_t total = std::min(bytes, left), done = 0;
  while (done < total) {
    uint32_t piece = std::min(total - done, kMemReadChunk);
    std::memcpy(p + done, s->current, piece);
    s->current += piece;
    done += piece;
  }
  return done;
}

int64_t ImgMemSeek(ImgMemStream* s, int64_t offset, int whence) {
  // SEEK_END counts from the used length, not the allocation: with 100 bytes used, seek(-10,
  // SEEK_END) gives 90.
  int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->current - s->base) : int64_t(s->used);
  int64_t pos = from + offset;
  // Only a stream with no flags is held inside its allocation; other streams may stand past it,
  // and the next write grows the block.
  if (s->flags == 0 && pos > int64_t(s->allocated) - 1) pos = int64_t(s->allocated) - 1;
  if (pos < 0) pos = 0;
  s->current = s->base + pos;
  return pos;
}

uint32_t ImgMemWrite(ImgMemStream* s, const void* data, uint32_t bytes) {
  uint64_t pos = uint64_t(s->current - s->base);
  uint64_t need = pos + bytes;
  if (need > s->allocated) {
    uint64_t grown = (need / kMemGrowth + 1) * kMemGrowth;
    // Growth needs a global block to reallocate and a size that fits in 31 bits; otherwise h stays
    // null.
    HGLOBAL h = grown <= 0x7FFFFFFF && s->global ? GlobalReAlloc(s->global, size_t(grown), GMEM_MOVEABLE) : nullptr;
    auto* base = h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr;
    if (!base) {  // a failed growth empties the stream
      s->used = 0;
      s->current = s->base;
      return 0;
    }
    // GlobalLock is called only to learn the block's new address; unlocking once leaves the stream
    // its one lock.
    if (s->global) GlobalUnlock(h);  // keep one lock: the stream's
    s->global = h;
    s->base = base;
    s->allocated = uint32_t(grown);
    s->current = base + pos;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < bytes) {
    uint32_t piece = std::min(bytes - done, kMemWriteChunk);
    std::memcpy(s->current, p + done, piece);
    s->current += piece;
    done += piece;
  }
  uint32_t now = uint32_t(s->current - s->base);
  // The used length is a high-water mark: writing over earlier bytes after a seek back never
  // shortens it.
  if (now > s->used) s->used = now;
  return done;
}

void ImgMemClose(ImgMemStream* s, ImgMemStream* desc) {
  if (!s) return;
  // A stream that is the descriptor itself needs nothing; a copy hands back the block's address,
  // sizes and handle, then is freed. The block is never freed here.
  if (s != desc) {
    if (desc) {  // the caller's descriptor learns where the block went
      desc->base = s->base;
      desc->allocated = s->allocated;
      desc->used = s->used;
      desc->global = s->global;
    }
    delete s;
  }
}
