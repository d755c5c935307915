#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "app/slots/View.h"
#include "base/JpegComment.h"
#include "base/Verdict.h"
#include "tests/station/StationHarness.h"
#include "tests/support/TempDir.h"
#include "tools/station/Connection.h"
#include "tools/station/JpegCheck.h"

namespace fs = std::filesystem;
using asio::ip::udp;
using namespace stationtest;
using base::Refusal;

namespace {

// The station's answer to one datagram, or "" when none comes within the
// time (give a short one where no answer is the point).
std::string Ask(std::uint16_t port, const std::string& payload, std::chrono::milliseconds within = std::chrono::seconds(10))
{
    asio::io_context io;
    udp::socket s(io, udp::endpoint(udp::v4(), 0));
    s.send_to(asio::buffer(payload), udp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    char buf[512];
    udp::endpoint from;
    std::string out;
    s.async_receive_from(asio::buffer(buf), from, [&](const asio::error_code& ec, std::size_t n) {
        if (!ec)
            out.assign(buf, n);
    });
    io.run_for(within);
    return out;
}

// Fixed pixels and a fixed seed give the same photo at each call, so the message's size depends on
// the name alone: Good("Nexta") is exactly one byte longer than Good(). The size limit cases below
// rely on this.
std::string Good(const std::string& name = "Next") { return Message(name, { { "VISAGE", Jpeg(16, 16, 3) } }); }

TEST(Station, StoresAWholeSetAndSaysSoWithTheMessagesDigest)
{
    qvtest::TempDir dir;
    Running st(dir / "out");
    EXPECT_EQ(Ask(st->DiscoveryPort(), "QuorvantelisSearch"), Answer(st));
    EXPECT_EQ(Ask(st->DiscoveryPort(), "QuorvantelisSearchX", std::chrono::milliseconds(300)), "");

    std::string a = Jpeg(32, 24, 1, std::string(base::TEST_CAMERA_COMMENT)), b = Jpeg(40, 8, 2);
    std::string m = Message("Jos\xC3\xA9;x", { { "VISAGE", a }, { "ECARTEUR2", b } });
    EXPECT_EQ(Transfer(st.Port(), m), "QuorvantelisStored;2;" + Sha(m) + ";;\n");
    ASSERT_EQ(st.Stored().size(), 1u) << st.Log();
    auto sets = Sets(dir / "out");
    ASSERT_EQ(sets.size(), 1u);
    auto folder = sets[0];
    EXPECT_TRUE(folder.filename().string().ends_with("-Jos\xC3\xA9;x")) << folder;
    EXPECT_EQ(Read(folder / "VISAGE.jpg"), a);
    EXPECT_EQ(Read(folder / "ECARTEUR2.jpg"), b);
    std::string manifest = Read(folder / "manifest.json");
    for (std::string part : std::vector<std::string> { "\"name\": \"Jos\xC3\xA9;x\"", "\"name_hex\": \"4a6f73c3a93b78\"", "\"sender\": \"127.0.0.1:",
             "\"sha256\": \"" + Sha(m) + "\"", "\"size\": " + std::to_string(b.size()), "\"sha256\": \"" + Sha(a) + "\"",
             std::string("\"kind\": \"VISAGE\", \"file\": \"VISAGE.jpg\", \"size\": ") + std::to_string(a.size()) })
        EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
    // The test camera's photo says so; the other does not.
    auto visage = manifest.find("\"VISAGE\""), ecarteur = manifest.find("\"ECARTEUR2\"");
    EXPECT_NE(manifest.find("\"test_camera\": true", visage), std::string::npos);
    EXPECT_LT(manifest.find("\"test_camera\": true", visage), ecarteur);
    EXPECT_NE(manifest.find("\"test_camera\": false", ecarteur), std::string::npos);

    struct stat s {};
    for (auto p : { dir / "out", folder }) {
        ASSERT_EQ(stat(p.c_str(), &s), 0);
        EXPECT_EQ(s.st_mode & 0777, 0700u) << p;
    }
    for (auto p : { folder / "VISAGE.jpg", folder / "manifest.json" }) {
        ASSERT_EQ(stat(p.c_str(), &s), 0);
        EXPECT_EQ(s.st_mode & 0777, 0600u) << p;
    }
    // The log names the set by its time and the name's length, never the name.
    auto line = st.Stored()[0];
    EXPECT_NE(line.find("VISAGE,ECARTEUR2"), std::string::npos) << line;
    EXPECT_NE(line.find("127.0.0.1:"), std::string::npos) << line;
    EXPECT_NE(line.find("name of 7 bytes"), std::string::npos) << line;
    EXPECT_NE(line.find(folder.filename().string().substr(0, 16)), std::string::npos) << line;
    EXPECT_EQ(line.find("Jos"), std::string::npos) << line;
}

TEST(Station, ASenderThatNeverReadsStillHasItsSetStored)
{
    qvtest::TempDir dir;
    Running st(dir / "out");
    for (unsigned i = 0; i < 3; ++i) {
        Sender s(st.Port());
        ASSERT_TRUE(s.Write(Message("Same", { { "VISAGE", Jpeg(16, 16, 10 + i) } })));
        s.Close();
    }
    ASSERT_TRUE(Running::WaitFor([&] { return st->StoredCount() == 3; })) << st.Log();
    EXPECT_EQ(Sets(dir / "out").size(), 3u) << "three sets of one name in one second all stay";
    EXPECT_TRUE(st.Refused().empty()) << st.Log();
}

TEST(Station, ANameThatLooksLikeAPathStaysInsideTheFolder)
{
    qvtest::TempDir dir;
    // From out, the name ../../x would lead to a/x. The two parent folders keep such an escape
    // inside the temporary folder, where the last two checks would see it as an extra entry.
    fs::create_directories(dir / "a" / "b");
    Running st(dir / "a" / "b" / "out");
    EXPECT_TRUE(Transfer(st.Port(), Good("../../x")).starts_with("QuorvantelisStored;1;"));
    auto sets = Sets(dir / "a" / "b" / "out");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(sets[0].filename().string().ends_with("-_._.._x")) << sets[0];
    EXPECT_EQ(Sets(dir / "a").size(), 1u);
    EXPECT_EQ(Sets(dir.Path()).size(), 1u);
}

TEST(Station, TheManifestIsValidJsonWhateverTheNamesBytes)
{
    qvtest::TempDir dir;
    Running st(dir / "out");
    // The literal is split before B because a hex escape takes in as many hex digits as follow,
    // and B is one.
    std::string name = "A\x01\x10\x1F\x7F\"\\\xFF" "B";
    EXPECT_TRUE(Transfer(st.Port(), Good(name)).starts_with("QuorvantelisStored;1;")) << st.Log();
    auto sets = Sets(dir / "out");
    ASSERT_EQ(sets.size(), 1u);
    std::string manifest = Read(sets[0] / "manifest.json");
    EXPECT_NE(manifest.find("\"name\": \"A\\u0001\\u0010\\u001f\\u007f\\\"\\\\\xEF\xBF\xBD" "B\""), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("\"name_hex\": \"4101101f7f225cff42\""), std::string::npos) << manifest;
    // As unsigned char, the bytes of UTF-8 characters count as 128 and up; as a signed char they
    // would be negative and fail the test. Newlines are allowed as layout.
    for (unsigned char c : manifest)
        EXPECT_TRUE(c >= 0x20 || c == '\n') << "raw control byte " << int(c);
}

// A name the application lets the user type is one the station stores.
TEST(Station, NamesHoldingSemicolonsAreStoredWhole)
{
    qvtest::TempDir dir;
    Running st(dir / "out");
    for (std::string name : std::vector<std::string> { "A;B;0", "Dupont;X;0", "a;;;b" }) {
        EXPECT_TRUE(Transfer(st.Port(), Good(name)).starts_with("QuorvantelisStored;1;")) << name << st.Log();
        auto sets = Sets(dir / "out");
        ASSERT_FALSE(sets.empty());
        EXPECT_NE(Read(sets.back() / "manifest.json").find("\"name\": \"" + name + "\""), std::string::npos) << name;
        // Sets sorts by name, and sets made in the same second need not sort in order of arrival.
        // Removing this one makes the next round's set the only one, so back() is the right one.
        fs::remove_all(sets.back());
    }
}

// What a refusing station does to the conversation: the sender is told
// why, nothing is stored, and the station serves the next sender.
// The station a conversation talks to; it reads as its transfer port.
struct Peer {
    Running& station;
    operator std::uint16_t() const { return station.Port(); }
};

struct Refused {
    const char* what;
    std::function<void(station::StationOptions&)> tune;
    std::function<std::string(Peer)> converse; // the verdict
    Refusal refusal;
    const char* detail;
    station::StoreHooks hooks = {};
};

std::string SendAndRead(std::uint16_t port, const std::string& bytes)
{
    Sender s(port);
    // The result is ignored because a station that refuses early may close before it has taken the
    // whole message. The verdict is what counts.
    s.Write(bytes);
    s.HalfClose();
    return s.Verdict();
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string FourOfOneSize()
{
    // Just the header, promising 4 × 300 = 1200 bytes of photos that the cases leave out wholly or
    // in part.
    return "QuorvantelisSendData;Dupont Jean;VISAGE;300;GROSPLAN;300;ECARTEUR;300;ECARTEUR2;300;;;";
}

station::StoreHooks FailingSync(int error)
{
    station::StoreHooks h;
    h.sync = [error](int, const fs::path&) {
        errno = error;
        return -1;
    };
    return h;
}

// A disk with room for the station's margin and `bytes` more.
station::StoreHooks LittleRoom(std::uint64_t bytes)
{
    station::StoreHooks h;
    h.freeBytes = [bytes] { return station::SetStore::MIN_FREE_BYTES + bytes; };
    return h;
}

void PrintTo(const Refused& r, std::ostream* os) { *os << r.what; }

class StationRefuses : public ::testing::TestWithParam<Refused> { };

TEST_P(StationRefuses, SaysWhyStoresNothingAndServesTheNext)
{
    qvtest::TempDir dir;
    auto& param = GetParam();
    std::unique_ptr<Running> st;
    {
        auto hooks = param.hooks;
        st = std::make_unique<Running>(dir / "out", param.tune, hooks);
    }
    std::string verdict = param.converse(Peer { *st });
    EXPECT_EQ(verdict, base::RefusedLine(param.refusal)) << st->Log();
    ASSERT_TRUE(Running::WaitFor([&] { return (*st)->RefusedCount() >= 1; })) << st->Log();
    bool logged = false;
    for (auto& l : st->Refused())
        logged |= l.find("refused 127.0.0.1:") != std::string::npos
            && l.find(std::string(base::RefusalName(param.refusal))) != std::string::npos
            && l.find(param.detail) != std::string::npos;
    EXPECT_TRUE(logged) << st->Log();
    EXPECT_TRUE(Sets(dir / "out").empty());
    // A set's folder is made at its header: one cut off by the conversation
    // goes as soon as the station has seen it end.
    EXPECT_TRUE(Running::WaitFor([&] { return Hidden(dir / "out", ".incoming-").empty(); }));
    EXPECT_EQ((*st)->StoredCount(), 0u);

    if (param.hooks.sync || param.hooks.freeBytes)
        return; // that station can store nothing at all
    EXPECT_EQ(Ask((*st)->DiscoveryPort(), "QuorvantelisSearch"), Answer(*st));
    std::string good = Good();
    EXPECT_EQ(Transfer(st->Port(), good), "QuorvantelisStored;1;" + Sha(good) + ";;\n") << st->Log();
}

// Writes the bytes and reads the verdict without closing the sending side.
std::string WriteThenRead(std::uint16_t port, const std::string& bytes)
{
    Sender s(port);
    s.Write(bytes);
    return s.Verdict();
}

INSTANTIATE_TEST_SUITE_P(Messages, StationRefuses,
    ::testing::Values(
        Refused { "NoHeaderEnd", {}, [](auto p) { return SendAndRead(p, "QuorvantelisSendData;A;VISAGE;10;"); },
            Refusal::Malformed, "header's end" },
        Refused { "ForeignTag", {}, [](auto p) { return WriteThenRead(p, "GET / HTTP/1.1\r\n\r\n"); }, Refusal::Malformed,
            "no transfer tag" },
        Refused { "CutRightAfterTheHeader", {}, [](auto p) { return SendAndRead(p, FourOfOneSize()); },
            Refusal::Malformed, "cut after" },
        Refused { "CutAfterTheThirdPhoto", {},
            [](auto p) {
                std::string j = Jpeg(8, 8);
                j.resize(300, '\xD9');
                return SendAndRead(p, FourOfOneSize() + j + j + j);
            },
            Refusal::Malformed, "cut after" },
        Refused { "NegativeSize", {}, [](auto p) { return SendAndRead(p, "QuorvantelisSendData;A;VISAGE;-5;;;"); },
            Refusal::Malformed, "header's end" },
        Refused { "SizeTwoToThe63", {},
            [](auto p) { return SendAndRead(p, "QuorvantelisSendData;A;VISAGE;9223372036854775808;;;"); },
            Refusal::Malformed, "not a size" },
        Refused { "NoPhoto", {}, [](auto p) { return SendAndRead(p, "QuorvantelisSendData;Test;;;"); },
            Refusal::Malformed, "header's end" },
        Refused { "MoreBytesThanTheSizes", {}, [](auto p) { return SendAndRead(p, Good() + "x"); }, Refusal::Malformed,
            "more bytes" },
        Refused { "KindTwice", {},
            [](auto p) { return SendAndRead(p, Message("A", { { "VISAGE", Jpeg() }, { "VISAGE", Jpeg() } })); },
            Refusal::Malformed, "twice" },
        Refused { "EmptyName", {}, [](auto p) { return SendAndRead(p, Good("")); }, Refusal::Malformed, "empty name" },
        Refused { "HeaderBomb", {}, [](auto p) { return SendAndRead(p, "QuorvantelisSendData;" + Repeat("A;1;", 16300)); },
            Refusal::Malformed, "header's end" },
        Refused { "SemicolonFlood", {},
            [](auto p) { return SendAndRead(p, "QuorvantelisSendData;" + std::string(65000, ';')); },
            Refusal::Malformed, "header's end" },
        Refused { "HeaderOver64KB", {},
            [](auto p) { return WriteThenRead(p, "QuorvantelisSendData;" + Repeat("A;1;", 17000)); },
            Refusal::Malformed, "first 65536 bytes" },
        Refused { "MarksOnly", {}, [](auto p) { return SendAndRead(p, Message("A", { { "VISAGE", "\xFF\xD8\xFF\xD9" } })); },
            Refusal::NotJpeg, "VISAGE" },
        Refused { "NoiseBetweenTheMarks", {},
            [](auto p) { return SendAndRead(p, Message("A", { { "GROSPLAN", "\xFF\xD8" + std::string(500, 'q') + "\xFF\xD9" } })); },
            Refusal::NotJpeg, "GROSPLAN" },
        Refused { "BytesAfterTheEndMark", {},
            [](auto p) { return SendAndRead(p, Message("A", { { "VISAGE", Jpeg() + "zz" } })); }, Refusal::NotJpeg,
            "VISAGE" },
        Refused { "CutJpeg", {},
            [](auto p) {
                std::string j = Jpeg(64, 64);
                j = j.substr(0, j.size() / 2) + "\xFF\xD9";
                return SendAndRead(p, Message("A", { { "ECARTEUR", j } }));
            },
            Refusal::NotJpeg, "ECARTEUR" },
        // The next set, Good(), is one byte shorter: exactly at the limit.
        Refused { "OneByteOverTheSizeLimit", [](auto& o) { o.maxMessageBytes = Good().size(); },
            [](auto p) { return SendAndRead(p, Good("Nexta")); }, Refusal::TooLarge, "larger than" },
        Refused { "LargerThanAllTheMemory", [](auto& o) { o.maxMemoryBytes = Good().size(); },
            [](auto p) { return SendAndRead(p, Good("Nexta")); }, Refusal::TooLarge, "memory" },
        Refused { "Claims300MBOnItsFirstLine", {},
            [](auto p) { return WriteThenRead(p, "QuorvantelisSendData;A;VISAGE;314572800;;;\xFF\xD8"); },
            Refusal::TooLarge, "larger than 268435456" },
        // Refused on its header while megabytes are still on their way: the
        // station reads them away, so the line arrives instead of a reset.
        Refused { "TooLargeWhileTheSenderStillWrites", [](auto& o) { o.maxMessageBytes = 1 << 20; },
            [](auto p) {
                std::string m = Message("A", { { "VISAGE", std::string(12 << 20, 'x') } });
                Sender s(p);
                EXPECT_TRUE(s.Write(m)) << "the station reset the connection";
                s.HalfClose();
                return s.Verdict();
            },
            Refusal::TooLarge, "larger than 1048576" },
        Refused { "Silent", [](auto& o) { o.idleTimeoutSeconds = 0.3; }, [](auto p) { return WriteThenRead(p, ""); },
            Refusal::TooSlow, "idle" },
        Refused { "HeaderByteByByte", [](auto& o) { o.headerTimeoutSeconds = 0.4; },
            [](auto p) {
                Sender s(p);
                for (char c : std::string("QuorvantelisSendData;A;VISA")) {
                    if (!s.Write(std::string(1, c)))
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                }
                return s.Verdict();
            },
            Refusal::TooSlow, "no whole header" },
        Refused { "Trickle",
            [](auto& o) {
                o.minRate = 1e6;
                o.minRateAfterSeconds = 0.3;
            },
            [](auto p) {
                Sender s(p);
                std::string m = Good();
                s.Write(m.substr(0, 60));
                for (std::size_t i = 60; i < m.size() && i < 90; ++i) {
                    if (!s.Write(m.substr(i, 1)))
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                return s.Verdict();
            },
            Refusal::TooSlow, "slower than" },
        Refused { "OverTheConnectionLimit", [](auto& o) { o.maxConnections = 1; },
            [](auto p) {
                // The one slot holds a sender that sent its whole header.
                Sender first(p);
                first.Write(Good().substr(0, 60));
                EXPECT_TRUE(Running::WaitFor([&] { return p.station->MemoryInFlight() == Good().size(); }));
                std::string v = WriteThenRead(p, "");
                first.Close();
                return v;
            },
            Refusal::Busy, "over 1 connections" },
        Refused { "SyncFails", {}, [](auto p) { return SendAndRead(p, Good()); }, Refusal::CannotStore, "cannot sync",
            FailingSync(EIO) },
        Refused { "DiskFullWhileStoring", {}, [](auto p) { return SendAndRead(p, Good()); }, Refusal::NoSpace,
            "cannot sync", FailingSync(ENOSPC) },
        // Known from the header: the sender is told before it spends its
        // time on the photos, which here never come.
        Refused { "NoRoomForTheAnnouncedSet", {},
            [](auto p) { return WriteThenRead(p, Message("A", { { "VISAGE", std::string(100000, 'x') } }).substr(0, 40)); },
            Refusal::NoSpace, "less room", LittleRoom(50000) }),
    [](const auto& info) { return std::string(info.param.what); });

// At the limit is within it.
TEST(Station, AMessageOfExactlyTheSizeLimitIsStored)
{
    qvtest::TempDir dir;
    std::string m = Good();
    Running st(dir / "out", [&](auto& o) {
        // Both limits equal the message's size, so a comparison that refused equality in either
        // place would fail here.
        o.maxMessageBytes = m.size();
        o.maxMemoryBytes = m.size();
    });
    EXPECT_EQ(Transfer(st.Port(), m), "QuorvantelisStored;1;" + Sha(m) + ";;\n") << st.Log();
}

}

namespace {

// A connection without a complete header gives way to a real sender.
TEST(Station, OverTheConnectionLimitTheOldestWithoutAHeaderMakesRoom)
{
    qvtest::TempDir dir;
    Running st(dir / "out", [](auto& o) { o.maxConnections = 2; });
    Sender idle1(st.Port());
    ASSERT_TRUE(Running::WaitFor([&] { return st->OpenConnections() == 1; }));
    Sender idle2(st.Port());
    ASSERT_TRUE(Running::WaitFor([&] { return st->OpenConnections() == 2; }));
    std::string m = Good();
    EXPECT_EQ(Transfer(st.Port(), m), "QuorvantelisStored;1;" + Sha(m) + ";;\n") << st.Log();
    EXPECT_EQ(idle1.Verdict(), "QuorvantelisRefused;busy;;\n");
    EXPECT_EQ(idle2.Verdict(std::chrono::milliseconds(100)), "") << "the younger one keeps its slot";
}

// A message that would pass the memory budget waits, unread, for room.
TEST(Station, TheMemoryBudgetHoldsASenderBackUntilThereIsRoom)
{
    qvtest::TempDir dir;
    std::string m = Message("Dupont", { { "VISAGE", Jpeg(256, 256, 5) } });
    Running st(dir / "out", [&](auto& o) { o.maxMemoryBytes = m.size() + m.size() / 2; });
    Sender first(st.Port());
    first.Write(m.substr(0, m.size() / 2));
    ASSERT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == m.size(); }));
    std::string other = Message("Dupont", { { "VISAGE", Jpeg(256, 256, 6) } });
    Sender second(st.Port());
    second.Write(other);
    second.HalfClose();
    EXPECT_EQ(second.Verdict(std::chrono::milliseconds(300)), "") << st.Log();
    EXPECT_EQ(st->MemoryInFlight(), m.size());
    EXPECT_EQ(st->StoredCount(), 0u);
    first.Write(m.substr(m.size() / 2));
    first.HalfClose();
    EXPECT_EQ(first.Verdict(), "QuorvantelisStored;1;" + Sha(m) + ";;\n");
    EXPECT_EQ(second.Verdict(), "QuorvantelisStored;1;" + Sha(other) + ";;\n") << st.Log();
    EXPECT_EQ(Sets(dir / "out").size(), 2u);
    EXPECT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == 0; }));
}

