/*
 * Spreads numbered jobs over worker threads and the calling thread. A caller publishes a batch
 * under the pool's mutex, wakes the workers and then drains the same batch beside them, each
 * thread claiming indices from an atomic counter. The caller returns once the batch's done count
 * reaches its size, and a job's exception is carried back to it.
 */
#include "engine/gfx/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>

namespace engine {

struct WorkerPool::Batch {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    std::atomic<std::size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done { 0 };
    std::exception_ptr failure;
};

WorkerPool::WorkerPool(int threads)
    : threads_(std::max(1, threads))
{
}

WorkerPool::~WorkerPool()
{
    {
        // Set under the mutex so that a worker between testing its wait condition and going to
        // sleep can't miss the wake-up.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_)
        t.join();
}

int WorkerPool::Cores()
{
    // The cores this process may run on (a taskset narrows them), not all the machine's.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

WorkerPool& WorkerPool::Shared()
{
    static WorkerPool pool(std::min(Cores(), 8));
    return pool;
}

void WorkerPool::Start()
{
    if (!workers_.empty() || threads_ == 1)
        return;
    // Counts from 1 because the caller is one of the threads: threads_ of 4 starts 3 workers.
    for (int i = 1; i < threads_; ++i)
        workers_.emplace_back([this] { Work(); });
}

// Takes jobs until none is left. A thread that comes late to a batch finds
// its counter past the end and never touches the job, which may be gone.
void WorkerPool::Drain(Batch& batch)
{
    for (;;) {
        std::size_t i = batch.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= batch.count)
            return;
        std::exception_ptr failure;
        try {
            (*batch.job)(i);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(batch.mutex);
        if (failure && !batch.failure)
            batch.failure = failure;
        // A job that threw counts too, or the caller would wait forever.
        if (++batch.done == batch.count)
            batch.finished.notify_all();
    }
}

void WorkerPool::Work()
{
    // Holding the last batch, not just its address, keeps a new batch from being allocated there
    // and mistaken for one already drained.
    std::shared_ptr<Batch> seen;
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || (batch_ && batch_ != seen); });
            if (stop_)
                return;
            batch = batch_;
        }
        seen = batch;
        Drain(*batch);
    }
}

void WorkerPool::Run(std::size_t count, const std::function<void(std::size_t)>& job)
{
    Session session(*this);
    session.Run(count, job);
}

void WorkerPool::Session::Run(std::size_t count, const std::function<void(std::size_t)>& job)
{
    if (count == 0)
        return;
    if (count == 1 || pool_.threads_ == 1 || !lock_.owns_lock()) {
        for (std::size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    pool_.RunHeld(count, job);
}

void WorkerPool::RunHeld(std::size_t count, const std::function<void(std::size_t)>& job)
{
    // Shared ownership, since a late worker may still read the counter after this call has
    // returned.
    auto batch = std::make_shared<Batch>();
    batch->job = &job;
    batch->count = count;
    {
        std::lock_guard lock(mutex_);
        Start();
        batch_ = batch;
    }
    wake_.notify_all();
    Drain(*batch);
    {
        std::unique_lock lock(batch->mutex);
        // Draining ends when no index is left to claim, but workers may still be running theirs,
        // and they use the caller's job by pointer.
        batch->finished.wait(lock, [&] { return batch->done == batch->count; });
    }
    {
        std::lock_guard lock(mutex_);
        if (batch_ == batch)
            batch_.reset();
    }
    if (batch->failure)
        std::rethrow_exception(batch->failure);
}

}
