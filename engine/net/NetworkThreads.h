#pragma once

#include <memory>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace engine {

// One io_context on a small pool of engine-owned threads. Socket completion
// handlers run there, never on the frame-loop thread.
//
// Stop() ends the run for good: what was pending, and what is posted to
// Context() while stopped, never runs. A later Start() runs a fresh context
// (Context() then names the new one); the stopped ones are kept, with what
// was made on them, until this object goes.
class NetworkThreads {
public:
    explicit NetworkThreads(unsigned threadCount = 2);
    ~NetworkThreads();
    NetworkThreads(const NetworkThreads&) = delete;
    NetworkThreads& operator=(const NetworkThreads&) = delete;

    asio::io_context& Context() { return *context_; }
    bool Running() const { return !threads_.empty(); }
    void Start();
    // Stops the context, joins the threads; pending handlers are dropped.
    void Stop();

private:
    unsigned threadCount_;
    std::unique_ptr<asio::io_context> context_;
    // Stopped contexts: sockets and timers made on them may still exist.
    std::vector<std::unique_ptr<asio::io_context>> stopped_;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
};

}
