/*
 * Tests discovery over UDP on loopback and the choice of the machine's own address. A search sends
 * a text to the destination, then passes incoming datagrams through a gate to the handler until it
 * is stopped or replaced. Peer plays the station with blocking calls on the test thread, while
 * answers arrive on the network threads and are gathered by Collect. The address test needs no
 * network, as it passes in made-up interface lists.
 */
#include <gtest/gtest.h>

#include <mutex>

#include <asio/ip/udp.hpp>

#include "app/network/Udp.h"
#include "engine/net/NetworkThreads.h"
#include "tests/app/network/NetTestSupport.h"
#include "tests/support/LogCapture.h"

using asio::ip::udp;

namespace {

// Stores answers in order of arrival under a lock, because they come from network threads. Tests
// wait on Count first and then read got directly, at a point where no further answer is expected.
struct Collect : IUDPHandler {
    std::mutex m;
    std::vector<std::pair<std::vector<std::uint8_t>, std::string>> got;
    void ReceiveData(std::vector<std::uint8_t> d, std::string a) override
    {
        std::lock_guard l(m);
        got.emplace_back(std::move(d), std::move(a));
    }
    std::size_t Count()
    {
        std::lock_guard l(m);
        return got.size();
    }
};

// A fake station on loopback: reads the request, answers with given payloads.
struct Peer {
    asio::io_context io;
    udp::socket s { io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0) };
    std::uint16_t Port() { return s.local_endpoint().port(); }
    // Blocks until a datagram arrives and needs no running io_context. The returned sender address
    // is the search's own socket, where answers must go.
    std::pair<std::string, udp::endpoint> Read()
    {
        char buf[1024];
        udp::endpoint from;
        auto n = s.receive_from(asio::buffer(buf), from);
        return { std::string(buf, n), from };
    }
};

// The network threads are destroyed after the handler, because net is declared before it. TearDown
// therefore closes the gate first, so that no late answer reaches a handler that is gone.
class UdpLoopback : public ::testing::Test {
protected:
    qvtest::LogCapture logs;
    engine::NetworkThreads net { 2 };
    Collect handler;
    std::shared_ptr<Udp::Gate> gate = Udp::Gate::Make(&handler);
    Peer peer;
    void SetUp() override { net.Start(); }
    void TearDown() override { gate->Close(); }
};

TEST_F(UdpLoopback, RequestIsTheTextsBytesAndAnswersReachTheHandler)
{
    Udp udp(net.Context());
    udp.SetIUDPHandler(gate);
    udp.SetDestination("127.0.0.1", peer.Port());
    udp.SendMessageAndWaitAnswer("Hello");
    EXPECT_TRUE(udp.IsSearch());
    EXPECT_TRUE(logs.Contains("Start send buffer"));
    auto [request, from] = peer.Read();
    EXPECT_EQ(request, "Hello");
    // Even an empty datagram is passed on as an answer; it neither ends the search nor gets
    // dropped.
    peer.s.send_to(asio::buffer(std::string("")), from);
    peer.s.send_to(asio::buffer(std::string("P;Room")), from);
    ASSERT_TRUE(nettest::Eventually([&] { return handler.Count() == 2; }));
    EXPECT_TRUE(handler.got[0].first.empty()) << "an empty datagram is an empty array";
    EXPECT_EQ(std::string(handler.got[1].first.begin(), handler.got[1].first.end()), "P;Room");
    EXPECT_EQ(handler.got[1].second, "127.0.0.1");

    udp.StopSearch();
    EXPECT_FALSE(udp.IsSearch());
    // Sent to the first search's address after the stop. Had it been delivered, it would be got[2]
    // in place of "second".
    peer.s.send_to(asio::buffer(std::string("late")), from);
    // A new search's answer comes after the late one would have.
    udp.SendMessageAndWaitAnswer("Again");
    auto [again, from2] = peer.Read();
    peer.s.send_to(asio::buffer(std::string("second")), from2);
    ASSERT_TRUE(nettest::Eventually([&] { return handler.Count() == 3; }));
    EXPECT_EQ(std::string(handler.got[2].first.begin(), handler.got[2].first.end()), "second");
    udp.StopSearch();
}

