#include "pipeline/work_share.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace quendral {
namespace {

// Below this many columns a part, handing work over costs more than it saves.
constexpr int kSmallestPart = 64;
// Looks at the shared state before sleeping: about a millisecond, the
// thread giving its processor away between looks.
constexpr int kLooksBeforeSleep = 2000;

template <typename Ready>
bool LookFor(Ready ready) {
  for (int look = 0; look < kLooksBeforeSleep; ++look) {
    if (ready()) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace

WorkShare::~WorkShare() {
  stopping_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
}

bool WorkShare::Start() {
  if (!workers_.empty() || startFailed_) return !startFailed_;
  try {
    for (int part = 1; part < threads_; ++part) workers_.emplace_back([this, part] { Serve(part); });
  } catch (const std::system_error&) {
    // Workers already started serve on; parts of missing ones fall to the caller.
  } catch (const std::bad_alloc&) {
  }
  startFailed_ = workers_.empty();
  return !startFailed_;
}

void WorkShare::Share(int count, int grain, Call call, void* context) {
  const int grains = (count + grain - 1) / grain;
  const int parts = std::min(threads_, std::max(1, count / kSmallestPart));
  if (parts < 2 || !Start()) {
    call(context, 0, count);
    return;
  }
  const int step = (grains + parts - 1) / parts * grain;
  piece_ = Piece{call, context, count, step};
  pending_.store(static_cast<int>(workers_.size()));
  generation_.fetch_add(1);
  // A worker counted as sleeping is inside its wait once the lock is had.
  if (sleepers_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }
  call(context, 0, std::min(step, count));
  // Parts of workers that could not be started are the caller's too.
  for (int part = static_cast<int>(workers_.size()) + 1; part < threads_; ++part)
    if (part * step < count) call(context, part * step, std::min((part + 1) * step, count));
  AwaitParts();
}

void WorkShare::AwaitParts() {
  if (LookFor([this] { return pending_.load() == 0; })) return;
  std::unique_lock<std::mutex> lock(mutex_);
  callerSleeps_.store(true);
  done_.wait(lock, [this] { return pending_.load() == 0; });
  callerSleeps_.store(false);
}

bool WorkShare::AwaitPiece(unsigned& seen) {
  const auto ready = [&] { return stopping_.load() || generation_.load() != seen; };
  if (!LookFor(ready)) {
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    wake_.wait(lock, ready);
    sleepers_.fetch_sub(1);
  }
  seen = generation_.load();
  return !stopping_.load();
}

void WorkShare::Serve(int part) {
  unsigned seen = 0;
  while (AwaitPiece(seen)) {
    const Piece piece = piece_;
    const int begin = part * piece.step;
    if (begin < piece.count) piece.call(piece.context, begin, std::min(begin + piece.step, piece.count));
    if (pending_.fetch_sub(1) == 1 && callerSleeps_.load()) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }
}

}  // namespace quendral