// Memory is counted as the bytes arrive: slow senders that announced large
// sets hold only what they sent, and the next sender's set is stored while
// they are still under way. Scaled down: four sets of 4 x 2 MiB against a
// budget of 32 MiB, at half as much again as the slowest rate taken.
TEST(StationMemory, SlowSendersOfLargeSetsLeaveRoomForTheNextSet)
{
    qvtest::TempDir dir;
    const std::size_t photo = std::size_t(2) << 20, budget = std::size_t(32) << 20;
    const double minRate = 128 * 1024, pace = 1.5 * minRate;
    std::atomic<bool> stop { false };
    std::atomic<int> cut { 0 }, done { 0 };
    // Declared before the station, so they are joined once it has gone and
    // a write it never read cannot hold the test.
    std::vector<std::jthread> slow;
    Running st(dir / "out", [&](auto& o) {
        o.maxMemoryBytes = budget;
        o.minRate = minRate;
        o.minRateAfterSeconds = 0.5;
    });
    std::string big(photo, '\xAB');
    for (int i = 0; i < 4; ++i) {
        std::string m = Message("Slow " + std::to_string(i),
            { { "VISAGE", big }, { "GROSPLAN", big }, { "ECARTEUR", big }, { "ECARTEUR2", big } });
        slow.emplace_back([&, port = st.Port(), m = std::move(m)] {
            {
                Sender s(port);
                std::size_t header = m.find(";;") + 2, sent = 0;
                bool ok = s.Write(m.substr(0, header));
                // On a schedule, so a late wake-up does not bring the rate under the floor.
                auto start = std::chrono::steady_clock::now();
                for (auto next = start; ok && !stop && sent < m.size() - header;) {
                    next += std::chrono::milliseconds(20);
                    std::this_thread::sleep_until(next);
                    double owed = pace * std::chrono::duration<double>(next - start).count();
                    std::size_t n = std::min(m.size() - header, std::size_t(owed)) - sent;
                    ok = s.Write(m.substr(header + sent, n));
                    sent += n;
                }
                if (!ok)
                    ++cut;
            }
            ++done;
        });
    }
    // Each of the four holds a chunk, far less than the sets it announced.
    ASSERT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == 4 * station::Connection::MEMORY_CHUNK; }))
        << st->MemoryInFlight() << "\n" << st.Log();

    // A set of several chunks, from a sender as the clinic's would send it.
    std::string next = Message("Next", { { "VISAGE", Jpeg(2048, 1024, 7) }, { "GROSPLAN", Jpeg(2048, 1024, 8) } });
    ASSERT_GT(next.size(), 2 * station::Connection::MEMORY_CHUNK);
    Sender n(st.Port());
    asio::async_write(n.Socket(), asio::buffer(next), [&](const asio::error_code&, std::size_t) { n.HalfClose(); });
    EXPECT_EQ(n.Verdict(), "QuorvantelisStored;2;" + Sha(next) + ";;\n") << st.Log();
    EXPECT_EQ(cut, 0) << "the slow senders were still under way\n" << st.Log();
    EXPECT_LT(st->MemoryInFlight(), budget / 2);
    stop = true;
    ASSERT_TRUE(Running::WaitFor([&] { return done == 4; }));
    EXPECT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == 0; })) << st.Log();
}

