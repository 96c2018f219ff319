/*
 * Runs posted jobs on a fixed set of threads that share one queue guarded by mu_. TryPost appends
 * at the back and wakes one thread; a thread takes from the front and runs the job with the lock
 * released, so a long job does not hold up posting. Stop sets stopping_ under the same lock, and
 * the threads leave once the queue is drained.
 */
#include "service/worker_pool.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "common/log.hpp"

namespace ab::service {

size_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<size_t>(n);
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(std::string name, size_t threads, size_t maxQueued, int niceness)
    : name_(std::move(name)), maxQueued_(maxQueued), niceness_(niceness) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
    Stop();
}

bool WorkerPool::TryPost(std::function<void()> job) {
    {
        std::lock_guard lock(mu_);
        // The limit counts waiting jobs, not running ones: 2 threads and a limit of 3 can hold 5
        // jobs.
        if (stopping_ || jobs_.size() >= maxQueued_) return false;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
}

size_t WorkerPool::Queued() const {
    std::lock_guard lock(mu_);
    return jobs_.size();
}

void WorkerPool::Stop() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) {
        // A joined thread is no longer joinable, so the destructor's call after an explicit Stop
        // skips it.
        if (t.joinable()) t.join();
    }
}

void WorkerPool::Run() {
    if (niceness_ > 0) {
        // On Linux the nice value belongs to the thread; failing to lower it costs only the
        // preference, so it is logged and ignored.
        auto tid = static_cast<id_t>(syscall(SYS_gettid));
        if (setpriority(PRIO_PROCESS, tid, niceness_) != 0) {
            ab::log::Line(name_ + ": cannot lower the thread priority");
        }
    }
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and everything queued has run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // A std::exception leaving the thread function would end the process.
        try {
            job();
        } catch (const std::exception& e) {
            ab::log::Line(name_ + ": a job failed: " + e.what());
        }
    }
}

}  // namespace ab::service
