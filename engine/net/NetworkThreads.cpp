#include "engine/net/NetworkThreads.h"

#include <exception>

#include "engine/core/Log.h"

namespace engine {

NetworkThreads::NetworkThreads(unsigned threadCount)
    : threadCount_(threadCount ? threadCount : 1)
    , context_(std::make_unique<asio::io_context>())
{
}

NetworkThreads::~NetworkThreads()
{
    Stop();
    // Newest first: handlers dropped here may own objects of older contexts.
    context_.reset();
    while (!stopped_.empty())
        stopped_.pop_back();
}

void NetworkThreads::Start()
{
    if (Running())
        return;
    if (context_->stopped()) {
        // Its queue holds what was posted while stopped: never run it.
        stopped_.push_back(std::move(context_));
        context_ = std::make_unique<asio::io_context>();
    }
    asio::io_context& context = *context_;
    work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(context.get_executor());
    for (unsigned i = 0; i < threadCount_; ++i) {
        threads_.emplace_back([&context] {
            for (;;) {
                try {
                    context.run();
                    return;
                } catch (const std::exception& e) {
                    // A completion handler that throws must not take the pool down.
                    Log::Exception(e);
                }
            }
        });
    }
}

void NetworkThreads::Stop()
{
    if (!Running())
        return;
    work_.reset();
    context_->stop();
    for (auto& t : threads_)
        t.join();
    threads_.clear();
}

}