TEST_F(UdpLoopback, AccentedLettersTakeTwoBytes)
{
    Udp udp(net.Context());
    udp.SetDestination("127.0.0.1", peer.Port());
    // Two accented letters of two bytes and one plain letter: 2 + 1 + 2 = 5 bytes on the wire.
    udp.SendMessageAndWaitAnswer("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(peer.Read().first.size(), 5u);
    udp.StopSearch();
}

TEST_F(UdpLoopback, ANewSearchClosesTheRunningOnesSocket)
{
    Udp udp(net.Context());
    udp.SetIUDPHandler(gate);
    udp.SetDestination("127.0.0.1", peer.Port());
    udp.SendMessageAndWaitAnswer("one");
    // Taken with one search running. Twenty more searches must leave the count unchanged, and it
    // is compared without waiting, so the old socket has to be closed by the time the call
    // returns.
    int during = nettest::OpenDescriptors();
    for (int i = 0; i < 20; ++i)
        udp.SendMessageAndWaitAnswer("more");
    EXPECT_EQ(nettest::OpenDescriptors(), during);
    udp.StopSearch();
}

TEST_F(UdpLoopback, ARequestThatCannotBeSentClosesItsSocketAndReachesTheCaller)
{
    Udp udp(net.Context());
    udp.SetIUDPHandler(gate);
    // Port 0 is no destination: the send fails at once.
    udp.SetDestination("127.0.0.1", 0);
    EXPECT_THROW(udp.SendMessageAndWaitAnswer("x"), std::system_error); // opens the threads' own descriptors
    int before = nettest::OpenDescriptors();
    for (int i = 0; i < 5; ++i)
        EXPECT_THROW(udp.SendMessageAndWaitAnswer("x"), std::system_error);
    // A failed send must not leave the object in the searching state.
    EXPECT_FALSE(udp.IsSearch());
    EXPECT_TRUE(nettest::Eventually([&] { return nettest::OpenDescriptors() == before; }));
}

// Both calls must be harmless when no socket was ever opened.
TEST_F(UdpLoopback, CloseAndStopBeforeAnySearchDoNothing)
{
    Udp udp(net.Context());
    udp.Close();
    udp.StopSearch();
    EXPECT_FALSE(udp.IsSearch());
}

TEST(UdpAddress, TheUpInterfaceThatReceivedMostWins)
{
    using I = Udp::InterfaceInfo;
    using A = Udp::AddressInfo;
    // The two flags mark an IPv4 address and a loopback address. Only IPv4 addresses that are not
    // loopback are valid, so both of these are rejected.
    A lo { "127.0.0.1", true, true }, v6 { "fe80::1", false, false };
    std::vector<I> only { { "lo", true, 900, { lo } } };
    EXPECT_EQ(Udp::GetIPAddress(only), std::nullopt) << "loopback only";
    // A valid address is not enough: an interface that has received zero bytes is not chosen.
    std::vector<I> silent { { "eth0", true, 0, { A { "10.0.0.2", true, false } } } };
    EXPECT_EQ(Udp::GetIPAddress(silent), std::nullopt) << "nothing received";
    // lo has the most bytes but no valid address, and eth1 with 999 is down. Of the rest, wlan0
    // and eth2 tie at 300 and beat eth0 with 100; wlan0 comes first, and its last valid address is
    // 192.168.1.6.
    std::vector<I> several {
        { "lo", true, 5000, { lo } },
        { "eth0", true, 100, { A { "10.0.0.2", true, false } } },
        { "wlan0", true, 300, { v6, A { "192.168.1.5", true, false }, A { "192.168.1.6", true, false } } },
        { "eth1", false, 999, { A { "10.1.0.2", true, false } } },
        { "eth2", true, 300, { A { "10.2.0.2", true, false } } },
    };
    EXPECT_EQ(Udp::GetIPAddress(several), "192.168.1.6") << "most bytes, earlier on a tie, last valid address";
    EXPECT_FALSE(Udp::IPIsValid(v6));
    EXPECT_FALSE(Udp::IPIsValid(lo));
}

}
