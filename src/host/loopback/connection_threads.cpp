#include "connection_threads.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace host {

namespace {
constexpr std::chrono::seconds kIdleEnd{30};
}  // namespace

// Shared with the threads, which are detached: a thread may still be leaving after the last
// job, when the queue has gone.
struct ConnectionThreads::State {
  explicit State(std::size_t limit) : limit(limit) {}
  const std::size_t limit;
  std::mutex mutex;
  std::condition_variable ready;
  std::condition_variable ended;
  std::deque<std::function<void()>> jobs;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

ConnectionThreads::ConnectionThreads(std::size_t limit) : state_(std::make_shared<State>(limit)) {}

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    // Every waiting job beyond the idle threads gets a thread of its own, up to the limit.
    if (state_->jobs.size() <= state_->idle || state_->threads >= state_->limit) {
      state_->ready.notify_one();
      return;
    }
    ++state_->threads;
  }
  std::thread(work, state_).detach();
}

void ConnectionThreads::shutdown() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->ready.notify_all();
  state_->ended.wait(lock, [&] { return state_->threads == 0; });
}

void ConnectionThreads::work(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mutex);
  while (true) {
    if (state->jobs.empty()) {
      if (state->stopping) break;
      ++state->idle;
      const bool woken = state->ready.wait_for(
          lock, kIdleEnd, [&] { return state->stopping || !state->jobs.empty(); });
      --state->idle;
      if (!woken) break;
      continue;
    }
    std::function<void()> job = std::move(state->jobs.front());
    state->jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
  --state->threads;
  state->ended.notify_all();
}

}  // namespace host
