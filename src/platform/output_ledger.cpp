/*
 * Finds a save's record by the file's device and file number, so any name or link of that file
 * matches the entry.
 */
#include "platform/output_ledger.h"

namespace quendral {

std::string OutputLedger::WrittenAs(const std::string& path) const {
  Identity identity;
  if (!IdentityFollowing(path, identity)) return std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = files_.find(identity);
  return found == files_.end() ? std::string() : found->second;
}

bool OutputLedger::Holds(int directory, const std::string& name) const {
  Identity identity;
  // Takes no lock itself; the caller already holds `mutex_`.
  return IdentityAt(directory, name, identity) && files_.count(identity) != 0;
}

}  // namespace quendral
