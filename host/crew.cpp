#include "host/crew.h"

#include <new>
#include <system_error>

namespace tessavin::host {

namespace {

constexpr std::uint64_t kCountBits = 0xffffffffu;

// Waits until `value` differs from `old` and returns the new value: a few
// looks, well under a microsecond, then sleep. Looking longer, up to a
// millisecond, wins nothing that shows even with cores to spare and costs
// dearly without them: a thread that keeps looking takes the processor from
// one at work, and on two cores the stream takes twice as long as with one
// thread, on one core five times.
template <typename T>
T awaitChange(const std::atomic<T>& value, T old) {
  for (int look = 0; look < 64; ++look) {
    T now = value.load(std::memory_order_acquire);
    if (now != old) return now;
  }
  for (;;) {
    value.wait(old, std::memory_order_acquire);
    T now = value.load(std::memory_order_acquire);
    if (now != old) return now;
  }
}

}  // namespace

Crew::Crew(std::size_t helpers) {
  threads_.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this, self = i + 1] { work(self); });
    } catch (const std::system_error&) {
      break;  // out of threads or address space: go on with fewer
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  // Read by the helpers only once a round is published, after this.
  size_ = threads_.size() + 1;
}

Crew::~Crew() {
  ending_.store(true, std::memory_order_relaxed);
  round_.fetch_add(kCountBits + 1, std::memory_order_release);  // a round of no jobs
  round_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Crew::run(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (count == 0) return;
  job_.store(&job, std::memory_order_relaxed);
  pending_.store(count, std::memory_order_relaxed);
  const std::uint64_t number = (round_.load(std::memory_order_relaxed) >> 32) + 1;
  const std::uint64_t round = number << 32 | count;
  round_.store(round, std::memory_order_release);
  if (count > 1) round_.notify_all();
  doShare(0, round);
  for (std::size_t left = pending_.load(std::memory_order_acquire); left != 0;
       left = pending_.load(std::memory_order_acquire))
    awaitChange(pending_, left);
}

void Crew::doShare(std::size_t self, std::uint64_t round) {
  const std::size_t count = round & kCountBits;
  const auto* job = job_.load(std::memory_order_relaxed);
  for (std::size_t i = self; i < count; i += size_) {
    (*job)(i);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}

void Crew::work(std::size_t self) {
  std::uint64_t seen = 0;
  for (;;) {
    seen = awaitChange(round_, seen);
    if (ending_.load(std::memory_order_relaxed)) return;
    doShare(self, seen);
  }
}

}  // namespace tessavin::host
