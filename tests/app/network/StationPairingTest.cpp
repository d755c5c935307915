/*
 * Pairs a tablet with a real station over the loopback address and then sends to it, checking that
 * the station's key, not its name or address, decides who gets the photos. The test opens a
 * pairing window on the station, types the code on the tablet side and waits for the answer from
 * the tablet's network thread. What was learned is kept in a data folder, which some checks read
 * again through a fresh object. Stations and tablets work in temporary folders, declared first so
 * that they outlast both.
 */
#include <gtest/gtest.h>

#include <future>

#include <asio/executor_work_guard.hpp>

#include "app/network/PairedStations.h"
#include "app/network/StationPairing.h"
#include "engine/gfx/Jpeg.h"
#include "tests/support/StationRunner.h"
#include "tests/support/TempDir.h"
#include "tools/station/PairingWindow.h"

namespace fs = std::filesystem;

namespace {

// The tablet's network thread, and what it keeps in a data folder of its own.
struct TabletSide {
    // The members are built in their declared order: the identity comes from the book, and the
    // thread is last because it runs the io context as soon as it exists.
    explicit TabletSide(const fs::path& data)
        : book(data)
        , identity(book.TabletIdentity("Ward tablet"))
        , thread([this] { io.run(); })
    {
    }
    ~TabletSide()
    {
        // The work guard keeps run() from returning while the tablet is idle. It has to go first,
        // or join would wait for ever.
        work.reset();
        thread.join();
    }
    StationPairing::PairResult Pair(qvtest::StationRunner& st, const std::string& typed)
    {
        // The callback fills this local promise from the network thread, and get() blocks until
        // then, so the reference it captured stays valid. A callback that never came would hang
        // the test.
        std::promise<StationPairing::PairResult> p;
        StationPairing::Pair(io, "127.0.0.1", st->TlsPort(), typed, identity, "Ward tablet", book,
            [&](const StationPairing::PairResult& r) { p.set_value(r); });
        return p.get_future().get();
    }
    StationPairing::SendResult Send(const PairedStations::Station& to, const std::string& message)
    {
        std::promise<StationPairing::SendResult> p;
        StationPairing::Send(io, "127.0.0.1", to, identity, TlsLink::Bytes(message),
            [&](const StationPairing::SendResult& r) { p.set_value(r); });
        return p.get_future().get();
    }

    PairedStations book;
    secure::Identity identity;
    asio::io_context io;
    // Made before the thread starts; with nothing queued yet, run() would otherwise return at once
    // and no later call would be served.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::thread thread;
};

// Opens the window on the identity folder of the running station, for its current key and from the
// present time, and gives back the code a person would type.
std::string OpenWindow(qvtest::StationRunner& st)
{
    return station::PairingWindow(st->Folder() / ".station-identity")
        .Open(st->Identity().KeyFingerprint(), std::chrono::system_clock::now())
        .Text();
}

// Builds a message with one photo. The size field is taken from the encoded JPEG, since the
// photo's bytes follow the header directly and only that number tells how many there are.
std::string Message(const std::string& name)
{
    engine::Texture t(8, 8);
    auto jpeg = engine::EncodeJpeg(t, 90);
    std::string photo(jpeg.begin(), jpeg.end());
    return "QuorvantelisSendData;" + name + ";VISAGE;" + std::to_string(photo.size()) + ";;;" + photo;
}

// Makes the station turn away tablets it has not paired with, so a stored set proves the pairing
// worked.
void Paired(station::StationOptions& o)
{
    o.acceptUnpaired = false;
}

TEST(StationPairing, ATypedCodePairsAndRecordsTheStationsWholeKey)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Room 2", Paired);
    TabletSide tablet(dir / "data");
    auto r = tablet.Pair(st, OpenWindow(st));
    ASSERT_EQ(r.ending, StationPairing::PairResult::Ending::Paired) << r.detail;
    EXPECT_EQ(r.station.name, "Room 2");
    // Read through a new object on the same folder, so the record must have reached the disk.
    auto kept = PairedStations(dir / "data").Find(st->Identity().KeyFingerprint());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->tlsPort, st->TlsPort());
    EXPECT_EQ(kept->name, "Room 2");
    EXPECT_TRUE(PairedStations(dir / "data").NamePaired("Room 2"));
    // Masked to the permission bits and compared for equality: read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(fs::status(dir / "data" / "paired-stations").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "data" / "identity" / "key.pem").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
    // Another tablet name still gives the same key, so the stored identity is reused, not made
    // again.
    EXPECT_EQ(PairedStations(dir / "data").TabletIdentity("x").KeyFingerprint(), tablet.identity.KeyFingerprint());
}

TEST(StationPairing, ACodeThatDoesNotReadReachesNoStation)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Room 2", Paired);
    TabletSide tablet(dir / "data");
    auto code = OpenWindow(st);
    std::string typo = code;
    // Picks a letter that surely differs from the first one, whatever the code begins with.
    typo[0] = typo[0] == 'A' ? 'B' : 'A';
    for (auto typed : { typo, code.substr(0, 10), std::string("hello") }) {
        auto r = tablet.Pair(st, typed);
        EXPECT_EQ(r.ending, StationPairing::PairResult::Ending::BadCode) << typed;
        EXPECT_FALSE(r.detail.empty());
    }
    // The bad codes must fail on the tablet, before the station sees anything; the right code then
    // still works in the same window.
    EXPECT_TRUE(st.Refused().empty()) << st.Log();
    EXPECT_EQ(tablet.Pair(st, code).ending, StationPairing::PairResult::Ending::Paired) << "no try was used up";
}

TEST(StationPairing, AReinstalledStationIsNotThePairedOneAndGetsNothing)
{
    qvtest::TempDir dir;
    TabletSide tablet(dir / "data");
    // Kept outside the block, because the pinned key and port are needed after the first station
    // is gone.
    PairedStations::Station pinned;
    {
        qvtest::StationRunner st((dir / "out").string(), "Room 2", Paired);
        auto r = tablet.Pair(st, OpenWindow(st));
        ASSERT_EQ(r.ending, StationPairing::PairResult::Ending::Paired) << r.detail;
        pinned = r.station;
        auto sent = tablet.Send(pinned, Message("Dupont"));
        EXPECT_TRUE(sent.answer.starts_with("QuorvantelisStored;1;")) << sent.answer << sent.detail << st.Log();
    }
    // Only the identity is removed, so the station started next has the same name and folder but
    // makes itself a new key. The block above has ended by now, which frees the port it takes
    // over.
    fs::remove_all(dir / "out" / ".station-identity");
    qvtest::StationRunner again((dir / "out").string(), "Room 2", [&](station::StationOptions& o) {
        o.acceptUnpaired = false;
        o.tlsPort = pinned.tlsPort; // the same address and port, another key
    });
    auto r = tablet.Send(pinned, Message("Martin"));
    EXPECT_EQ(r.ending, StationPairing::SendResult::Ending::IdentityChanged) << r.answer << r.detail;
    // The station notes the refusal on its own side, perhaps after the tablet has its result, so
    // the test waits before reading counts and log.
    ASSERT_TRUE(qvtest::StationRunner::WaitFor([&] { return !again.Refused().empty(); }));
    EXPECT_EQ(again->StoredCount() + again->RefusedCount(), 0u) << again.Log();
    EXPECT_NE(again.Log().find("TLS handshake with 127.0.0.1:"), std::string::npos) << again.Log();
}

}