// A message whose next chunk has no room stops being read midway; the wait
// is not its idleness, and it goes on once another gives memory back, with
// its whole idle time from then.
TEST(StationMemory, AMessageWaitsMidwayForItsNextChunkWithoutGoingIdle)
{
    qvtest::TempDir dir;
    const std::size_t chunk = station::Connection::MEMORY_CHUNK;
    std::string first = Message("First", { { "VISAGE", Jpeg(256, 256, 5) } });
    std::string second = Message("Second", { { "VISAGE", Jpeg(2048, 1024, 6) } });
    ASSERT_LT(first.size(), chunk);
    ASSERT_GT(second.size(), chunk);
    // The unpaired senders' half: the first whole and one chunk of the second.
    Running st(dir / "out", [&](auto& o) {
        o.idleTimeoutSeconds = 1;
        o.minRate = 0;
        o.maxMemoryBytes = 2 * (first.size() + chunk);
    });
    Sender a(st.Port());
    const std::size_t held = first.size() - 20;
    a.Write(first.substr(0, held));
    ASSERT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == first.size(); })) << st.Log();
    Sender b(st.Port());
    // Its first chunk's worth: then it waits with nothing left unread.
    b.Write(second.substr(0, chunk));
    ASSERT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == first.size() + chunk; })) << st.Log();
    // Past the second's idle time, the first trickling meanwhile: the
    // second still waits, holding its one chunk.
    for (std::size_t i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        a.Write(first.substr(held + i, 1));
    }
    EXPECT_EQ(st->MemoryInFlight(), first.size() + chunk) << st.Log();
    a.Write(first.substr(held + 6));
    a.HalfClose();
    EXPECT_EQ(a.Verdict(), "QuorvantelisStored;1;" + Sha(first) + ";;\n") << st.Log();
    // Well within its idle time counted from the end of its wait, past it
    // counted from its last byte.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    b.Write(second.substr(chunk));
    b.HalfClose();
    EXPECT_EQ(b.Verdict(), "QuorvantelisStored;1;" + Sha(second) + ";;\n") << st.Log();
    EXPECT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == 0; })) << st.Log();
}

