/*
 * Checks how stations found on the network are listed and how the chosen one is matched with the
 * paired ones. Replies are handed straight to the discovery as bytes with a sender address, so no
 * socket is needed. The route then compares the chosen station's key and name with the book.
 */
#include <gtest/gtest.h>

#include "app/network/StationDiscovery.h"
#include "app/network/StationRoute.h"
#include "base/secure/SecureWire.h"
#include "tests/support/TempDir.h"

namespace {

// One repeated byte makes a whole fingerprint, so different numbers give keys that surely differ.
secure::Fingerprint Key(std::uint8_t b)
{
    secure::Fingerprint f {};
    f.fill(b);
    return f;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return { s.begin(), s.end() }; }

TEST(StationDiscoveryKeys, StationsAreToldApartByKeyAndOneAddressAddsAtMostFour)
{
    StationDiscovery d;
    std::string p = "QuorvantelisStation;";
    d.ReceiveData(Bytes(p + "Clinic" + secure::AnswerSuffix(Key(1), 7779)), "10.0.0.1");
    d.ReceiveData(Bytes(p + "Clinic" + secure::AnswerSuffix(Key(2), 7779)), "10.0.0.9");
    d.ReceiveData(Bytes(p + "Clinic" + secure::AnswerSuffix(Key(1), 7779)), "10.0.0.1"); // again
    d.ReceiveData(Bytes(p + "Old station"), "10.0.0.2");
    d.ReceiveData(Bytes(p + "Odd;" + secure::Hex(Key(3)) + ";0"), "10.0.0.3"); // no port: not pairable
    // These ten share a key and an address and differ only in name, yet they count as separate
    // entries until the address has four.
    for (int i = 0; i < 10; ++i)
        d.ReceiveData(Bytes(p + "Flood " + std::to_string(i) + secure::AnswerSuffix(Key(9), 7779)), "10.0.0.66");
    auto all = d.Stations();
    // Two Clinics, the old station, Odd and four of the flood make eight; the repeated Clinic adds
    // none.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0].Key(), Key(1));
    EXPECT_EQ(all[0].TlsPort(), 7779);
    EXPECT_EQ(all[1].Name(), "Clinic");
    EXPECT_EQ(all[1].Key(), Key(2));
    EXPECT_FALSE(all[2].Key());
    EXPECT_FALSE(all[3].Key());
    EXPECT_EQ(all[3].Name(), "Odd");
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Server& s) { return s.Address() == "10.0.0.66"; }), 4);
}

TEST(StationRoute, OnlyThePinnedKeyGoesOverTlsAndAPairedNameWithAnotherKeyGetsNothing)
{
    qvtest::TempDir dir;
    PairedStations book(dir.Path());
    book.Add({ Key(1), 7779, "Clinic" });
    using Kind = StationRoute::Kind;
    struct Case {
        const char* what;
        Server chosen;
        Kind kind;
    } cases[] = {
        { "the paired station", Server("Clinic", "10.0.0.1", Key(1), 8779), Kind::Paired },
        { "renamed, same key", Server("Clinic 2", "10.0.0.1", Key(1), 7779), Kind::Paired },
        { "its name, another key", Server("Clinic", "10.0.0.9", Key(2), 7779), Kind::IdentityChanged },
        { "its name, no key", Server("Clinic", "10.0.0.9"), Kind::IdentityChanged },
        { "another station", Server("Room 5", "10.0.0.5", Key(5), 7779), Kind::Unpaired },
        { "an old station", Server("Room 6", "10.0.0.6"), Kind::Unpaired },
    };
    for (auto& c : cases) {
        // The key is what counts first: a match is Paired even under a new name. Without it, a
        // name found in the book means IdentityChanged, and a name not found means Unpaired.
        auto r = StationRoute::For(c.chosen, book);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        if (r.kind == Kind::Paired) {
            EXPECT_EQ(r.station.key, Key(1)) << c.what;
            // The port comes from what the station announces now: the first case gives 8779
            // although the book holds 7779.
            EXPECT_EQ(r.station.tlsPort, c.chosen.TlsPort()) << c.what;
        }
    }
}

}
