#include "support/pipe_feed.h"

#include <cstdio>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace quendral::test {

PipeFeed::PipeFeed(const Bytes& bytes) {
#if !defined(_WIN32)
  int ends[2] = {-1, -1};
  if (::pipe(ends) != 0) return;
  file_ = File::Adopt(fdopen(ends[0], "rb"));
  const int writeEnd = ends[1];
  feeder_ = std::thread([&bytes, writeEnd] {
    // A job that stops reading early closes the pipe: the write then fails
    // (EPIPE) instead of ending the test program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(writeEnd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(writeEnd);
  });
#else
  (void)bytes;
#endif
}

PipeFeed::~PipeFeed() {
  file_.Close();
  if (feeder_.joinable()) feeder_.join();
}

}  // namespace quendral::test