std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    // The station runs in this process, so its descriptors are counted too. The one that the
    // listing itself holds open is in both readings and cancels out.
    for (auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(Station, FailedSetsHoldNoDescriptors)
{
    qvtest::TempDir dir;
    Running st(dir / "out", {}, FailingSync(EIO));
    ASSERT_EQ(Transfer(st.Port(), Good()), "QuorvantelisRefused;cannot-store;;\n");
    std::size_t before = OpenDescriptors();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Transfer(st.Port(), Good()), "QuorvantelisRefused;cannot-store;;\n");
    ASSERT_TRUE(Running::WaitFor([&] { return st->OpenConnections() == 0; }));
    // The station's threads may still be closing the last set's descriptors
    // when its verdict is read; a leak never gets back under the bound.
    EXPECT_TRUE(Running::WaitFor([&] { return OpenDescriptors() <= before + 1; })) << OpenDescriptors() << " open, " << before << " before";
    EXPECT_TRUE(Hidden(dir / "out", ".incoming-").empty());
}

TEST(Station, AStationWhoseFolderIsGoneStopsAnsweringAndSaysWhyOnce)
{
    qvtest::TempDir dir;
    Running st(dir / "out");
    ASSERT_EQ(Ask(st->DiscoveryPort(), "QuorvantelisSearch"), Answer(st));
    fs::remove_all(dir / "out");
    EXPECT_EQ(Ask(st->DiscoveryPort(), "QuorvantelisSearch", std::chrono::milliseconds(300)), "");
    EXPECT_EQ(Ask(st->DiscoveryPort(), "QuorvantelisSearch", std::chrono::milliseconds(300)), "");
    auto lines = st.Refused();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](auto& l) { return l.find("not answering discovery") != std::string::npos && l.find("gone") != std::string::npos; }),
        1) << st.Log();
    EXPECT_EQ(Transfer(st.Port(), Good()), "QuorvantelisRefused;cannot-store;;\n");
}

