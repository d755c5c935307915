/*
 * Runs the TCP client against real loopback sockets and checks what its handler is told, what is
 * logged and that descriptors are given back. A connect leads to a write, the end of the write to
 * a disconnect, each step started from the callback of the one before on a network thread. The
 * handler is reached through a gate, which has to be closed before the handler is destroyed. As
 * the work runs on other threads, the tests wait for log lines and counters to reach a value
 * before they check the rest.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>

#include "app/network/Tcp.h"
#include "engine/net/NetworkThreads.h"
#include "tests/app/network/NetTestSupport.h"
#include "tests/support/LogCapture.h"

using asio::ip::tcp;
using engine::LogLevel;

namespace {

// Writes the given bytes on every connection and disconnects after the write.
struct Writer : ITCPHandler {
    // The gate needs the handler and the client needs the gate, so this can only be set once all
    // three exist. It must be set before the first Connect, because the callbacks use it
    // unchecked.
    Tcp* tcp { nullptr };
    std::shared_ptr<const std::vector<std::uint8_t>> data = std::make_shared<std::vector<std::uint8_t>>(100, 7);
    // Atomic because the network threads count while the test thread reads.
    std::atomic<int> connects { 0 }, finishes { 0 };
    std::atomic<std::int64_t> bytes { 0 };
    void ConnectCallback(std::shared_ptr<TcpContext> c) override
    {
        // Also reached when the connect was refused, so this counts attempts, not open
        // connections; the write then never reports its end.
        ++connects;
        tcp->SendData(c, data);
    }
    void FinishSend(std::shared_ptr<TcpContext> c, std::int32_t n) override
    {
        // Counted before Disconnect, so a test that has seen the disconnect in the log can read
        // complete totals.
        bytes += n;
        ++finishes;
        tcp->Disconnect(c);
    }
};

// Accepts and reads each connection to its end, on its own thread.
struct Sink {
    asio::io_context io;
    // Port 0 lets the system choose a free one, which Port() reads back. The acceptor listens from
    // here on, before the thread runs.
    tcp::acceptor acceptor { io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0) };
    std::atomic<int> served { 0 };
    std::thread thread;
    void Accept()
    {
        auto s = std::make_shared<tcp::socket>(io);
        // The handler holds the socket, which lives on through the chain of reads. Accepting again
        // at the end keeps one accept pending for the next connection.
        acceptor.async_accept(*s, [this, s](const asio::error_code& ec) {
            if (ec)
                return;
            auto buf = std::make_shared<std::vector<char>>(4096);
            ReadAll(s, buf);
            Accept();
        });
    }
    void ReadAll(std::shared_ptr<tcp::socket> s, std::shared_ptr<std::vector<char>> buf)
    {
        s->async_read_some(asio::buffer(*buf), [this, s, buf](const asio::error_code& ec, std::size_t) {
            // The end of the stream arrives as an error too, so a normal close is counted here.
            // Not reading again drops the last hold on the socket and closes it.
            if (ec) {
                ++served;
                return;
            }
            ReadAll(s, buf);
        });
    }
    Sink()
    {
        // Queued before the thread starts, since run() returns at once when it has nothing to do.
        Accept();
        thread = std::thread([this] { io.run(); });
    }
    ~Sink()
    {
        // An accept is always pending, so run() would never end by itself and join would hang.
        io.stop();
        thread.join();
    }
    std::uint16_t Port() { return acceptor.local_endpoint().port(); }
};

TEST(Tcp, PortTexts)
{
    EXPECT_EQ(Tcp::ParsePort("7778"), 7778);
    EXPECT_EQ(Tcp::ParsePort(" +7778 "), 7778);
    // 65536 is one above the highest port, and the last text is too large even for a 32-bit
    // number.
    for (auto bad : { "", "x", "77a", "-1", "65536", "70000", "99999999999" })
        EXPECT_THROW(Tcp::ParsePort(bad), std::invalid_argument) << bad;
    asio::io_context idle; // never runs: only parsing is asked
    Tcp t(idle);
    EXPECT_THROW(t.Connect("not an address", "7778"), std::system_error);
}

TEST(Tcp, AThousandSendsLeaveTheDescriptorsWhereTheyWere)
{
    qvtest::LogCapture logs;
    engine::NetworkThreads net(2);
    net.Start();
    Sink sink;
    Writer w;
    auto gate = Tcp::Gate::Make(&w);
    Tcp tcp(net.Context());
    tcp.SetITCPHandler(gate);
    w.tcp = &tcp;
    // One send first: the network threads open their own descriptors with the first socket.
    tcp.Connect("127.0.0.1", std::to_string(sink.Port()));
    // Waits for both ends, as the sink's sockets belong to this process and count among its
    // descriptors.
    ASSERT_TRUE(nettest::Eventually([&] { return logs.CountContaining("Disconnect") == 1 && sink.served == 1; }));
    logs.Clear();
    // The first send is taken out of the counts, so the totals below are exactly 1000 writes and
    // 100000 bytes.
    sink.served = 0;
    w.finishes = 0;
    w.bytes = 0;
    int before = nettest::OpenDescriptors();
    constexpr int sends = 1000;
    for (int i = 0; i < sends; i += 50) {
        // In batches, so the listen queue never overflows.
        for (int k = 0; k < 50; ++k)
            tcp.Connect("127.0.0.1", std::to_string(sink.Port()));
        // The log was cleared after the first send, so the count to wait for is 50, then 100, up
        // to 1000.
        ASSERT_TRUE(nettest::Eventually([&] { return logs.CountContaining("Disconnect") == static_cast<std::size_t>(i + 50); }));
    }
    EXPECT_EQ(w.finishes.load(), sends);
    EXPECT_EQ(w.bytes.load(), sends * 100);
    ASSERT_TRUE(nettest::Eventually([&] { return sink.served.load() == sends; }));
    // Sockets close on other threads, hence the wait. One descriptor kept per send would leave
    // about 1000 more than before.
    EXPECT_TRUE(nettest::Eventually([&] { return nettest::OpenDescriptors() <= before; }))
        << nettest::OpenDescriptors() << " open, " << before << " before";
    // The network threads outlive the handler, which is destroyed first at the end of the test;
    // closing the gate keeps a late completion from reaching it.
    gate->Close();
}

// The write's end comes with a context of its own that holds the
// connection's socket, so the next step acts on the same connection.
TEST(Tcp, TheFinishedWriteHandsOnANewContextHoldingTheSameSocket)
{
    struct Recorder : Writer {
        std::mutex mutex;
        std::shared_ptr<TcpContext> connected, finished;
        void ConnectCallback(std::shared_ptr<TcpContext> c) override
        {
            {
                // The lock covers only the assignment and is released before the write is started.
                std::lock_guard lock(mutex);
                connected = c;
            }
            Writer::ConnectCallback(c);
        }
        void FinishSend(std::shared_ptr<TcpContext> c, std::int32_t n) override
        {
            {
                std::lock_guard lock(mutex);
                // Stored before the base class disconnects, so both contexts are set once the log
                // shows the disconnect.
                finished = c;
            }
            Writer::FinishSend(c, n);
        }
    };
    qvtest::LogCapture logs;
    engine::NetworkThreads net(2);
    net.Start();
    Sink sink;
    Recorder w;
    auto gate = Tcp::Gate::Make(&w);
    Tcp tcp(net.Context());
    tcp.SetITCPHandler(gate);
    w.tcp = &tcp;
    tcp.Connect("127.0.0.1", std::to_string(sink.Port()));
    ASSERT_TRUE(nettest::Eventually([&] { return logs.CountContaining("Disconnect") == 1 && sink.served == 1; }));
    gate->Close();
    std::lock_guard lock(w.mutex);
    ASSERT_TRUE(w.connected && w.finished);
    // Pointers are compared: two separate contexts, and below one and the same socket.
    EXPECT_NE(w.finished, w.connected);
    EXPECT_EQ(w.finished->Socket(), w.connected->Socket());
    EXPECT_EQ(w.bytes.load(), 100);
}

TEST(Tcp, ARefusedConnectIsReportedLoggedAndNeverFinished)
{
    qvtest::LogCapture logs;
    engine::NetworkThreads net(2);
    net.Start();
    nettest::RefusingPort refusing;
    std::uint16_t closedPort = refusing.Port();
    Writer w;
    auto gate = Tcp::Gate::Make(&w);
    Tcp tcp(net.Context());
    tcp.SetITCPHandler(gate);
    w.tcp = &tcp;
    tcp.Connect("127.0.0.1", std::to_string(closedPort));
    ASSERT_TRUE(nettest::Eventually([&] { return logs.CountContaining(LogLevel::Information, "Connection refused") == 1; }));
    // Taken after a first refused connect, so the descriptors the network threads open for
    // themselves are already counted.
    int before = nettest::OpenDescriptors();
    tcp.Connect("127.0.0.1", std::to_string(closedPort));
    ASSERT_TRUE(nettest::Eventually([&] { return logs.CountContaining(LogLevel::Information, "Connection refused") == 2; }));
    // A station that is not there is an ordinary event: it is logged as information, not as an
    // error.
    EXPECT_EQ(logs.Count(LogLevel::Error), 0u);
    EXPECT_EQ(w.connects.load(), 2);
    EXPECT_EQ(w.finishes.load(), 0);
    EXPECT_TRUE(nettest::Eventually([&] { return nettest::OpenDescriptors() == before; }));
    gate->Close();
}

TEST(Tcp, AClosedGateStopsLaterCompletions)
{
    engine::NetworkThreads net(2);
    net.Start();
    Sink sink;
    auto w = std::make_unique<Writer>();
    auto gate = Tcp::Gate::Make(w.get());
    Tcp tcp(net.Context());
    tcp.SetITCPHandler(gate);
    w->tcp = &tcp;
    // Closed before the connect even starts, so every completion of this connection finds the gate
    // shut.
    gate->Close();
    w.reset(); // the handler is gone: a completion touching it would crash
    tcp.Connect("127.0.0.1", std::to_string(sink.Port()));
    // The sink counts a connection when it ends, so this shows it was made and closed again with
    // no handler left to do it.
    EXPECT_TRUE(nettest::Eventually([&] { return sink.served.load() == 1; }));
}

}
