/*
 * Answers path questions with stat, lstat, realpath and faccessat; only '/' separates.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"

namespace quendral {

bool IsPathSeparator(char c) { return c == '/'; }

std::string DirectoryPrefix(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

bool Exists(const std::string& path) {
  struct stat record {};
  return lstat(path.c_str(), &record) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat record {};
  return stat(path.c_str(), &record) == 0 && S_ISDIR(record.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
  struct stat record {};
  return lstat(path.c_str(), &record) == 0 && S_ISLNK(record.st_mode);
}

long long RegularFileSize(const std::string& path) {
  struct stat record {};
  // Directories, devices and missing paths all report 0.
  if (stat(path.c_str(), &record) != 0 || !S_ISREG(record.st_mode)) return 0;
  return static_cast<long long>(record.st_size);
}

bool ResolvedPath(const std::string& path, std::string& resolved) {
  // With a null buffer realpath allocates the result, which must be released with free.
  char* reached = realpath(path.c_str(), nullptr);
  if (reached == nullptr) return false;
  resolved = reached;
  std::free(reached);
  return true;
}

// Judged with the effective user's rights, as creating the file would be.
int DirectoryRefusal(const std::string& directory) {
  struct stat record {};
  // The errno left by stat explains a missing or unreachable directory.
  if (stat(directory.c_str(), &record) != 0) return errno;
  if (!S_ISDIR(record.st_mode)) return ENOTDIR;
  // errno is cleared so that a failure which sets none is still reported, as EACCES.
  errno = 0;
  // Creating an entry needs both write and search rights on the directory.
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return errno != 0 ? errno : EACCES;
  return 0;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }
// POSIX streams do no line-end translation, so there is nothing to switch.
void SetBinaryMode(std::FILE*) {}

}  // namespace quendral