// The folder is held by its handle: a link put in its place leads nowhere.
TEST(Station, AFolderSwappedForALinkDoesNotRedirectTheSets)
{
    qvtest::TempDir dir;
    Running st(dir / "out");
    fs::create_directories(dir / "elsewhere");
    // An open directory handle follows the directory through a rename, so sets must land in moved.
    // The link now at the old path would catch them if the station opened the folder by name
    // again.
    fs::rename(dir / "out", dir / "moved");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out");
    EXPECT_TRUE(Transfer(st.Port(), Good()).starts_with("QuorvantelisStored;1;")) << st.Log();
    EXPECT_EQ(Sets(dir / "moved").size(), 1u);
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_NE(st.Stored()[0].find((dir / "out").string()), std::string::npos) << "the real folder, as opened";
}

TEST(Station, ASecondStationOnTheSameFolderTouchesNothing)
{
    qvtest::TempDir dir;
    Running first(dir / "out");
    fs::create_directory(dir / "out" / ".incoming-inprogress");
    try {
        // The constructor itself must throw, before the second station can touch the planted
        // folder.
        Running second(dir / "out");
        FAIL() << "a second station took the folder";
    } catch (const std::runtime_error& e) {
        std::string what = e.what();
        EXPECT_NE(what.find((dir / "out").string()), std::string::npos) << what;
        // Both stations live in this process, so the id in the message is the test's own. The lock
        // must therefore hold within one process, which POSIX record locks, owned by the process,
        // would not do.
        EXPECT_NE(what.find("process id " + std::to_string(::getpid())), std::string::npos) << what;
    }
    EXPECT_TRUE(fs::exists(dir / "out" / ".incoming-inprogress"));
    EXPECT_TRUE(Transfer(first.Port(), Good()).starts_with("QuorvantelisStored;1;"));
}

}

