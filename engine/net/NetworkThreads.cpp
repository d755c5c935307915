#include "engine/net/NetworkThreads.h"

#include <exception>

#include "engine/core/Log.h"

namespace engine {

NetworkThreads::NetworkThreads(unsigned threadCount)
    : threadCount_(threadCount ? threadCount : 1)
{
}

NetworkThreads::~NetworkThreads() { Stop(); }

void NetworkThreads::Start()
{
    if (Running())
        return;
    context_.restart();
    work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(context_.get_executor());
    for (unsigned i = 0; i < threadCount_; ++i) {
        threads_.emplace_back([this] {
            for (;;) {
                try {
                    context_.run();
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
    context_.stop();
    for (auto& t : threads_)
        t.join();
    threads_.clear();
}

}
