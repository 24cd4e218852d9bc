// The saves' system calls on Windows: names are whole paths, since there
// are no directory descriptors, and nothing is made without a name.
// Windows Vista and later: the final path of an open file.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/output_file_system.h"
#include "platform/paths.h"
#include "platform/windows_errors.h"

namespace quendral {

bool IsRegular(const StatRecord& record) { return (record.st_mode & _S_IFMT) == _S_IFREG; }
std::uint64_t CurrentProcessId() { return static_cast<std::uint64_t>(_getpid()); }

bool IsLink(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens an existing file for writing, through a link as the system follows
// it; -1 with the reason in `error` when it cannot.
int OpenThrough(const char* path, int& error) {
  const int descriptor = _open(path, _O_WRONLY | _O_BINARY);
  if (descriptor < 0) error = errno;
  return descriptor;
}

bool StatOpen(int descriptor, StatRecord& record) { return _fstat64(descriptor, &record) == 0; }

// The path of the file that `descriptor` reached through a link.
bool ReachedPath(const char*, int descriptor, std::string& path, int& error) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  char reached[MAX_PATH + 8];
  const DWORD length =
      GetFinalPathNameByHandleA(handle, reached, sizeof reached, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= sizeof reached) {
    error = length == 0 ? ErrnoOf(GetLastError()) : ENAMETOOLONG;
    return false;
  }
  path.assign(reached, length);
  // "\\?\C:\dir\name" names C:\dir\name, which the narrow calls take.
  if (path.compare(0, 4, "\\\\?\\") == 0 && path.size() > 6 && path[5] == ':') path.erase(0, 4);
  return true;
}

// No directory is held open on Windows: names are whole paths.
int OpenDirectory(const std::string&, int&) { return -1; }
void CloseDirectory(int) {}
bool SameFile(int, const std::string&, const StatRecord&) { return true; }

// Opened with delete sharing so that the command's console handler can
// remove the file while this process still has it open.
int CreateNamed(int, const std::string& name, int& error) {
  const HANDLE handle =
      CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ErrnoOf(GetLastError());
    return -1;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    error = EMFILE;
    CloseHandle(handle);
    DeleteFileA(name.c_str());
  }
  return descriptor;
}

int CreateUnnamed(int) { return -1; }
bool Link(int, int, const std::string&, int& error) {
  error = ENOSYS;
  return false;
}
std::FILE* StreamOf(int descriptor) { return _fdopen(descriptor, "wb"); }
void CloseDescriptor(int descriptor) { _close(descriptor); }
// ReplaceFile gives the new file the old one's security and attributes.
void SetOwnerAndMode(int, unsigned, long long, long long) {}

// A replacement takes the old file's security descriptor, attributes and
// streams, so that a private file in a shared folder stays private.
bool Move(int, const std::string& from, const std::string& to, bool replacing, int& error) {
  if (replacing && ReplaceFileA(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                nullptr, nullptr))
    return true;
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (replacing ? MOVEFILE_WRITE_THROUGH : 0);
  if (MoveFileExA(from.c_str(), to.c_str(), flags)) return true;
  error = ErrnoOf(GetLastError());
  return false;
}

bool MoveNoReplace(int, const std::string& from, const std::string& to, int& error) {
  if (MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
  error = ErrnoOf(GetLastError());
  return false;
}

// Windows has no flush of a directory; the write-through move stands for it.
bool SyncDirectory(int, int&) { return true; }

// The data of the closed file `name` put on the device.
bool SyncNamed(int, const std::string& name, int& error) {
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool synced = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
  if (!synced) error = ErrnoOf(GetLastError());
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return synced;
}

// Files without a name are not made here.
int DuplicateDescriptor(int) { return -1; }
bool SyncDescriptor(int, int& error) {
  error = ENOSYS;
  return false;
}

void Remove(int, const std::string& name) { DeleteFileA(name.c_str()); }

bool IsTaken(const char* path) {
  struct _stat64 record;
  return _stat64(path, &record) == 0 || IsLink(path);
}

unsigned NewFileMode() { return 0; }

}  // namespace quendral
