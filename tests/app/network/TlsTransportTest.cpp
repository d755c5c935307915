/*
 * Sends a small photo set over TLS to a real station on loopback, after pairing with it. TlsPress
 * holds the tablet's side: the book of paired stations, the identity taken from it, and an
 * io_context run on its own thread while the test thread polls the session. Pair comes before a
 * send, because the transport is built from the station record that Pair returns. One test sends
 * to the station it paired with, the other to a station that has taken its place with a new key.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <asio/executor_work_guard.hpp>

#include "app/network/PairedStations.h"
#include "app/network/SendSession.h"
#include "app/network/StationPairing.h"
#include "app/network/TlsTransport.h"
#include "engine/gfx/Jpeg.h"
#include "tests/support/StationRunner.h"
#include "tests/support/TempDir.h"
#include "tools/station/PairingWindow.h"

namespace fs = std::filesystem;

namespace {

// The kind is added to every byte, so the two pictures differ; the cast wraps the pattern at 256.
PhotoSet Photos()
{
    std::vector<PhotoSet::Photo> photos;
    for (auto kind : { TypeView::VISAGE, TypeView::ECARTEUR }) {
        engine::Texture t(64, 48);
        auto bytes = t.Data();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<int>(kind));
        t.Apply();
        photos.push_back({ kind, std::make_shared<const std::vector<std::uint8_t>>(engine::EncodeJpeg(t, 90)), nullptr });
    }
    return PhotoSet(std::move(photos));
}

// A press through the send session with the TLS transport, polled as the
// frame loop would until it is decided.
struct TlsPress {
    explicit TlsPress(const fs::path& data)
        : book(data)
        , tablet(book.TabletIdentity("Ward tablet"))
        , thread([this] { io.run(); })
    {
    }
    ~TlsPress()
    {
        // Without the guard run() returns once its remaining work is done. Joining first would
        // wait for ever.
        work.reset();
        thread.join();
    }
    PairedStations::Station Pair(qvtest::StationRunner& st)
    {
        // The window is opened in the identity folder of the running station, so that station can
        // honour the code.
        auto code = station::PairingWindow(st->Folder() / ".station-identity")
                        .Open(st->Identity().KeyFingerprint(), std::chrono::system_clock::now());
        std::promise<StationPairing::PairResult> p;
        StationPairing::Pair(io, "127.0.0.1", st->TlsPort(), code.Text(), tablet, "Ward tablet", book,
            [&](const StationPairing::PairResult& r) { p.set_value(r); });
        // Blocks until the callback has set the promise, which it captures by reference from this
        // frame.
        return p.get_future().get().station;
    }
    SendSession::Result Send(const PairedStations::Station& to)
    {
        auto transport = std::make_shared<TlsTransport>(io, tablet, to);
        SendSession session;
        session.confirmTimeout = 10;
        EXPECT_TRUE(session.Start(transport, "127.0.0.1", "7778", "Jos\xC3\xA9 Dupont", Photos()));
        std::optional<SendSession::Result> r;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // After 20 seconds without a result the loop ends, and Send reports Unconfirmed with "no
        // outcome", so a stalled send fails the test instead of hanging it.
        while (!(r = session.TakeResult()) && std::chrono::steady_clock::now() < until) {
            session.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(transport->IdentityChanged());
        return r.value_or(SendSession::Result { SendOutcome::Unconfirmed, "no outcome" });
    }

    // The order of the members matters: the identity is taken from the book, and the thread comes
    // last because it runs io as soon as it starts.
    PairedStations book;
    secure::Identity tablet;
    asio::io_context io;
    // Keeps run() from returning while nothing is queued yet.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::thread thread;
};

TEST(TlsTransport, ASendSessionOverItIsStoredAndConfirmedByThePairedStation)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Room 2", [](auto& o) { o.acceptUnpaired = false; });
    TlsPress press(dir / "data");
    auto paired = press.Pair(st);
    ASSERT_EQ(paired.key, st->Identity().KeyFingerprint());
    auto result = press.Send(paired);
    EXPECT_EQ(result.outcome, SendOutcome::Stored) << result.reason << st.Log();
    EXPECT_EQ(st->StoredCount(), 1u);
}

TEST(TlsTransport, AStationWithAnotherKeyIsNotSentOneByte)
{
    qvtest::TempDir dir;
    TlsPress press(dir / "data");
    PairedStations::Station paired;
    {
        qvtest::StationRunner st((dir / "out").string(), "Room 2", [](auto& o) { o.acceptUnpaired = false; });
        paired = press.Pair(st);
    }
    // The first station ended with the block above. With its identity folder gone, the next one
    // makes a new key but answers under the same name and port.
    fs::remove_all(dir / "out" / ".station-identity");
    qvtest::StationRunner again((dir / "out").string(), "Room 2", [&](station::StationOptions& o) {
        o.acceptUnpaired = false;
        o.tlsPort = paired.tlsPort;
    });
    auto transport = std::make_shared<TlsTransport>(press.io, press.tablet, paired);
    SendSession session;
    ASSERT_TRUE(session.Start(transport, "127.0.0.1", "7778", "Martin", Photos()));
    std::optional<SendSession::Result> r;
    // 4000 passes of at least 5 ms give the session 20 seconds or more.
    for (int i = 0; i < 4000 && !(r = session.TakeResult()); ++i) {
        session.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, SendOutcome::NotSent);
    EXPECT_TRUE(transport->IdentityChanged()) << "the press can say why";
    EXPECT_EQ(session.Progress(), 0.0);
    EXPECT_EQ(again->StoredCount() + again->RefusedCount(), 0u) << again.Log();
}

}
