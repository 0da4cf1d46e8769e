// A few threads that do one round of independent jobs at a time.
#ifndef TESSAVIN_HOST_CREW_H
#define TESSAVIN_HOST_CREW_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tessavin::host {

class Crew {
 public:
  // Starts up to `helpers` threads beside the caller's; as many as the
  // system grants (none at all still works: the caller then does every job).
  explicit Crew(std::size_t helpers);
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // Calls job(0) ... job(count - 1), each once, and returns when all have
  // returned. With n threads (the caller's included) thread k does jobs k,
  // k + n, k + 2n...: the caller does job 0, so put the longest job first.
  // Jobs must not throw. Everything a job wrote is visible to the caller
  // afterwards, and to every job of a later round.
  void run(std::size_t count, const std::function<void(std::size_t)>& job);

  // The threads that share the jobs, the caller's included.
  std::size_t size() const { return threads_.size() + 1; }

 private:
  void work(std::size_t self);
  void doShare(std::size_t self, std::uint64_t round);

  // The round: its number in the high half, its count of jobs in the low
  // half, published together so that a thread never mixes two rounds.
  std::atomic<std::uint64_t> round_{0};
  std::atomic<const std::function<void(std::size_t)>*> job_{nullptr};
  std::atomic<std::size_t> pending_{0};  // this round's jobs not yet returned
  std::atomic<bool> ending_{false};
  std::size_t size_ = 1;  // set before the first round
  std::vector<std::thread> threads_;
};

}  // namespace tessavin::host

#endif
