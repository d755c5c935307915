#pragma once

#include <memory>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace engine {

// One io_context on a small pool of engine-owned threads. Socket completion
// handlers run there, never on the frame-loop thread.
class NetworkThreads {
public:
    explicit NetworkThreads(unsigned threadCount = 2);
    ~NetworkThreads();
    NetworkThreads(const NetworkThreads&) = delete;
    NetworkThreads& operator=(const NetworkThreads&) = delete;

    asio::io_context& Context() { return context_; }
    bool Running() const { return !threads_.empty(); }
    void Start();
    // Stops the context, joins the threads; pending handlers are dropped.
    void Stop();

private:
    unsigned threadCount_;
    asio::io_context context_;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
};

}
