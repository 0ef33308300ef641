#pragma once
// A few threads that run the page's commands, so that a long back-end request never stalls the
// window. Commands wait for the back end's lock there, not on the main thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host::gtk {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads) {
    for (unsigned idx = 0; idx < threads; ++idx) {
      std::thread([this] { work(); }).detach();  // they live as long as the process
    }
  }
  void submit(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace host::gtk
