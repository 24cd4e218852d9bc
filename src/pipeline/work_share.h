// One piece of a row's work shared among threads. The piece is cut into as
// many parts as the share has threads, each a run of columns that starts
// at a multiple of a grain; the caller's thread and workers claim parts
// until none is left. The work of a column never depends on which thread
// does it or how the piece is cut, so the result is the same for any
// number of threads. At most as many threads run as the machine has
// processors, whatever the number of parts; a row's piece is a few tens of
// microseconds of work, less than waking a sleeping thread takes, so the
// workers look for the next piece for a while before they sleep, and the
// caller does every part that no worker has claimed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
  explicit WorkShare(int threads);
  ~WorkShare();
  WorkShare(const WorkShare&) = delete;
  WorkShare& operator=(const WorkShare&) = delete;

  int threads() const { return threads_; }

  // Calls work(begin, end) for runs that cover [0, count) once, each
  // starting at a multiple of `grain`, and returns when all are done.
  // Pieces of only a few grains a thread stay whole. `work` must not throw.
  template <typename Work>
  void Run(int count, int grain, Work&& work) {
    Share(count, grain, kSmallestPart, Trampoline<Work>, Context(work));
  }
  // The same for `rows` whole rows, each part a run of rows.
  template <typename Work>
  void RunRows(int rows, Work&& work) {
    Share(rows, 1, 1, Trampoline<Work>, Context(work));
  }
  // RunRows as a function object, the form a colour matcher takes to make
  // its tables in parts.
  std::function<void(int, const std::function<void(int, int)>&)> PartRunner() {
    return [this](int count, const std::function<void(int, int)>& work) { RunRows(count, work); };
  }

 private:
  using Call = void (*)(void* context, int begin, int end);
  struct Piece {
    Call call = nullptr;
    void* context = nullptr;
    int count = 0;
    int step = 0;  // columns a part, a multiple of the grain
  };

  // Below this many columns a part, handing work over costs more than it
  // saves.
  static constexpr int kSmallestPart = 64;
  void Share(int count, int grain, int smallestPart, Call call, void* context);
  template <typename Work>
  static void Trampoline(void* context, int begin, int end) {
    (*static_cast<std::remove_reference_t<Work>*>(context))(begin, end);
  }
  template <typename Work>
  static void* Context(Work& work) {
    return const_cast<void*>(static_cast<const void*>(&work));
  }
  // Starts the workers once; false when none could be (the caller then
  // does every part).
  bool Start();
  void Serve();
  // Claims the next part of the piece of generation `generation`; false
  // when none is left (or a newer piece was handed out).
  bool Claim(std::uint64_t generation, int& part);
  void RunPart(int part);
  // Waits until a piece after `seen` is handed out (then `seen` is its
  // generation) or the share stops (false).
  bool AwaitPiece(std::uint64_t& seen);
  void AwaitParts(int parts);

  const int threads_;
  const int workersWanted_;
  std::vector<std::thread> workers_;
  bool started_ = false;
  Piece piece_;  // written only while no part is being done
  // The piece's generation (high bits), its part count and the next part
  // to claim (8 bits each), changed at once so that a claim is of one piece.
  std::atomic<std::uint64_t> state_{0};
  std::atomic<int> done_{0};  // parts of the current piece done
  std::atomic<bool> stopping_{false};
  // Sleeping: workers waiting for a piece, the caller for the parts.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::atomic<int> sleepers_{0};
  std::atomic<bool> callerSleeps_{false};
};

}  // namespace quendral
