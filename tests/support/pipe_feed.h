// A pipe fed with bytes by a thread of its own, as a job reads a picture
// another program writes to its standard input. Only the POSIX builds make
// one; elsewhere file() is not open.
#pragma once

#include <thread>

#include "platform/file.h"
#include "support/bmp_bytes.h"

namespace quendral::test {

class PipeFeed {
 public:
  // `bytes` must outlive the feed.
  explicit PipeFeed(const Bytes& bytes);
  // Closes the reading end, so that a feeder blocked on a job that stopped
  // early ends, and waits for it.
  ~PipeFeed();
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;

  File& file() { return file_; }

 private:
  File file_;
  std::thread feeder_;
};

}  // namespace quendral::test
