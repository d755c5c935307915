#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/write.hpp>

#include "tests/support/StationRunner.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using asio::ip::tcp;
using asio::ip::udp;

namespace {

std::string Jpeg(std::size_t n, char fill = 'x')
{
    std::string s = "\xFF\xD8";
    s += std::string(n - 4, fill);
    return s + "\xFF\xD9";
}

// Sends the bytes on a fresh loopback connection and closes it.
void Send(std::uint16_t port, const std::string& bytes)
{
    asio::io_context io;
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(s, asio::buffer(bytes));
    s.shutdown(tcp::socket::shutdown_send);
    s.close();
}

// The station's answer to one datagram, or "" when none comes within a second.
std::string Ask(std::uint16_t port, const std::string& payload)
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
    io.run_for(std::chrono::seconds(1));
    return out;
}

std::vector<fs::path> Sets(const fs::path& dir)
{
    std::vector<fs::path> out;
    if (fs::exists(dir))
        for (auto& e : fs::directory_iterator(dir))
            out.push_back(e.path());
    return out;
}

TEST(Station, AnswersItsRequestOnlyAndStoresAWholeSet)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Salle B");
    EXPECT_EQ(Ask(st.Get().DiscoveryPort(), "QuorvantelisSearch"), "QuorvantelisStation;Salle B");
    EXPECT_EQ(Ask(st.Get().DiscoveryPort(), "QuorvantelisSearchX"), "");

    std::string a = Jpeg(100, 'a'), b = Jpeg(2000, 'b');
    Send(st.Get().TransferPort(), "QuorvantelisSendData;Jos\xC3\xA9;x;VISAGE;100;ECARTEUR2;2000;;;" + a + b);
    ASSERT_TRUE(st.WaitReports(1));
    ASSERT_EQ(st.Stored().size(), 1u) << (st.Refused().empty() ? "" : st.Refused()[0]);
    auto sets = Sets(dir / "out");
    ASSERT_EQ(sets.size(), 1u);
    auto folder = sets[0];
    EXPECT_TRUE(folder.filename().string().ends_with("-Jos\xC3\xA9;x")) << folder;
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(folder / "VISAGE.jpg"), a);
    EXPECT_EQ(read(folder / "ECARTEUR2.jpg"), b);
    std::string manifest = read(folder / "manifest.json");
    EXPECT_NE(manifest.find("\"name\": \"Jos\xC3\xA9;x\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"sender\": \"127.0.0.1:"), std::string::npos);
    EXPECT_NE(manifest.find("\"size\": 2000"), std::string::npos);
    struct stat s {};
    ASSERT_EQ(stat(folder.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((folder / "VISAGE.jpg").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    EXPECT_NE(st.Stored()[0].find("VISAGE,ECARTEUR2"), std::string::npos) << st.Stored()[0];
}

TEST(Station, TwoSetsOfOneNameInOneSecondBothStay)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string());
    std::string m = "QuorvantelisSendData;Same;VISAGE;10;;;" + Jpeg(10);
    for (int i = 0; i < 3; ++i)
        Send(st.Get().TransferPort(), m);
    ASSERT_TRUE(st.WaitReports(3));
    EXPECT_EQ(st.Stored().size(), 3u);
    EXPECT_EQ(Sets(dir / "out").size(), 3u);
}

TEST(Station, ANameThatLooksLikeAPathStaysInsideTheFolder)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "a" / "b" / "out").string());
    Send(st.Get().TransferPort(), "QuorvantelisSendData;../../x;VISAGE;10;;;" + Jpeg(10));
    ASSERT_TRUE(st.WaitReports(1));
    auto sets = Sets(dir / "a" / "b" / "out");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].parent_path(), dir / "a" / "b" / "out");
    EXPECT_TRUE(sets[0].filename().string().ends_with("-_._.._x")) << sets[0];
    EXPECT_EQ(Sets(dir / "a").size(), 1u);
    EXPECT_EQ(Sets(dir.Path()).size(), 1u);
}

