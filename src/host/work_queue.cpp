/*
 * Jobs wait in a deque guarded by one mutex. submit() starts the threads when there are none, adds
 * the job and wakes one thread; each thread loops in work() until the destructor sets stopping_.
 */
#include "work_queue.h"

namespace host {

WorkQueue::~WorkQueue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // `dropped` goes last, outside the lock: a job's captures may answer a page when destroyed.
}

void WorkQueue::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (threads_.empty()) {
      for (unsigned idx = 0; idx < thread_count_; ++idx) threads_.emplace_back([this] { work(); });
    }
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void WorkQueue::work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Tested before taking a job, so stopping wins over waiting jobs.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace host