namespace {

// Storing runs beside discovery and accepting: a slow disk holds neither up.
TEST(Station, ASlowDiskHoldsUpNeitherDiscoveryNorTheNextSender)
{
    qvtest::TempDir dir;
    std::atomic<bool> release { false };
    station::StoreHooks hooks;
    hooks.sync = [&](int fd, const fs::path&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ::fsync(fd);
    };
    Running st(dir / "out", [](auto& o) { o.storeThreads = 1; }, hooks);
    Sender first(st.Port());
    first.Write(Good("First"));
    first.HalfClose();
    Sender second(st.Port());
    second.Write(Good("Second"));
    second.HalfClose();
    // Both headers read: the first set's store holds the one store thread.
    ASSERT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == Good("First").size() + Good("Second").size(); }))
        << st.Log();
    EXPECT_EQ(Ask(st->DiscoveryPort(), "QuorvantelisSearch"), Answer(st));
    Sender third(st.Port());
    EXPECT_TRUE(Running::WaitFor([&] { return st->OpenConnections() == 3; }));
    release = true;
    EXPECT_TRUE(first.Verdict().starts_with("QuorvantelisStored;1;"));
    EXPECT_TRUE(second.Verdict().starts_with("QuorvantelisStored;1;"));
    EXPECT_EQ(Sets(dir / "out").size(), 2u);
}

}

namespace {

// A photo the application marked as its test camera's is recorded as such.
TEST(Station, APhotoMarkedByTheApplicationsTestCameraIsRecordedSo)
{
    qvtest::TempDir dir;
    Running st(dir / "out");
    std::string plain = Jpeg(24, 24, 8);
    View::Bytes bytes(plain.begin(), plain.end());
    auto marked = View::WithComment(bytes, View::testCameraComment);
    std::string m = Message("Test", { { "GROSPLAN", std::string(marked->begin(), marked->end()) }, { "ECARTEUR", plain } });
    EXPECT_TRUE(Transfer(st.Port(), m).starts_with("QuorvantelisStored;2;")) << st.Log();
    auto sets = Sets(dir / "out");
    ASSERT_EQ(sets.size(), 1u);
    std::string manifest = Read(sets[0] / "manifest.json");
    auto grosplan = manifest.find("\"GROSPLAN\""), ecarteur = manifest.find("\"ECARTEUR\"");
    ASSERT_LT(grosplan, ecarteur) << manifest;
    EXPECT_EQ(manifest.find("\"test_camera\": true", grosplan), manifest.find("\"test_camera\"", grosplan)) << manifest;
    EXPECT_NE(manifest.find("\"test_camera\": false", ecarteur), std::string::npos) << manifest;
}

}

