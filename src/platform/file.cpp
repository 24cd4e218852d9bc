/*
 * Owns one C stream with a put-back buffer in front of it and a read error that sticks. Reads take
 * bytes put back first, then the stream through ReadStream, which retries interrupted or
 * would-block reads and keeps any other errno in error_. Position and BytesLeft correct the
 * stream's own figures by the put-back bytes not yet read, and SeekTo drops those bytes. A
 * process-wide count goes up for each stream taken and down for each close.
 */
#include "platform/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/file_system.h"

namespace quendral {
namespace {

std::atomic<int> g_openFiles{0};

}  // namespace

File::File(std::FILE* stream) : stream_(stream) {
  if (stream_ != nullptr) g_openFiles.fetch_add(1, std::memory_order_relaxed);
}

File::~File() { Close(); }

// The source is left closed, so just one destructor closes the stream and the open count stays as
// it is.
File::File(File&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      error_(std::exchange(other.error_, 0)),
      putBack_(std::move(other.putBack_)),
      putBackRead_(std::exchange(other.putBackRead_, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    stream_ = std::exchange(other.stream_, nullptr);
    error_ = std::exchange(other.error_, 0);
    putBack_ = std::move(other.putBack_);
    putBackRead_ = std::exchange(other.putBackRead_, 0);
  }
  return *this;
}

File File::Open(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return File();
  return File(std::fopen(path, mode));
}

File File::Temporary() { return File(OpenPrivateTemporary()); }

File File::Adopt(std::FILE* stream) { return File(stream); }

File File::FromMemory(const void* data, std::size_t size) { return File(OpenMemoryStream(data, size)); }

std::size_t File::Read(void* buffer, std::size_t itemSize, std::size_t count) {
  if (itemSize == 0 || count == 0) return 0;
  // Capping count keeps itemSize times count from overflowing.
  if (count > SIZE_MAX / itemSize) count = SIZE_MAX / itemSize;
  // Read as bytes, so that an item cut by a retried read is not lost.
  auto* bytes = static_cast<unsigned char*>(buffer);
  const std::size_t wanted = itemSize * count;
  // Bytes put back come first; an item may take its start from them and
  // its rest from the stream.
  const std::size_t given = std::min(wanted, putBack_.size() - putBackRead_);
  if (given > 0) std::memcpy(bytes, putBack_.data() + putBackRead_, given);
  putBackRead_ += given;
  // With 3 bytes put back, itemSize 4 and count 2, wanted is 8: 3 bytes come from put-back and 5
  // are asked of the stream. If the stream gives only 2, got is 5 and one item is reported, with
  // the extra byte left in the buffer uncounted.
  const std::size_t got = given + (given < wanted ? ReadStream(bytes + given, wanted - given) : 0);
  return got / itemSize;
}

namespace {

// Whether a failed read may be taken up again, after waiting for the input
// when it would have blocked.
bool MayRetry(std::FILE* stream, int error) {
  if (error == EINTR) return true;
  return (error == EAGAIN || error == EWOULDBLOCK) && WaitUntilReadable(stream);
}

}  // namespace

std::size_t File::ReadStream(unsigned char* buffer, std::size_t size) {
  // Once an error is kept, nothing more is read from the stream until Close clears it.
  if (stream_ == nullptr || error_ != 0) return 0;
  std::size_t got = 0;
  while (got < size) {
    errno = 0;
    got += std::fread(buffer + got, 1, size - got, stream_);
    if (got == size || std::feof(stream_) != 0) break;
    // A short read that set no errno is kept as EIO, so error_ is nonzero after any failure that
    // is not the end.
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stream_);
    if (!MayRetry(stream_, error)) {
      error_ = error;
      break;
    }
  }
  return got;
}

void File::PutBack(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  putBack_.assign(bytes, bytes + size);
  putBackRead_ = 0;
}

std::size_t File::Write(const void* buffer, std::size_t itemSize, std::size_t count) {
  if (stream_ == nullptr || itemSize == 0 || count == 0) return 0;
  return std::fwrite(buffer, itemSize, count, stream_);
}

bool File::AtEnd() const {
  return stream_ != nullptr && putBackRead_ == putBack_.size() && std::feof(stream_) != 0;
}

bool File::Skip(std::size_t count) {
  char scratch[4096];
  while (count > 0) {
    std::size_t piece = count < sizeof scratch ? count : sizeof scratch;
    if (Read(scratch, 1, piece) != piece) return false;
    count -= piece;
  }
  return true;
}

bool File::Flush() { return stream_ != nullptr && std::fflush(stream_) == 0; }

bool File::SyncToDevice() {
  if (stream_ != nullptr && SyncStream(stream_)) return true;
  if (stream_ == nullptr) errno = EBADF;
  return false;
}

int File::Descriptor() const { return stream_ == nullptr ? -1 : DescriptorOf(stream_); }

std::int64_t File::BytesLeft() const {
  if (stream_ == nullptr) return -1;
  const std::int64_t left = RegularBytesLeft(stream_);
  if (left < 0) return -1;
  // Unread put-back bytes are still to be read: 10 bytes left in the stream and 4 put back give
  // 14.
  return left + static_cast<std::int64_t>(putBack_.size() - putBackRead_);
}

std::int64_t File::SeekableSize() const {
  return stream_ == nullptr ? -1 : SeekableStreamSize(stream_);
}

std::int64_t File::Position() const {
  const std::int64_t at = stream_ == nullptr ? -1 : StreamPosition(stream_);
  // Unread put-back bytes come before the stream's place as the reader sees it: a stream at 100
  // with 4 of them unread reports 96.
  return at < 0 ? -1 : at - static_cast<std::int64_t>(putBack_.size() - putBackRead_);
}

bool File::SeekTo(std::int64_t offset) {
  if (stream_ == nullptr || offset < 0) return false;
  // Put-back bytes belong to the old place, so they are dropped.
  putBack_.clear();
  putBackRead_ = 0;
  return SeekStream(stream_, offset);
}

bool File::Close() {
  if (stream_ == nullptr) return false;
  // fclose writes out what is buffered and reports a failure to; a flush
  // of its own first would be undefined for a stream opened for reading.
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  error_ = 0;
  putBack_.clear();
  putBackRead_ = 0;
  g_openFiles.fetch_sub(1, std::memory_order_relaxed);
  return closed;
}

int File::OpenCount() { return g_openFiles.load(std::memory_order_relaxed); }

}  // namespace quendral
