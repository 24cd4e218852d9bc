// The saves' system calls on POSIX systems: every step relative to the
// directory held open, and on Linux a file without a name until complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/output_file_system.h"
#include "platform/paths.h"

namespace quendral {

bool IsRegular(const StatRecord& record) { return S_ISREG(record.st_mode); }
std::uint64_t CurrentProcessId() { return static_cast<std::uint64_t>(getpid()); }

bool IsLink(const char* path) {
  struct stat record;
  return lstat(path, &record) == 0 && S_ISLNK(record.st_mode);
}

// The kernel follows a link at the path, with its protections against
// links that others planted (fs.protected_symlinks), and judges the right
// to write as it would for any program. Without O_NONBLOCK: a named pipe
// is written when a reader comes, as it would be by a shell.
int OpenThrough(const char* path, int& error) {
  const int descriptor = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) error = errno;
  return descriptor;
}

bool StatOpen(int descriptor, StatRecord& record) { return fstat(descriptor, &record) == 0; }

// The name of the file that the open through a link reached; checked
// against it once its directory is open.
bool ReachedPath(const char* path, int, std::string& reached, int& error) {
  if (ResolvedPath(path, reached)) return true;
  error = errno != 0 ? errno : ENOENT;
  return false;
}

// A directory the caller may search and write but not list is still held,
// where the system allows it, by a descriptor that names it (O_PATH).
int OpenDirectory(const std::string& prefix, int& error) {
  const char* path = prefix.empty() ? "." : prefix.c_str();
  int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
  if (descriptor < 0 && errno == EACCES) descriptor = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  if (descriptor < 0) error = errno;
  return descriptor;
}

void CloseDirectory(int descriptor) {
  if (descriptor >= 0) close(descriptor);
}

// Whether `name` in `directory` is still the file that was opened.
bool SameFile(int directory, const std::string& name, const StatRecord& opened) {
  struct stat record;
  return fstatat(directory, name.c_str(), &record, AT_SYMLINK_NOFOLLOW) == 0 &&
         record.st_dev == opened.st_dev && record.st_ino == opened.st_ino;
}

// Readable by its owner only while it is written; the final mode comes
// when it is complete.
int CreateNamed(int directory, const std::string& name, int& error) {
  const int descriptor = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) error = errno;
  return descriptor;
}

namespace {

#if defined(__linux__)
// The name through which an unnamed file can be linked by anyone.
void SelfPath(int descriptor, char (&path)[48]) {
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
}
#endif

}  // namespace

// A file in `directory` that has no name until it is linked; -1 where the
// system or the file system cannot make one, or where it could not be
// linked later for want of /proc (the data would then have no way out).
// No other user can open it while it has no name.
int CreateUnnamed(int directory) {
#if defined(__linux__) && defined(O_TMPFILE)
  const int descriptor = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  char self[48];
  SelfPath(descriptor, self);
  if (access(self, F_OK) == 0) return descriptor;
  close(descriptor);
  return -1;
#else
  (void)directory;
  return -1;
#endif
}

// Gives the unnamed file behind `descriptor` the name `name`; fails with
// EEXIST when something already has it.
bool Link(int descriptor, int directory, const std::string& name, int& error) {
#if defined(__linux__)
  char self[48];
  SelfPath(descriptor, self);
  if (linkat(AT_FDCWD, self, directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  error = errno;
  return false;
#else
  (void)descriptor;
  (void)directory;
  (void)name;
  error = ENOSYS;
  return false;
#endif
}

std::FILE* StreamOf(int descriptor) { return fdopen(descriptor, "wb"); }
void CloseDescriptor(int descriptor) { close(descriptor); }

// The owner first: changing it clears the set-user and set-group bits,
// which the mode then puts back where allowed. Only root may give a file
// away; anyone may keep the group if they belong to it. What is refused
// stays the caller's, as a newly written file would be.
void SetOwnerAndMode(int descriptor, unsigned mode, long long owner, long long group) {
  if (owner >= 0 && (static_cast<uid_t>(owner) != geteuid() || static_cast<gid_t>(group) != getegid())) {
    if (fchown(descriptor, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0)
      (void)fchown(descriptor, static_cast<uid_t>(-1), static_cast<gid_t>(group));
  }
  (void)fchmod(descriptor, static_cast<mode_t>(mode));
}

bool Move(int directory, const std::string& from, const std::string& to, bool, int& error) {
  if (renameat(directory, from.c_str(), directory, to.c_str()) == 0) return true;
  error = errno;
  return false;
}

// One step that fails with EEXIST whenever `to` exists, whenever it came:
// a move that refuses to replace, or where the file system lacks it, a
// second link (which never replaces) and the removal of the first name.
bool MoveNoReplace(int directory, const std::string& from, const std::string& to, int& error) {
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 28)
  if (renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    error = errno;
    return false;
  }
#elif defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, directory, from.c_str(), directory, to.c_str(), kNoReplace) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    error = errno;
    return false;
  }
#endif
  if (linkat(directory, from.c_str(), directory, to.c_str(), 0) != 0) {
    error = errno;
    return false;
  }
  unlinkat(directory, from.c_str(), 0);
  return true;
}

// Makes the move itself durable. A directory held without the right to
// read it, or a file system that cannot flush directories, is let pass.
bool SyncDirectory(int directory, int& error) {
  if (fsync(directory) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EBADF) return true;
  error = errno;
  return false;
}

void Remove(int directory, const std::string& name) {
  unlinkat(directory < 0 ? AT_FDCWD : directory, name.c_str(), 0);
}

bool SyncDescriptor(int descriptor, int& error) {
  if (fsync(descriptor) == 0) return true;
  error = errno;
  return false;
}

// The data of the closed file `name` put on the device.
bool SyncNamed(int directory, const std::string& name, int& error) {
  // Opened for reading, or for writing where its final mode denies reading.
  int descriptor = openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0 && errno == EACCES)
    descriptor = openat(directory, name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) {
    error = errno;
    return false;
  }
  const bool synced = SyncDescriptor(descriptor, error);
  close(descriptor);
  return synced;
}

int DuplicateDescriptor(int descriptor) { return fcntl(descriptor, F_DUPFD_CLOEXEC, 0); }

bool IsTaken(const char* path) {
  struct stat record;
  return lstat(path, &record) == 0;
}

// The permission bits a new file gets from the process's file creation
// mask. Read, not set and reset, where the system shows it: setting it
// would change it for files other threads create meanwhile.
unsigned NewFileMode() {
#if defined(__linux__)
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return 0666u & ~mask;
  }
#endif
  const mode_t mask = umask(022);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace quendral
