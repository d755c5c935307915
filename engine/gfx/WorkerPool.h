#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// A few threads that share one batch of numbered jobs with the thread that
// hands it over: Run returns when every job of its batch has run, so the
// caller sees one synchronous call. The threads start with the first batch
// that has more than one job.
//
// A batch handed over while another is running (from a second thread) runs
// whole on its caller's thread instead of waiting.
class WorkerPool {
public:
    // threads counts the caller too: threads - 1 of the pool's own.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The pool the engine's pixel work shares: as many threads as the
    // process has cores, up to eight.
    static WorkerPool& Shared();
    // The cores the process may run on.
    static int Cores();

    int Threads() const { return threads_; }

    // Runs job(0) … job(count - 1), each once, on the pool and the calling
    // thread; rethrows the first exception a job threw once all have ended.
    void Run(std::size_t count, const std::function<void(std::size_t)>& job);

    // The pool kept for one caller over several batches (work whose later
    // batch reads what the earlier left in the threads' own buffers), or,
    // when another holds it, those batches run on the caller's thread.
    class Session {
    public:
        explicit Session(WorkerPool& pool)
            : pool_(pool)
            , lock_(pool.runMutex_, std::try_to_lock)
        {
        }
        void Run(std::size_t count, const std::function<void(std::size_t)>& job);

    private:
        WorkerPool& pool_;
        std::unique_lock<std::mutex> lock_;
    };

private:
    struct Batch;
    void RunHeld(std::size_t count, const std::function<void(std::size_t)>& job);
    void Work();
    void Start();
    static void Drain(Batch& batch);

    int threads_;
    std::mutex runMutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Batch> batch_;
    bool stop_ { false };
    std::vector<std::thread> workers_;
};

}
