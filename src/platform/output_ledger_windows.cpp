/*
 * Reads identities from open handles: the volume serial number and the 64-bit file index, which
 * stay the same for every name of one file.
 */
#include <io.h>
#include <windows.h>

#include "platform/output_ledger.h"

namespace quendral {
namespace {

// Windows gives no file numbers through stat; the handle's information does.
bool IdentityOfHandle(HANDLE handle, OutputLedger::Identity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) return false;
  identity = {information.dwVolumeSerialNumber,
              (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  return true;
}

bool IdentityOfPath(const std::string& path, bool follow, OutputLedger::Identity& identity) {
  // Backup semantics lets a directory be opened too; without following, the reparse point itself
  // is opened, so a link gives its own identity.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // Access 0 asks only for attributes, and full sharing keeps the open from clashing with handles
  // others hold.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, flags, nullptr);
  const bool found = IdentityOfHandle(handle, identity);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return found;
}

}  // namespace

bool OutputLedger::IdentityOf(int descriptor, Identity& identity) {
  return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), identity);
}

bool OutputLedger::IdentityAt(int, const std::string& name, Identity& identity) {
  return IdentityOfPath(name, false, identity);
}

bool OutputLedger::IdentityFollowing(const std::string& path, Identity& identity) {
  return IdentityOfPath(path, true, identity);
}

}  // namespace quendral
