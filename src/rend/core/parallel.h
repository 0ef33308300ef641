#pragma once
// Work shared out over threads: a loop over indexes, and steps taken in index order.
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace rend {

// One per core this process may run on (at least one): a process started on some cores only
// (taskset, a container's CPU set) gets as many threads as it has cores.
inline unsigned core_count() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    return std::max(1, CPU_COUNT(&allowed));
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs task(index) for every index in [0, count) on up to `threads` threads (this one included),
// handing the indexes out in increasing order. The first exception of a task is rethrown here;
// indexes not yet handed out then never run.
template <typename Task>
void run_in_parallel(std::size_t count, unsigned threads, Task task) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto work = [&] {
    while (!failed) {
      const std::size_t index = next++;
      if (index >= count) return;
      try {
        task(index);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads, count);
  for (std::size_t helper = 1; helper < wanted; ++helper) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the work
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// Lets tasks that run side by side each take one step in index order.
class Turns {
 public:
  // `act` must not throw.
  template <typename Act>
  void in_turn(std::size_t index, Act act) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return current_ == index; });
    act();
    ++current_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t current_ = 0;
};

}  // namespace rend
