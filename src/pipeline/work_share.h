// One piece of a row's work shared among threads: the caller's and up to
// threads - 1 workers, each taking a run of the piece's columns. The work
// of a column never depends on which thread does it, so the result is the
// same for any number of threads. A row's piece is a few tens of
// microseconds of work, less than waking a sleeping thread takes, so the
// threads look for the next piece, or for the end of this one, for a
// while before they sleep; the workers are started only when a piece is
// first shared.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace quendral {

// Pictures from this many pixels on have their colours matched on many
// threads: the matcher's block table that sharing needs repays its making.
inline constexpr std::int64_t kSharedMatchPixels = std::int64_t{1} << 20;

class WorkShare {
 public:
  // `threads` below 2 shares nothing: all work runs on the caller's thread.
  explicit WorkShare(int threads) : threads_(threads < 1 ? 1 : threads) {}
  ~WorkShare();
  WorkShare(const WorkShare&) = delete;
  WorkShare& operator=(const WorkShare&) = delete;

  int threads() const { return threads_; }

  // Calls work(begin, end) for runs that cover [0, count) once, each
  // starting at a multiple of `grain`, and returns when all are done.
  // Pieces smaller than a few grains a thread stay on the caller's
  // thread. `work` must not throw.
  template <typename Work>
  void Run(int count, int grain, Work&& work) {
    using Callable = std::remove_reference_t<Work>;
    const auto call = [](void* context, int begin, int end) {
      (*static_cast<Callable*>(context))(begin, end);
    };
    Share(count, grain, call, const_cast<void*>(static_cast<const void*>(&work)));
  }

 private:
  using Call = void (*)(void* context, int begin, int end);
  struct Piece {
    Call call = nullptr;
    void* context = nullptr;
    int count = 0;
    int step = 0;  // columns a part, a multiple of the grain
  };

  void Share(int count, int grain, Call call, void* context);
  // Starts the workers; false when the system would not (the caller then
  // does all the work).
  bool Start();
  void Serve(int part);
  // Waits until a piece after `seen` is handed out (then `seen` is its
  // generation) or the share stops (false).
  bool AwaitPiece(unsigned& seen);
  void AwaitParts();

  const int threads_;
  std::vector<std::thread> workers_;
  bool startFailed_ = false;
  Piece piece_;  // written only while no part is pending
  std::atomic<unsigned> generation_{0};  // counts pieces handed out
  std::atomic<bool> stopping_{false};
  std::atomic<int> pending_{0};  // parts of the current piece not yet done
  // Sleeping: workers waiting for a piece, the caller for the parts.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::atomic<int> sleepers_{0};
  std::atomic<bool> callerSleeps_{false};
};

}  // namespace quendral
