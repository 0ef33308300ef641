#pragma once
// The page server's connections, each on a thread of its own. A connection holds its thread for
// as long as it is open: an event stream for the page's whole life, an invoke until the calls the
// page sent before it have run and it has its answer. A fixed pool of a few dozen threads is
// therefore taken by a few dozen open pages or waiting calls, and every later connection waits
// behind them (the calls those are waiting for among them). Threads are started as connections
// come, up to `limit` at once, and end after a while without work.
#include <httplib.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace host {

class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t limit);
  ~ConnectionThreads() override;
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  // Runs `job` on an idle thread or a new one; past the limit it waits for a thread.
  void enqueue(std::function<void()> job) override;
  // Runs the jobs still waiting, then waits for every thread to end.
  void shutdown() override;

 private:
  struct State;
  static void work(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace host
