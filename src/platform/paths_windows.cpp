#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/paths.h"

namespace quendral {
namespace {

// stat() on Windows refuses a directory named with a separator at its end.
int StatPath(std::string path, struct _stat64* record) {
  while (path.size() > 1 && IsPathSeparator(path.back()) && path[path.size() - 2] != ':')
    path.pop_back();
  return _stat64(path.c_str(), record);
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string DirectoryPrefix(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  if (end == 0 && path.size() >= 2 && path[1] == ':') end = 2;  // "C:name"
  return path.substr(0, end);
}

bool Exists(const std::string& path) {
  struct _stat64 record {};
  return StatPath(path, &record) == 0 || IsSymbolicLink(path);
}

bool IsDirectory(const std::string& path) {
  struct _stat64 record {};
  return StatPath(path, &record) == 0 && (record.st_mode & _S_IFMT) == _S_IFDIR;
}

bool IsSymbolicLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

long long RegularFileSize(const std::string& path) {
  struct _stat64 record {};
  if (StatPath(path, &record) != 0 || (record.st_mode & _S_IFMT) != _S_IFREG) return 0;
  return static_cast<long long>(record.st_size);
}

// Links are opened through by the system itself here.
bool ResolvedPath(const std::string&, std::string&) { return false; }

int DirectoryRefusal(const std::string& directory) {
  struct _stat64 record {};
  if (StatPath(directory, &record) != 0) return errno;
  if ((record.st_mode & _S_IFMT) != _S_IFDIR) return ENOTDIR;
  errno = 0;
  if (_access(directory.c_str(), 2) != 0) return errno != 0 ? errno : EACCES;
  return 0;
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

// Without this the C runtime would turn every byte 10 into 13 10 on the way
// out, and stop reading at the first byte 26.
void SetBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

}  // namespace quendral
