#pragma once
// A fixed set of threads that runs posted jobs in order, with a bound on the jobs waiting: a
// full queue refuses new work at once, so a flood turns into busy answers instead of memory.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ab::service {

// The cores this process may run on (its affinity mask: a container or `taskset` may allow
// fewer than the machine has); at least 1.
size_t UsableCores();

class WorkerPool {
  public:
    // `niceness` > 0 lowers the threads' scheduling priority (Linux: per-thread nice value), so
    // CPU-heavy work there yields to the other threads of the process.
    WorkerPool(std::string name, size_t threads, size_t maxQueued, int niceness = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; false (and the job is not kept) when the queue is full or the pool stops.
    bool TryPost(std::function<void()> job);
    // Runs the jobs already queued, then joins the threads. Idempotent.
    void Stop();

    size_t Threads() const { return threads_.size(); }
    size_t Queued() const;

  private:
    void Run();
    std::string name_;
    size_t maxQueued_;
    int niceness_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace ab::service
