#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_system.h"
#include "platform/windows_errors.h"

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

std::int64_t StreamPosition(std::FILE* stream) { return _ftelli64(stream); }

bool SeekStream(std::FILE* stream, std::int64_t offset) {
  return _fseeki64(stream, offset, SEEK_SET) == 0;
}

// Only regular files seek here: there are no memory streams, and a pipe's
// position is not to be trusted.
std::int64_t SeekableStreamSize(std::FILE* stream) {
  const std::int64_t left = RegularBytesLeft(stream);
  const std::int64_t at = _ftelli64(stream);
  return left < 0 || at < 0 ? -1 : at + left;
}

// The C runtime's tmpfile() writes to the root of the drive, which users
// may not write to: the file goes in the user's temporary directory, made
// under a new name with the flag that has the system delete it when its
// last handle closes, so that no moment leaves it behind.
std::FILE* OpenPrivateTemporary() {
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH) {
    errno = length == 0 ? ErrnoOf(GetLastError()) : ENAMETOOLONG;
    return nullptr;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (UINT attempt = 0; attempt < 64 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    // A nonzero number names the file without making it.
    const UINT unique = (GetTickCount() + attempt * 7919u) % 0xFFFFu + 1u;
    if (GetTempFileNameW(directory, L"qd", unique, name) == 0) break;
    handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "w+b");
  if (stream == nullptr) _close(descriptor);
  return stream;
}

}  // namespace quendral

