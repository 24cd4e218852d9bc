/*
 * Spreads one piece of work at a time over the caller's thread and workers started on first need.
 * Share stores the piece, then publishes its generation, part count and next part as one atomic
 * word, which Claim advances by compare-exchange so that every claim belongs to a single piece;
 * done_ counts finished parts. Workers spin in LookFor and then sleep on wake_, while the caller
 * claims parts too and then waits in AwaitParts, sleeping on finished_ only when spinning runs
 * out.
 */
#include "pipeline/work_share.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace quendral {
namespace {

// The most parts a piece is cut into.
constexpr int kMostParts = 255;
// Looks at the shared state before sleeping, the thread giving its
// processor away between looks: a few hundred microseconds.
constexpr int kLooksBeforeSleep = 500;

template <typename Ready>
bool LookFor(Ready ready) {
  for (int look = 0; look < kLooksBeforeSleep; ++look) {
    if (ready()) return true;
    std::this_thread::yield();
  }
  return ready();
}

// Bits 16 and up are the generation, 8 to 15 the part count, 0 to 7 the next part; parts never
// exceed 255, so adding 1 to the word never carries out of the low byte.
std::uint64_t Generation(std::uint64_t state) { return state >> 16; }
int Parts(std::uint64_t state) { return static_cast<int>((state >> 8) & 0xFF); }
int NextPart(std::uint64_t state) { return static_cast<int>(state & 0xFF); }

int WorkersFor(int threads) {
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // The caller's thread counts as one of the threads: 8 threads on 4 processors give 3 workers,
  // and 1 thread gives none.
  return std::max(0, std::min(threads, processors) - 1);
}

}  // namespace

WorkShare::WorkShare(int threads)
    : threads_(std::min(std::max(threads, 1), kMostParts)), workersWanted_(WorkersFor(threads_)) {}

WorkShare::~WorkShare() {
  stopping_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
}

bool WorkShare::Start() {
  if (!started_) {
    started_ = true;
    try {
      for (int k = 0; k < workersWanted_; ++k) workers_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      // Workers already started serve on; the caller claims what they do not.
    } catch (const std::bad_alloc&) {
    }
  }
  return !workers_.empty();
}

bool WorkShare::Claim(std::uint64_t generation, int& part) {
  std::uint64_t state = state_.load();
  while (Generation(state) == generation && NextPart(state) < Parts(state)) {
    if (state_.compare_exchange_weak(state, state + 1)) {
      part = NextPart(state);
      return true;
    }
  }
  return false;
}

void WorkShare::RunPart(int part) {
  const Piece& piece = piece_;
  const int begin = part * piece.step;
  // Rounding the step up can leave the last parts empty: 10 rows in 8 parts give a step of 2, so
  // parts 5 to 7 start at 10 or beyond and do nothing.
  if (begin < piece.count) piece.call(piece.context, begin, std::min(begin + piece.step, piece.count));
}

void WorkShare::Share(int count, int grain, int smallestPart, Call call, void* context) {
  const int grains = (count + grain - 1) / grain;
  const int parts = std::min({threads_, grains, std::max(1, count / smallestPart)});
  if (parts < 2 || !Start()) {
    call(context, 0, count);
    return;
  }
  // With count 1000, grain 4 and 8 threads there are 250 grains and 8 parts, so the step is
  // (250+7)/8*4 = 128 and the last part runs from 896 to 1000.
  piece_ = Piece{call, context, count, (grains + parts - 1) / parts * grain};
  done_.store(0);
  const std::uint64_t generation = Generation(state_.load()) + 1;
  state_.store(generation << 16 | static_cast<std::uint64_t>(parts) << 8);
  // A worker counted as sleeping is inside its wait once the lock is had.
  if (sleepers_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }
  int part = 0;
  while (Claim(generation, part)) {
    RunPart(part);
    done_.fetch_add(1);
  }
  AwaitParts(parts);
}

void WorkShare::AwaitParts(int parts) {
  if (LookFor([&] { return done_.load() == parts; })) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // The flag is raised before the wait checks done_, so a worker finishing the last part either
  // sees it and notifies under the lock, or finished first and the wait returns at once.
  callerSleeps_.store(true);
  finished_.wait(lock, [&] { return done_.load() == parts; });
  callerSleeps_.store(false);
}

bool WorkShare::AwaitPiece(std::uint64_t& seen) {
  const auto ready = [&] { return stopping_.load() || Generation(state_.load()) != seen; };
  if (!LookFor(ready)) {
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    wake_.wait(lock, ready);
    sleepers_.fetch_sub(1);
  }
  seen = Generation(state_.load());
  return !stopping_.load();
}

void WorkShare::Serve() {
  std::uint64_t seen = 0;
  while (AwaitPiece(seen)) {
    int part = 0;
    while (Claim(seen, part)) {
      RunPart(part);
      const int parts = Parts(state_.load());
      if (done_.fetch_add(1) + 1 == parts && callerSleeps_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.notify_one();
      }
    }
  }
}

}  // namespace quendral
