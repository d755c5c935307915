#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tools/station/SafeName.h"
#include "tools/station/SetStore.h"

namespace {

namespace fs = std::filesystem;
using station::SetStore;
using station::SetToStore;

const std::string JPEG = "\xFF\xD8 photo \xFF\xD9";

SetToStore Set(const std::string& name, const std::string& sha, std::chrono::system_clock::time_point when)
{
    SetToStore s;
    s.name = name;
    s.sender = "127.0.0.1:5000";
    s.when = when;
    s.messageSha256 = sha;
    s.photos.push_back({ "VISAGE", std::span(reinterpret_cast<const std::uint8_t*>(JPEG.data()), JPEG.size()), "aa", false });
    s.photos.push_back({ "GROSPLAN", std::span(reinterpret_cast<const std::uint8_t*>(JPEG.data()), JPEG.size()), "bb", false });
    return s;
}

std::string Sha(char c) { return std::string(64, c); }

std::vector<std::string> Folders(const fs::path& dir)
{
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        if (!e.path().filename().string().starts_with("."))
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// What the manifest says of a set is read back as it was written, whatever
// the name's bytes and whatever a hook added.
TEST(SetStoreManifest, IsReadBackAsWritten)
{
    for (std::string name : { std::string("Dupont Marie"), std::string("Jos\xC3\xA9;\"x\"\\"), std::string("a\xFF\n"),
             std::string("") }) {
        auto set = Set(name, Sha('c'), std::chrono::system_clock::now());
        station::ManifestExtra extra;
        extra.set = { { "study_uid", "\"1.2.3\"" }, { "sha256", "\"not the message's\"" } };
        extra.photos = { { { "dicom", "\"VISAGE.dcm\"" } } };
        auto m = SetStore::ReadManifest(SetStore::Manifest(set, extra));
        ASSERT_TRUE(m) << name;
        EXPECT_EQ(m->name, name);
        EXPECT_EQ(m->messageSha256, Sha('c'));
        EXPECT_EQ(m->photos, 2u);
    }
    EXPECT_FALSE(SetStore::ReadManifest("{ \"name\": \"x\" }"));
    EXPECT_FALSE(SetStore::ReadManifest(""));
}

// Logs tell sets of one second and one name apart by their folder's "-2",
// without the name.
TEST(SetStoreLabels, TellSetsOfOneSecondApartWithoutTheName)
{
    qvtest::TempDir dir;
    SetStore store(dir / "out");
    auto when = std::chrono::system_clock::now();
    auto first = store.Store(Set("Dupont-2", Sha('a'), when));
    auto second = store.Store(Set("Dupont-2", Sha('b'), when));
    auto third = store.Store(Set("Dupont-2", Sha('d'), when));
    std::string stamp = SetStore::UtcStamp(when);
    EXPECT_EQ(SetStore::SetLabel(first.filename().string(), "Dupont-2"), "set " + stamp + " with a name of 8 bytes");
    EXPECT_EQ(SetStore::SetLabel(second.filename().string(), "Dupont-2"), "set " + stamp + "-...-2 with a name of 8 bytes");
    EXPECT_EQ(SetStore::SetLabel(third.filename().string(), "Dupont-2"), "set " + stamp + "-...-3 with a name of 8 bytes");
    // A name whose safe form differs from its bytes still finds its suffix.
    auto odd = store.Store(Set("a/b\xFF", Sha('e'), when));
    EXPECT_EQ(SetStore::SetLabel(odd.filename().string(), "a/b\xFF"), "set " + stamp + " with a name of 4 bytes");
}

// One message, one set: the same message again gives the set it has, also
// to a store opened later on the same folder, and nothing is written twice.
TEST(SetStoreOnce, TheSameMessageIsStoredOnce)
{
    qvtest::TempDir dir;
    std::atomic<int> hooked { 0 };
    station::StoreHooks hooks;
    hooks.stored = [&](const fs::path&, const SetToStore&) { ++hooked; };
    auto when = std::chrono::system_clock::now();
    fs::path folder;
    {
        SetStore store(dir / "out", hooks);
        auto set = Set("Dupont", Sha('a'), when);
        auto first = store.Store(set, {});
        EXPECT_FALSE(first.storedBefore);
        folder = first.folder;
        auto again = Set("Dupont", Sha('a'), when + std::chrono::seconds(5));
        auto second = store.Store(again, {});
        EXPECT_TRUE(second.storedBefore);
        EXPECT_EQ(second.folder, folder);
        EXPECT_EQ(second.photos, 2u);
        auto other = Set("Dupont", Sha('b'), when);
        EXPECT_FALSE(store.Store(other, {}).storedBefore);
    }
    EXPECT_EQ(hooked, 2) << "the stored hook (the forwarding) runs once per set";
    EXPECT_EQ(Folders(dir / "out").size(), 2u);

    SetStore reopened(dir / "out", hooks);
    auto set = Set("Dupont", Sha('a'), when + std::chrono::hours(1));
    auto third = reopened.Store(set, {});
    EXPECT_TRUE(third.storedBefore) << "known again from the manifests at start";
    EXPECT_EQ(third.folder, folder);
    EXPECT_EQ(hooked, 2);
    EXPECT_EQ(Folders(dir / "out").size(), 2u);

    // A set removed from the folder since is stored anew.
    fs::remove_all(folder);
    auto fourth = reopened.Store(set, {});
    EXPECT_FALSE(fourth.storedBefore);
    EXPECT_EQ(Folders(dir / "out").size(), 2u);
}

// The same message twice at once: the second waits for the first and gets
// its set rather than writing its own.
TEST(SetStoreOnce, TheSameMessageTwiceAtOnceIsStoredOnce)
{
    qvtest::TempDir dir;
    std::atomic<bool> entered { false }, release { false };
    station::StoreHooks hooks;
    hooks.sync = [&](int fd, const fs::path&) {
        // Only the first sync of all waits: the first set stays half written.
        if (!entered.exchange(true))
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ::fsync(fd);
    };
    SetStore store(dir / "out", hooks);
    auto when = std::chrono::system_clock::now();
    station::StoreResult first, second;
    std::thread a([&] {
        auto s = Set("Dupont", Sha('a'), when);
        first = store.Store(s, {});
    });
    while (!entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::atomic<bool> secondDone { false };
    std::thread b([&] {
        auto s = Set("Dupont", Sha('a'), when);
        second = store.Store(s, {});
        secondDone = true;
    });
    // A second that wrote its own set would be done by now; one that waits is not.
    for (int i = 0; i < 150 && !secondDone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(secondDone) << "the second did not wait for the first";
    release = true;
    a.join();
    b.join();
    EXPECT_FALSE(first.storedBefore);
    EXPECT_TRUE(second.storedBefore);
    EXPECT_EQ(second.folder, first.folder);
    EXPECT_EQ(Folders(dir / "out").size(), 1u);
}

}
