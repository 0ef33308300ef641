#pragma once
// Jobs run on a fixed number of threads, started with the first job and joined when the queue is
// destroyed (jobs still waiting then are dropped unrun). With one thread the jobs run one at a
// time, in the order they were submitted.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class WorkQueue {
 public:
  explicit WorkQueue(unsigned threads) : thread_count_(threads) {}
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Any thread; returns at once.
  void submit(std::function<void()> job);

 private:
  void work();

  const unsigned thread_count_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace host
