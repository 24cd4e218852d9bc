#include "interrupt_cleanup.h"

#include "platform/temporary_names.h"

#include <pthread.h>

#include <csignal>
#include <thread>

namespace quendral::cli {
namespace {

// Waits for one of `signals`, clears up, and ends the process with it:
// back to the default action, let through in this thread, raised again.
void TakeSignals(sigset_t signals) {
  int number = 0;
  while (sigwait(&signals, &number) != 0) {
  }
  RemoveTemporaryNames();
  std::signal(number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, number);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(number);
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt() {
  // A write past the file size limit fails as any write does, and the save
  // then clears up after itself, instead of the process ending mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                           SIGVTALRM, SIGPROF}) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&signals, number);
  }
  // Threads started later hold them back too, as they inherit the mask.
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  try {
    // Through a lambda: a reference bound to a Thumb function's odd
    // address trips the ARM build's alignment check.
    std::thread([signals] { TakeSignals(signals); }).detach();
  } catch (...) {
    // Without the thread the signals act as they would have.
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
}

}  // namespace quendral::cli