namespace {

// A context stopped with a transfer under way still holds that connection
// in its pending handlers; they go after the station, and must touch
// nothing of it.
TEST(Station, ConnectionsLeftInAStoppedContextOutliveTheStationSafely)
{
    qvtest::TempDir dir;
    std::string m = Message("Dupont", { { "VISAGE", Jpeg(64, 64, 2) }, { "GROSPLAN", Jpeg(64, 64, 3) } });
    std::unique_ptr<Sender> sender;
    {
        asio::io_context context;
        auto work = asio::make_work_guard(context);
        auto o = qvtest::LoopbackStationOptions((dir / "out").string(), "Room 2");
        station::Station::Reports quiet { [](const std::string&) {}, [](const std::string&) {} };
        auto st = std::make_unique<station::Station>(context, o, quiet);
        std::thread io([&] { context.run(); });
        sender = std::make_unique<Sender>(st->TransferPort());
        sender->Write(m.substr(0, m.size() - 100)); // the first photo whole: its check runs
        ASSERT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == m.size(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        context.stop();
        io.join();
        st.reset();
    }
    EXPECT_TRUE(Sets(dir / "out").empty());
}

}

namespace {

// The idle time counts from the last byte the station got, so a sender that
// goes on sending is never too slow however long the set takes, and a
// sender that waited for memory gets its whole idle time once let in.
TEST(StationTimeOuts, ASenderThatKeepsSendingIsNeverIdle)
{
    qvtest::TempDir dir;
    Running st(dir / "out", [](auto& o) {
        o.idleTimeoutSeconds = 1;
        o.minRate = 0;
    });
    std::string m = Message("Slow", { { "VISAGE", Jpeg(64, 64, 5) } });
    Sender s(st.Port());
    const std::size_t pieces = 15; // 100 ms apart: well past the idle time in all
    std::size_t step = m.size() / pieces + 1;
    for (std::size_t at = 0; at < m.size(); at += step) {
        ASSERT_TRUE(s.Write(m.substr(at, step))) << st.Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    s.HalfClose();
    EXPECT_EQ(s.Verdict(), "QuorvantelisStored;1;" + Sha(m) + ";;\n") << st.Log();
}

TEST(StationTimeOuts, ASenderLetInAfterWaitingForMemoryHasItsWholeIdleTime)
{
    qvtest::TempDir dir;
    std::string first = Good("First"), second = Good("Second");
    Running st(dir / "out", [&](auto& o) {
        o.idleTimeoutSeconds = 1;
        o.minRate = 0;
        o.maxMemoryBytes = std::max(first.size(), second.size());
    });
    // The first holds the whole budget and then goes silent.
    Sender a(st.Port());
    a.Write(first.substr(0, first.size() - 10));
    ASSERT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == first.size(); })) << st.Log();
    // The second's header waits for memory until the first is dropped.
    Sender b(st.Port());
    std::size_t header = second.find(";;;") + 3;
    b.Write(second.substr(0, header));
    EXPECT_EQ(a.Verdict(), "QuorvantelisRefused;too-slow;;\n") << st.Log();
    ASSERT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() == second.size(); })) << st.Log();
    // Well within its idle time counted from now, past it counted from its header.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    b.Write(second.substr(header));
    b.HalfClose();
    EXPECT_EQ(b.Verdict(), "QuorvantelisStored;1;" + Sha(second) + ";;\n") << st.Log();
}

// A set is durable once confirmed: each file synced, then the set's folder,
// then, once it has its final name, the out folder that holds that name.
TEST(Station, AStoredSetIsSyncedFilesThenItsFolderThenTheOutFolderAfterTheRename)
{
    qvtest::TempDir dir;
    std::mutex mutex;
    std::vector<std::string> synced;
    station::StoreHooks hooks;
    fs::path root;
    hooks.sync = [&](int fd, const fs::path& what) {
        // What the descriptor really is, so a wrong name cannot pass.
        std::error_code ec;
        auto real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        std::string entry = real.string();
        if (real == root) {
            // The out folder: only once the set is there under its final name.
            entry = "out:";
            for (auto& e : fs::directory_iterator(root))
                if (!e.path().filename().string().starts_with(".quorvantelis")
                    && e.path().filename() != ".station-identity")
                    entry += " " + e.path().filename().string();
        }
        EXPECT_EQ(real, what) << "the hook names what it syncs";
        std::lock_guard lock(mutex);
        synced.push_back(entry);
        return ::fsync(fd);
    };
    Running st(dir / "out", {}, hooks);
    root = st->Folder();
    std::string m = Message("Durable", { { "VISAGE", Jpeg(16, 16, 1) }, { "ECARTEUR", Jpeg(16, 16, 2) } });
    ASSERT_TRUE(Transfer(st.Port(), m).starts_with("QuorvantelisStored;2;")) << st.Log();
    auto sets = Sets(dir / "out");
    ASSERT_EQ(sets.size(), 1u);
    std::lock_guard lock(mutex);
    ASSERT_EQ(synced.size(), 5u) << ::testing::PrintToString(synced);
    fs::path temp = fs::path(synced[3]);
    EXPECT_TRUE(temp.filename().string().starts_with(station::SetStore::TEMP_PREFIX)) << synced[3];
    // The files together, in any order among themselves.
    EXPECT_EQ((std::set<std::string>(synced.begin(), synced.begin() + 3)),
        (std::set<std::string> { (temp / "VISAGE.jpg").string(), (temp / "ECARTEUR.jpg").string(), (temp / "manifest.json").string() }));
    EXPECT_EQ(synced[4], "out: " + sets[0].filename().string());
}

}

namespace {

// Everything but the rename and the out folder's sync is done before the
// set waits for its verdicts (the decodes); a verdict against it leaves
// nothing behind.
TEST(SetStore, OnlyTheRenameWaitsForTheVerdicts)
{
    for (bool refused : { false, true }) {
        SCOPED_TRACE(refused ? "refused" : "stored");
        qvtest::TempDir dir;
        std::vector<fs::path> synced;
        station::StoreHooks hooks;
        std::mutex mutex;
        hooks.sync = [&](int fd, const fs::path& what) {
            std::lock_guard lock(mutex);
            synced.push_back(what);
            return ::fsync(fd);
        };
        station::SetStore store(dir / "out", hooks);
        std::string a = Jpeg(16, 16, 1), b = Jpeg(16, 16, 2);
        station::SetToStore set;
        set.name = "Waits";
        set.when = std::chrono::system_clock::now();
        set.messageSha256 = std::string(64, 'a');
        set.photos = { { "VISAGE", std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()), {}, false },
            { "ECARTEUR", std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), {}, false } };
        std::vector<fs::path> syncedBeforeVerdict;
        std::size_t setsBeforeVerdict = 99;
        auto verdict = [&](const station::SetToStore&) {
            syncedBeforeVerdict = synced;
            setsBeforeVerdict = Sets(dir / "out").size();
            if (refused)
                throw station::StoreError(base::Refusal::NotJpeg, "VISAGE: does not decode");
        };
        auto fill = [](station::SetToStore& s) {
            for (auto& p : s.photos)
                p.sha256 = std::string(64, 'b');
        };
        if (refused)
            EXPECT_THROW(store.Store(set, fill, verdict), station::StoreError);
        else
            store.Store(set, fill, verdict);
        ASSERT_EQ(syncedBeforeVerdict.size(), 4u) << ::testing::PrintToString(syncedBeforeVerdict);
        EXPECT_NE(std::find(syncedBeforeVerdict.begin(), syncedBeforeVerdict.end(), syncedBeforeVerdict[3] / "manifest.json"),
            syncedBeforeVerdict.end());
        EXPECT_TRUE(syncedBeforeVerdict[3].filename().string().starts_with(station::SetStore::TEMP_PREFIX));
        EXPECT_EQ(setsBeforeVerdict, 0u) << "not renamed before the verdicts";
        std::size_t entries = 0;
        for (auto& e : fs::directory_iterator(dir / "out"))
            entries += !e.path().filename().string().starts_with(".quorvantelis");
        EXPECT_EQ(entries, refused ? 0u : 1u) << "a refused set leaves no folder";
        EXPECT_EQ(synced.size(), refused ? 4u : 5u);
    }
}

}