struct BadMessage {
    const char* what;
    std::function<std::string()> bytes;
    const char* reason;
};

class StationRefuses : public ::testing::TestWithParam<BadMessage> { };

// Each stores nothing, logs its reason and sender, and the station still
// answers and stores the next good set.
TEST_P(StationRefuses, AndGoesOnServing)
{
    qvtest::TempDir dir;
    // The default size limit; an idle limit short enough for a test.
    qvtest::StationRunner st((dir / "out").string(), "Room 2", [](station::StationOptions& o) { o.idleTimeoutSeconds = 0.3; });
    auto port = st.Get().TransferPort();
    std::string what = GetParam().what;
    std::string bytes = GetParam().bytes ? GetParam().bytes() : std::string();
    if (what == "Silent") {
        asio::io_context io;
        tcp::socket s(io);
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        ASSERT_TRUE(st.WaitReports(1));
    } else if (what == "Oversized300MB") {
        asio::io_context io;
        tcp::socket s(io);
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        std::string chunk = "QuorvantelisSendData;A;VISAGE;314572800;;;\xFF\xD8";
        chunk.resize(1 << 20, 'x');
        asio::error_code ec;
        for (int i = 0; i < 300 && !ec; ++i)
            asio::write(s, asio::buffer(chunk), ec);
        EXPECT_TRUE(ec) << "the station read all 300 MB";
        ASSERT_TRUE(st.WaitReports(1));
    } else {
        try {
            Send(port, bytes);
        } catch (const std::exception&) {
            // The station may close an oversized message before all is written.
        }
        ASSERT_TRUE(st.WaitReports(1));
    }
    ASSERT_EQ(st.Refused().size(), 1u);
    EXPECT_NE(st.Refused()[0].find(GetParam().reason), std::string::npos) << st.Refused()[0];
    EXPECT_NE(st.Refused()[0].find("127.0.0.1:"), std::string::npos) << st.Refused()[0];
    EXPECT_TRUE(Sets(dir / "out").empty());

    EXPECT_EQ(Ask(st.Get().DiscoveryPort(), "QuorvantelisSearch"), "QuorvantelisStation;Room 2");
    Send(port, "QuorvantelisSendData;Next;VISAGE;10;;;" + Jpeg(10));
    ASSERT_TRUE(st.WaitReports(2));
    EXPECT_EQ(st.Stored().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Messages, StationRefuses,
    ::testing::Values(BadMessage { "NoHeaderEnd", [] { return "QuorvantelisSendData;A;VISAGE;10;" + Jpeg(10); }, "no header end" },
        BadMessage { "SizeTooLarge", [] { return "QuorvantelisSendData;A;VISAGE;99;;;" + Jpeg(10); }, "do not match" },
        BadMessage { "SizeTooSmall", [] { return "QuorvantelisSendData;A;VISAGE;5;;;" + Jpeg(10); }, "do not match" },
        BadMessage { "UnknownKind", [] { return "QuorvantelisSendData;A;FOO;10;;;" + Jpeg(10); }, "unknown kind" },
        BadMessage { "KindTwice", [] { return "QuorvantelisSendData;A;VISAGE;10;VISAGE;10;;;" + Jpeg(10) + Jpeg(10); }, "twice" },
        BadMessage { "NotAJpeg", [] { return "QuorvantelisSendData;A;VISAGE;10;;;" + std::string(10, 'x'); }, "not a whole JPEG" },
        BadMessage { "EmptyName", [] { return "QuorvantelisSendData;;VISAGE;10;;;" + Jpeg(10); }, "empty name" },
        BadMessage { "Oversized300MB", nullptr, "larger than 268435456 bytes" },
        BadMessage { "Truncated", [] { return "QuorvantelisSendData;A;VISAGE;10;ECARTEUR;10;;;" + Jpeg(10) + "\xFF\xD8xx"; }, "do not match" },
        BadMessage { "Empty", [] { return std::string(); }, "empty message" },
        BadMessage { "Silent", nullptr, "idle" }),
    [](const auto& info) { return std::string(info.param.what); });

}
