#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/file_system.h"

namespace quendral {

std::FILE* OpenMemoryStream(const void* data, std::size_t size) {
  // Some C libraries refuse a zero-sized memory stream; an empty input is
  // still a valid case, so give it an empty anonymous file instead.
  if (size == 0) return std::tmpfile();
  return fmemopen(const_cast<void*>(data), size, "rb");
}

bool WaitUntilReadable(std::FILE* stream) {
  const int descriptor = fileno(stream);
  if (descriptor < 0) return false;
  pollfd wait{descriptor, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&wait, 1, -1);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool SyncStream(std::FILE* stream) { return fsync(fileno(stream)) == 0; }

int DescriptorOf(std::FILE* stream) { return fileno(stream); }

std::int64_t RegularBytesLeft(std::FILE* stream) {
  struct stat record;
  if (fstat(fileno(stream), &record) != 0 || !S_ISREG(record.st_mode)) return -1;
  const std::int64_t at = ftello(stream);
  if (at < 0) return -1;
  return std::max<std::int64_t>(std::int64_t{record.st_size} - at, 0);
}

std::int64_t StreamPosition(std::FILE* stream) { return ftello(stream); }

bool SeekStream(std::FILE* stream, std::int64_t offset) {
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t SeekableStreamSize(std::FILE* stream) {
  const std::int64_t left = RegularBytesLeft(stream);
  const std::int64_t at = ftello(stream);
  if (left >= 0) return at < 0 ? -1 : at + left;
  // A memory stream has no descriptor but seeks; a pipe has one and does not.
  if (fileno(stream) >= 0 || at < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
  const std::int64_t size = ftello(stream);
  return fseeko(stream, static_cast<off_t>(at), SEEK_SET) == 0 ? size : -1;
}

// In the user's temporary directory, as tools are expected to: made under a
// new name, which is removed at once, so that only the open file remains.
std::FILE* OpenPrivateTemporary() {
  const char* directory = std::getenv("TMPDIR");
  std::string path = directory != nullptr && *directory != '\0' ? directory : "/tmp";
  path += "/quendral-XXXXXX";
  const int descriptor = mkstemp(&path[0]);
  if (descriptor < 0) return nullptr;
  unlink(path.c_str());
  std::FILE* stream = fdopen(descriptor, "w+b");
  if (stream == nullptr) close(descriptor);
  return stream;
}

}  // namespace quendral
