#include "platform/output_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/output_file_system.h"
#include "platform/paths.h"
#include "platform/temporary_names.h"

namespace quendral {
namespace {

constexpr int kNameAttempts = 100;


std::atomic<std::uint64_t> g_sequence{0};

// A short name: `prefix`, ".qd-" and six letters or digits, different for
// every call in the process and unlikely to repeat across processes. Names
// are created exclusively, so a repeat only costs another try.
std::string TemporaryName(const std::string& prefix) {
  std::uint64_t x = (g_sequence.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9E3779B97F4A7C15ull;
  x ^= CurrentProcessId() << 40;
  x ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = prefix + ".qd-";
  for (int k = 0; k < 6; ++k, x /= 62) name += kLetters[x % 62];
  return name;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      directory_(std::exchange(other.directory_, -1)),
      slot_(std::exchange(other.slot_, -1)),
      publish_(other.publish_),
      direct_(other.direct_),
      unnamed_(other.unnamed_),
      replacing_(other.replacing_),
      flushFailed_(other.flushFailed_),
      setMode_(other.setMode_),
      mode_(other.mode_),
      owner_(other.owner_),
      group_(other.group_),
      ledger_(other.ledger_),
      given_(std::move(other.given_)),
      made_(other.made_) {}

OutputFile::~OutputFile() {
  Discard();
  CloseDirectory(directory_);
}

OutputFile OutputFile::Begin(const char* path, int& error, Publish publish, OutputLedger* ledger) {
  OutputFile output;
  output.publish_ = publish;
  error = 0;
  if (path == nullptr || *path == '\0') {
    error = ENOENT;
    return output;
  }
  std::string target = path;
  StatRecord old{};
  std::string prefix;
  if (!output.LookAtTarget(path, target, old, error) || output.direct_ ||
      !output.OpenPlace(target, old, prefix, error))
    return output;
  const int descriptor = output.CreateNew(prefix, error);
  if (descriptor < 0) return output;
  if (!output.unnamed_ && !output.setMode_ && kSetsModes) {
    output.setMode_ = true;
    output.mode_ = NewFileMode();
  }
  if (ledger != nullptr && OutputLedger::IdentityOf(descriptor, output.made_)) {
    output.ledger_ = ledger;
    output.given_ = path;
  }
  std::FILE* stream = StreamOf(descriptor);
  if (stream == nullptr) {
    error = errno != 0 ? errno : EMFILE;
    CloseDescriptor(descriptor);
    output.Discard();
    return output;
  }
  output.file_ = File::Adopt(stream);
  error = 0;
  return output;
}

// What is at the path: nothing (a new name), a regular file to replace
// (its mode and owner kept, a link at the path followed to the file it
// reaches), or something else, written directly. False when the save
// cannot go on.
bool OutputFile::LookAtTarget(const char* path, std::string& target, StatRecord& old, int& error) {
  if (publish_ == Publish::kNoReplace) {
    if (!IsTaken(path)) return true;
    error = EEXIST;
    return false;
  }
  const int opened = OpenThrough(path, error);
  if (opened < 0) {
    // Nothing there is a new name; a link to nothing is refused, as a file
    // written in its place would lose the link.
    if (error != ENOENT || IsLink(path)) return false;
    error = 0;
    return true;
  }
  if (!StatOpen(opened, old)) {
    error = errno;
    CloseDescriptor(opened);
    return false;
  }
  if (!IsRegular(old)) {
    direct_ = true;
    file_ = File::Adopt(StreamOf(opened));
    if (file_.IsOpen()) return true;
    error = errno != 0 ? errno : EMFILE;
    CloseDescriptor(opened);
    return false;
  }
  const bool reached = !IsLink(path) || ReachedPath(path, opened, target, error);
  CloseDescriptor(opened);
  if (!reached) return false;
  replacing_ = true;
  setMode_ = true;
  mode_ = static_cast<unsigned>(old.st_mode) & 07777;
  owner_ = static_cast<long long>(old.st_uid);
  group_ = static_cast<long long>(old.st_gid);
  return true;
}

// Opens the target's directory, where the system holds directories, and
// checks that a file to replace is still the one looked at. `prefix` is
// what new names in the directory start with.
bool OutputFile::OpenPlace(std::string target, const StatRecord& old, std::string& prefix,
                           int& error) {
  prefix = DirectoryPrefix(target);
  if (prefix.size() == target.size()) {
    error = EISDIR;  // a name ending in a separator can only be a directory
    return false;
  }
  directory_ = OpenDirectory(prefix, error);
  if (kHoldsDirectories) {
    if (directory_ < 0) return false;
    target.erase(0, prefix.size());
    prefix.clear();
  }
  target_ = target;
  // What is replaced is the file the open reached, and nothing put there
  // since.
  if (replacing_ && !SameFile(directory_, target, old)) {
    error = EAGAIN;
    return false;
  }
  return true;
}

// The new file: without a name where the system allows, else under a
// short hidden name remembered for removal on an interrupt; -1 with
// `error` when neither can be made.
int OutputFile::CreateNew(const std::string& prefix, int& error) {
  int descriptor = CreateUnnamed(directory_);
  unnamed_ = descriptor >= 0;
  for (int attempt = 0; descriptor < 0 && attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(prefix);
    error = CreateRemembered(directory_, name, [&] {
      int reason = 0;
      descriptor = CreateNamed(directory_, name, reason);
      return reason;
    }, slot_);
    if (descriptor >= 0) {
      temporary_ = std::move(name);
    } else if (error != EEXIST) {
      return -1;
    }
  }
  return descriptor;
}

bool OutputFile::Commit(int& error) {
  error = 0;
  flushFailed_ = false;
  auto fail = [&](int reason) {
    error = reason != 0 ? reason : EIO;
    Discard();
    return false;
  };
  if (!file_.IsOpen()) return fail(EBADF);
  errno = 0;
  if (!file_.Flush()) return fail(errno);
  if (direct_) {
    errno = 0;
    return file_.Close() ? true : fail(errno);
  }
  if (replacing_) {
    errno = 0;
    if (!file_.SyncToDevice()) {
      flushFailed_ = true;
      return fail(errno);
    }
  }
  if (setMode_) SetOwnerAndMode(file_.Descriptor(), mode_, owner_, group_);
  // An unnamed file is held open by a second descriptor while the stream
  // closes (whose failure is reported before any name is given), so that
  // it can be linked afterwards.
  const int unnamed = unnamed_ ? DuplicateDescriptor(file_.Descriptor()) : -1;
  if (unnamed_ && unnamed < 0) return fail(errno);
  errno = 0;
  if (!file_.Close()) {
    const int reason = errno;
    if (unnamed >= 0) CloseDescriptor(unnamed);
    return fail(reason);
  }
  const bool placed = unnamed >= 0 ? NameUnnamed(unnamed, error) : PutInPlace(error);
  if (unnamed >= 0) CloseDescriptor(unnamed);
  if (!placed) return fail(error);
  temporary_.clear();
  ForgetTemporaryName(slot_);
  slot_ = -1;
  if (replacing_ && !SyncDirectory(directory_, error)) {
    flushFailed_ = true;
    return false;
  }
  return true;
}

// A move that turns out to replace a file (one that appeared at a new
// name meanwhile) is made durable as a planned replacement is: the data
// reaches the device before the move, and the directory is flushed after.
bool OutputFile::PutInPlace(int& error) {
  return Place([&] {
    if (publish_ == Publish::kNoReplace || !replacing_) {
      if (MoveNoReplace(directory_, temporary_, target_, error)) return true;
      if (publish_ == Publish::kNoReplace) return false;
      // Else a file system that can neither refuse to replace nor link
      // takes the plain move.
      if (error == EEXIST) {
        replacing_ = true;
        if (!SyncNamed(directory_, temporary_, error)) {
          flushFailed_ = true;
          return false;
        }
      }
    }
    return Move(directory_, temporary_, target_, replacing_, error);
  }, error);
}

// Takes `step`, which puts the file at the target; with a ledger, only
// where no file of the ledger stands, and the file is then kept in it.
// Check, step and record are one under the ledger's lock, so that of two
// saves that land on one file the second always sees the first.
template <typename Step>
bool OutputFile::Place(Step step, int& error) {
  if (ledger_ == nullptr) return step();
  std::lock_guard<std::mutex> lock(ledger_->mutex_);
  if (ledger_->Holds(directory_, target_)) {
    error = EEXIST;
    return false;
  }
  if (!step()) return false;
  try {
    ledger_->files_[made_] = given_;
  } catch (...) {
    // Only memory can run out here; the picture is in place all the same.
  }
  return true;
}

// A new name is linked straight at the target, so nothing else ever
// appears; a replacement gets a temporary name to move over the target at
// once. Linux has no link that replaces, so a kill between the two leaves
// the complete picture under its temporary name.
bool OutputFile::NameUnnamed(int descriptor, int& error) {
  if (!replacing_) {
    if (Place([&] { return Link(descriptor, directory_, target_, error); }, error)) return true;
    // Another file took the name meanwhile: it is replaced, unless
    // nothing may be, and durably, as a planned replacement is.
    if (error != EEXIST || publish_ == Publish::kNoReplace) return false;
    replacing_ = true;
    if (!SyncDescriptor(descriptor, error)) {
      flushFailed_ = true;
      return false;
    }
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName("");
    error = CreateRemembered(directory_, name, [&] {
      int reason = 0;
      return Link(descriptor, directory_, name, reason) ? 0 : reason;
    }, slot_);
    if (error == 0) {
      temporary_ = std::move(name);
      return PutInPlace(error);
    }
    if (error != EEXIST) return false;
  }
  return false;
}

void OutputFile::Discard() {
  file_.Close();
  if (!temporary_.empty()) {
    Remove(directory_, temporary_);
    temporary_.clear();
  }
  ForgetTemporaryName(slot_);
  slot_ = -1;
}

}  // namespace quendral
