#include <gtest/gtest.h>

#include <fstream>

#include "app/network/PairedStations.h"
#include "frontend/BuiltInStation.h"
#include "tools/station/PairedDevices.h"
#include "tests/support/TempDir.h"

TEST(BuiltInStation, ListsOnlySetsRenamedIntoPlaceAndPointsTheApplicationAtItself)
{
    qvtest::TempDir dir;
    SceneValues values;
    frontend::BuiltInStation station(dir / "station", values, "Room 2");
    // A set still being written already holds its manifest just before it is
    // renamed; reading it then would race the rename.
    for (const char* folder : { ".incoming-Ab12Cd", "20261223T101500Z-Ana", "20261223T101501Z-Ana" }) {
        std::filesystem::create_directories(station.Folder() / folder);
        std::ofstream(station.Folder() / folder / "manifest.json") << "{}";
    }
    // This name looks final but the folder has no manifest, so it is left out too; the
    // dot-prefixed folder is left out although it has one.
    std::filesystem::create_directories(station.Folder() / "20261223T101502Z-unfinished");
    EXPECT_EQ(station.StoredSets(), (std::vector<std::filesystem::path> {
        station.Folder() / "20261223T101500Z-Ana", station.Folder() / "20261223T101501Z-Ana" }));

    // The expected ports are asked from the station itself; the transfer port is kept as text,
    // hence the conversion.
    station.Adopt(values);
    EXPECT_EQ(values.discoveryAddress, "127.0.0.1");
    EXPECT_EQ(values.discoveryPort, station.DiscoveryPort());
    EXPECT_EQ(values.transferPort, std::to_string(station.TransferPort()));
    EXPECT_NE(station.DiscoveryPort(), 7777);
}

// The demo's tablet starts paired: both sides hold each other's key, so a
// send goes over TLS and the station takes it.
TEST(BuiltInStation, PairsATabletFolderWithTheStationAsAPersonWouldWithItsCode)
{
    qvtest::TempDir dir;
    SceneValues values;
    frontend::BuiltInStation station(dir / "station", values, "Room 2");
    station.PairTablet(dir / "tablet", "Demo tablet");
    auto paired = PairedStations(dir / "tablet").All();
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_EQ(paired[0].name, "Room 2");
    auto devices = station::PairedDevices(station.Folder()).All();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].label, "Demo tablet");
    EXPECT_EQ(devices[0].key, PairedStations(dir / "tablet").TabletIdentity("Demo tablet").KeyFingerprint());
}
