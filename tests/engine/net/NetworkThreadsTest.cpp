/*
 * Runs handlers on the engine's network thread pool and checks which thread they run on, what Stop
 * waits for, and what becomes of queued work across a restart. Promises carry the signal from a
 * pool thread back to the test, and each wait has a time limit so that a lost handler fails the
 * test instead of hanging it. The restart tests use a pool of one thread, because their proof
 * rests on handlers running in the order they were posted.
 */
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

    // Port 0 lets the system choose a free port; local_endpoint then tells the client where to
    // connect.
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
    // The handlers record their own thread, so this fails if a completion ran on the thread that
    // started the operation.
    EXPECT_NE(a.get(), std::this_thread::get_id());
    EXPECT_NE(c.get(), std::this_thread::get_id());

    net.Stop();
    EXPECT_FALSE(net.Running());
}

TEST(NetworkThreads, StopJoinsTheRunningHandler)
{
    NetworkThreads net(2);
    net.Start();
    std::atomic<int> ran { 0 };
    std::promise<void> started;
    // Signals before it sleeps, so Stop is called while the handler is still busy. The counter
    // rises only at the end, which makes an early return from Stop visible.
    asio::post(net.Context(), [&] {
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++ran;
    });
    ASSERT_EQ(started.get_future().wait_for(patience), std::future_status::ready);
    net.Stop();
    EXPECT_EQ(ran.load(), 1) << "Stop returned before the running handler ended";
}

// One thread runs handlers in the order they were posted, so a handler left
// queued across Stop would run before the marker posted after Start.
TEST(NetworkThreads, WorkPostedWhileStoppedNeverRunsAfterTheNextStart)
{
    NetworkThreads net(1);
    net.Start();
    net.Stop();
    std::atomic<bool> stale { false };
    // The context accepts the handler although no thread is there to run it.
    asio::post(net.Context(), [&] { stale = true; });

    net.Start();
    std::promise<void> marker;
    asio::post(net.Context(), [&] { marker.set_value(); });
    ASSERT_EQ(marker.get_future().wait_for(patience), std::future_status::ready);
    net.Stop();
    EXPECT_FALSE(stale.load());
}

TEST(NetworkThreads, WorkPendingAtStopNeverRunsAfterTheNextStart)
{
    NetworkThreads net(1);
    net.Start();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> blocking;
    // Occupies the single thread until released, so the handler posted next has to stay in the
    // queue when Stop arrives.
    asio::post(net.Context(), [&, released] {
        blocking.set_value();
        released.wait();
    });
    ASSERT_EQ(blocking.get_future().wait_for(patience), std::future_status::ready);
    std::atomic<bool> pending { false };
    asio::post(net.Context(), [&] { pending = true; });
    // Stop blocks until the running handler ends, and that handler waits for this thread, so
    // calling Stop here directly would deadlock.
    std::thread stopper([&] { net.Stop(); });
    // Stop has to wait for the blocking handler; let it go once stop is asked.
    while (!net.Context().stopped())
        std::this_thread::yield();
    release.set_value();
    stopper.join();

    // If the pending handler had survived, the one thread would run it before the marker, and the
    // flag would be set by the time the marker is seen.
    net.Start();
    std::promise<void> marker;
    asio::post(net.Context(), [&] { marker.set_value(); });
    ASSERT_EQ(marker.get_future().wait_for(patience), std::future_status::ready);
    net.Stop();
    EXPECT_FALSE(pending.load());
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
    // The marker can run before the error has reached the log, so the log is polled up to a
    // deadline. The exact count afterwards also catches a double report.
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (h.Logs().CountContaining(LogLevel::Error, "handler failed") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Error, "handler failed"), 1u);
}

}
