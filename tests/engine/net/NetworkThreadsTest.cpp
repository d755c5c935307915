#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>

#include "engine/net/NetworkThreads.h"
#include "tests/support/SceneHarness.h"

using namespace engine;
using asio::ip::tcp;

namespace {

constexpr auto patience = std::chrono::seconds(5);

TEST(NetworkThreads, ALoopbackCompletionRunsOnAPoolThread)
{
    NetworkThreads net(2);
    net.Start();
    ASSERT_TRUE(net.Running());

    tcp::acceptor acceptor(net.Context(), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    tcp::socket served(net.Context());
    tcp::socket client(net.Context());
    std::promise<std::thread::id> accepted, connected;
    acceptor.async_accept(served, [&](const asio::error_code& ec) {
        EXPECT_FALSE(ec) << ec.message();
        accepted.set_value(std::this_thread::get_id());
    });
    client.async_connect(acceptor.local_endpoint(), [&](const asio::error_code& ec) {
        EXPECT_FALSE(ec) << ec.message();
        connected.set_value(std::this_thread::get_id());
    });
    auto a = accepted.get_future();
    auto c = connected.get_future();
    ASSERT_EQ(a.wait_for(patience), std::future_status::ready);
    ASSERT_EQ(c.wait_for(patience), std::future_status::ready);
    EXPECT_NE(a.get(), std::this_thread::get_id());
    EXPECT_NE(c.get(), std::this_thread::get_id());

    net.Stop();
    EXPECT_FALSE(net.Running());
}

TEST(NetworkThreads, StopJoinsAndDropsPendingWork)
{
    NetworkThreads net(2);
    net.Start();
    std::atomic<int> ran { 0 };
    std::promise<void> started;
    asio::post(net.Context(), [&] {
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++ran;
    });
    ASSERT_EQ(started.get_future().wait_for(patience), std::future_status::ready);
    net.Stop();
    // Joined: the handler that was running has finished.
    EXPECT_EQ(ran.load(), 1);
    asio::post(net.Context(), [&] { ++ran; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), 1);

    // And it starts again.
    net.Start();
    std::promise<void> again;
    asio::post(net.Context(), [&] { again.set_value(); });
    EXPECT_EQ(again.get_future().wait_for(patience), std::future_status::ready);
}

TEST(NetworkThreads, AThrowingHandlerIsLoggedAndThePoolGoesOn)
{
    qvtest::SceneHarness h; // captures the log
    auto& net = h.Engine().Network();
    ASSERT_TRUE(net.Running()); // started with the engine
    asio::post(net.Context(), [] { throw std::runtime_error("handler failed"); });
    std::promise<void> after;
    asio::post(net.Context(), [&] { after.set_value(); });
    ASSERT_EQ(after.get_future().wait_for(patience), std::future_status::ready);
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (h.Logs().CountContaining(LogLevel::Error, "handler failed") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Error, "handler failed"), 1u);
}

}
