/*
 * Reads identities from stat records, whose device and inode numbers together name one file on
 * POSIX systems.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/output_ledger.h"

namespace quendral {
namespace {

OutputLedger::Identity IdentityOfRecord(const struct stat& record) {
  // Both fields are widened to 64 bits to fill the shared pair type.
  return {static_cast<std::uint64_t>(record.st_dev), static_cast<std::uint64_t>(record.st_ino)};
}

}  // namespace

bool OutputLedger::IdentityOf(int descriptor, Identity& identity) {
  struct stat record;
  if (fstat(descriptor, &record) != 0) return false;
  identity = IdentityOfRecord(record);
  return true;
}

bool OutputLedger::IdentityAt(int directory, const std::string& name, Identity& identity) {
  struct stat record;
  // AT_SYMLINK_NOFOLLOW makes a link report its own identity, not its target's.
  if (fstatat(directory, name.c_str(), &record, AT_SYMLINK_NOFOLLOW) != 0) return false;
  identity = IdentityOfRecord(record);
  return true;
}

bool OutputLedger::IdentityFollowing(const std::string& path, Identity& identity) {
  struct stat record;
  if (stat(path.c_str(), &record) != 0) return false;
  identity = IdentityOfRecord(record);
  return true;
}

}  // namespace quendral
