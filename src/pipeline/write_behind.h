// Rows written on a thread of their own while the next rows are made: a
// batch of stored rows is handed over, and the hand that gives the next
// batch first waits for the last to be written. The rows handed must stay
// as they are until the next hand or Await.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quendral {

class BmpRowWriter;

class WriteBehind {
 public:
  // `writer` outlives this, and nothing else writes through it while rows
  // are handed over.
  explicit WriteBehind(BmpRowWriter& writer) : writer_(writer) {}
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Waits for the rows handed before, then hands `count` stored rows to be
  // written (or writes them here when no thread can be had). False when a
  // write failed, this one or one before.
  bool Hand(const std::uint8_t* rows, std::size_t count);
  // Waits for the rows handed to be written; false when a write failed.
  // A failure leaves errno as the write left it.
  bool Await();

 private:
  void Serve();
  // Whether a write failed, errno then set as it left it; under the lock.
  bool Failed() const;

  BmpRowWriter& writer_;
  std::thread thread_;
  bool tried_ = false;  // to start the thread
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint8_t* rows_ = nullptr;  // handed and not yet written
  std::size_t count_ = 0;
  bool failed_ = false;
  int error_ = 0;  // errno after the failed write
  bool stop_ = false;
};

}  // namespace quendral
