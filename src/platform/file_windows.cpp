#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_system.h"

namespace quendral {

std::FILE* OpenMemoryStream(const void*, std::size_t) { return nullptr; }

// Files and pipes here do not refuse to block.
bool WaitUntilReadable(std::FILE*) { return false; }

bool SyncStream(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle)) return true;
  errno = EIO;
  return false;
}

int DescriptorOf(std::FILE* stream) { return _fileno(stream); }

std::int64_t RegularBytesLeft(std::FILE* stream) {
  struct _stat64 record;
  if (_fstat64(_fileno(stream), &record) != 0 || (record.st_mode & _S_IFMT) != _S_IFREG) return -1;
  const std::int64_t at = _ftelli64(stream);
  if (at < 0) return -1;
  return std::max<std::int64_t>(std::int64_t{record.st_size} - at, 0);
}

}  // namespace quendral
