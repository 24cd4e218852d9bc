/*
 * Passes batches of rows to one writer thread, started on the first Hand, through a single slot
 * rows_ under mutex_: Hand waits for the slot to empty and fills it, Serve writes the batch and
 * empties the slot, and Await waits for it to empty. The first failure's errno is kept and set
 * again on the caller's thread. With no thread, Hand writes in place and stops writing after a
 * failure.
 */
#include "pipeline/write_behind.h"

#include <cerrno>
#include <system_error>

#include "bmp/row_writer.h"

namespace quendral {

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool WriteBehind::Hand(const std::uint8_t* rows, std::size_t count) {
  if (!tried_) {
    tried_ = true;
    try {
      thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      // No thread: every batch is written on the caller's.
    }
  }
  if (!thread_.joinable()) {
    if (!failed_ && !writer_.WriteRows(rows, count)) {
      failed_ = true;
      error_ = errno;
    }
    return !Failed();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return rows_ == nullptr; });
  if (Failed()) return false;
  rows_ = rows;
  count_ = count;
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool WriteBehind::Await() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return rows_ == nullptr; });
  return !Failed();
}

bool WriteBehind::Failed() const {
  // The caller reports the failure from errno, which is the writing
  // thread's own.
  if (failed_) errno = error_;
  return failed_;
}

void WriteBehind::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return rows_ != nullptr || stop_; });
    if (rows_ == nullptr) return;
    const std::uint8_t* rows = rows_;
    const std::size_t count = count_;
    // The write runs unlocked, while rows_ stays set, so the next Hand keeps waiting until the
    // write ends.
    lock.unlock();
    const bool written = writer_.WriteRows(rows, count);
    const int error = errno;
    lock.lock();
    if (!written && !failed_) {
      failed_ = true;
      error_ = error;
    }
    rows_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace quendral