namespace {

// The photos reach the disk as they arrive: before the sender has sent its
// last photo the first one is in the set's temporary folder, whole.
TEST(Station, PhotosAreWrittenAsTheyArrive)
{
    qvtest::TempDir dir;
    Running st(dir / "out");
    std::string first = Jpeg(64, 48, 1), second = Jpeg(64, 48, 2);
    std::string m = Message("Arriving", { { "VISAGE", first }, { "ECARTEUR", second } });
    Sender s(st.Port());
    ASSERT_TRUE(s.Write(m.substr(0, m.size() - second.size() / 2)));
    fs::path written;
    ASSERT_TRUE(Running::WaitFor([&] {
        auto temp = Hidden(dir / "out", station::SetStore::TEMP_PREFIX);
        if (temp.size() != 1 || !fs::exists(temp[0] / "VISAGE.jpg") || fs::file_size(temp[0] / "VISAGE.jpg") != first.size())
            return false;
        written = temp[0];
        return true;
    })) << st.Log();
    EXPECT_EQ(Read(written / "VISAGE.jpg"), first);
    ASSERT_TRUE(s.Write(m.substr(m.size() - second.size() / 2)));
    s.HalfClose();
    EXPECT_EQ(s.Verdict(), "QuorvantelisStored;2;" + Sha(m) + ";;\n") << st.Log();
    auto sets = Sets(dir / "out");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Read(sets[0] / "VISAGE.jpg"), first);
    EXPECT_EQ(Read(sets[0] / "ECARTEUR.jpg"), second);
    EXPECT_TRUE(Hidden(dir / "out", station::SetStore::TEMP_PREFIX).empty());
}

// Sending again is safe: the station keeps one copy and confirms it, also
// after a restart, and says in its log which set the message already was.
TEST(StationResend, TheSameMessageAgainGetsTheStoredVerdictAndNoSecondSet)
{
    qvtest::TempDir dir;
    std::string m = Message("Dupont", { { "VISAGE", Jpeg(16, 16, 1) }, { "GROSPLAN", Jpeg(16, 16, 2) } });
    std::string stored = "QuorvantelisStored;2;" + Sha(m) + ";;\n";
    std::string label;
    {
        Running st(dir / "out");
        ASSERT_EQ(Transfer(st.Port(), m), stored) << st.Log();
        EXPECT_EQ(Transfer(st.Port(), m), stored) << st.Log();
        ASSERT_EQ(st.Stored().size(), 2u) << st.Log();
        auto sets = Sets(dir / "out");
        ASSERT_EQ(sets.size(), 1u);
        label = "set " + sets[0].filename().string().substr(0, 16) + " with a name of 6 bytes";
        EXPECT_NE(st.Stored()[0].find(" stored from 127.0.0.1:"), std::string::npos) << st.Log();
        EXPECT_NE(st.Stored()[1].find(" already stored from 127.0.0.1:"), std::string::npos) << st.Log();
        EXPECT_NE(st.Stored()[1].find("the same message as " + label), std::string::npos) << st.Log();
    }
    Running again(dir / "out");
    EXPECT_EQ(Transfer(again.Port(), m), stored) << again.Log();
    ASSERT_EQ(again.Stored().size(), 1u) << again.Log();
    EXPECT_NE(again.Stored()[0].find("the same message as " + label), std::string::npos) << again.Log();
    EXPECT_EQ(Sets(dir / "out").size(), 1u);
    // Another message under the same name is another set.
    std::string other = Message("Dupont", { { "VISAGE", Jpeg(16, 16, 3) } });
    EXPECT_EQ(Transfer(again.Port(), other), "QuorvantelisStored;1;" + Sha(other) + ";;\n") << again.Log();
    EXPECT_EQ(Sets(dir / "out").size(), 2u);
}

// A connection reset before the station took it is still logged with the
// sender's address, which the accept itself gives.
TEST(Station, AConnectionResetBeforeItWasTakenIsLoggedWithItsSender)
{
    qvtest::TempDir dir;
    asio::io_context context;
    std::vector<std::string> refused;
    station::StationOptions o;
    o.out = (dir / "out").string();
    o.name = "Room 2";
    o.listen = "127.0.0.1";
    o.discoveryPort = 0;
    o.transferPort = 0;
    o.tlsPort = 0;
    o.acceptUnpaired = true; // the plaintext road
    station::Station st(context, o, { [](const std::string&) {}, [&](const std::string& l) { refused.push_back(l); } });
    // Connected, a few bytes sent and reset, all while the station is not
    // running: the connection waits in the kernel's queue.
    asio::io_context client;
    tcp::socket s(client);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), st.TransferPort()));
    auto port = s.local_endpoint().port();
    asio::write(s, asio::buffer(std::string("QuorvantelisSendData;A;")));
    s.set_option(asio::socket_base::linger(true, 0));
    s.close();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (refused.empty() && std::chrono::steady_clock::now() < deadline)
        context.run_for(std::chrono::milliseconds(10));
    st.Stop();
    context.run_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(refused.empty());
    EXPECT_TRUE(refused[0].starts_with("dropped 127.0.0.1:" + std::to_string(port) + ":")) << refused[0];
}

}
