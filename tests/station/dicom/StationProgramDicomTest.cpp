#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/station/StationHarness.h"
#include "tests/station/dicom/DicomFixtures.h"
#include "tests/station/dicom/OrthancFixture.h"
#include "tests/support/TempDir.h"
#include "tools/station/dicom/ForwardRecord.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path Program() { return fs::read_symlink("/proc/self/exe").parent_path() / "quorvantelis-station"; }

std::uint16_t ClosedPort()
{
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// The station's program, its standard error in a file, stopped by its id.
class StationProcess {
public:
    StationProcess(const std::vector<std::string>& args, const fs::path& log)
        : log_(log)
    {
        std::vector<std::string> all { Program().string() };
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~StationProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The transfer port from its start line; 0 when it did not start within 10 s.
    std::uint16_t TransferPort() const
    {
        std::uint16_t port = 0;
        qvtest::WaitUntil([&] {
            auto text = stationtest::Read(log_);
            auto at = text.find(", transfers ");
            if (at != std::string::npos && text.find(", storing in ", at) != std::string::npos)
                port = static_cast<std::uint16_t>(std::stoi(text.substr(at + 12)));
            return port != 0;
        }, 10s);
        return port;
    }
    // SIGTERM, and its exit status.
    int Stop()
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path log_;
    pid_t pid_ { -1 };
};

// --forward-status reads the queue while a station holds the folder, and
// the station's log names the set without its patient's name.
TEST(StationProgramDicomTest, ForwardStatusWhileAStationRuns)
{
    qvtest::TempDir dir;
    auto out = dir / "out";
    std::string forward = "PACS@127.0.0.1:" + std::to_string(ClosedPort());
    StationProcess station({ "--out", out.string(), "--listen", "127.0.0.1", "--discovery-port", "0",
                               "--transfer-port", "0", "--tls-port", "0", "--accept-unpaired", "--forward", forward },
        dir / "station.log");
    auto port = station.TransferPort();
    ASSERT_NE(port, 0) << stationtest::Read(dir / "station.log");
    auto jpeg = stationtest::Jpeg(16, 16, 3);
    auto verdict = stationtest::Transfer(port, stationtest::Message("Dupont Jean", { { "VISAGE", jpeg }, { "ECARTEUR", jpeg } }));
    EXPECT_TRUE(verdict.starts_with("QuorvantelisStored;2;")) << "a PACS that is down fails no send: " << verdict;
    std::vector<fs::path> sets;
    ASSERT_TRUE(qvtest::WaitUntil([&] {
        sets = stationtest::Sets(out);
        if (sets.size() != 1)
            return false;
        auto r = station::dicom::ForwardRecord::Load(sets[0]);
        return r && r->attempts >= 1;
    })) << stationtest::Read(dir / "station.log");
    EXPECT_TRUE(fs::exists(sets[0] / "VISAGE.dcm"));
    EXPECT_TRUE(fs::exists(sets[0] / "ECARTEUR.dcm"));
    EXPECT_TRUE(fs::exists(out / ".dicom-uid-root"));

    int status = -1;
    auto text = qvtest::RunCommand("'" + Program().string() + "' --forward-status --out '" + out.string() + "'", &status);
    EXPECT_EQ(status, 0) << text;
    auto stamp = sets[0].filename().string().substr(0, 16);
    EXPECT_NE(text.find(": 1 sets waiting, 0 forwarded\n"), std::string::npos) << text;
    EXPECT_NE(text.find("oldest waiting: set " + stamp + " with a name of 11 bytes, 0 of 2 instances stored"), std::string::npos)
        << text;
    EXPECT_NE(text.find("last error: set " + stamp + " with a name of 11 bytes at "), std::string::npos) << text;
    EXPECT_NE(text.find("no association"), std::string::npos) << text;

    EXPECT_EQ(station.Stop(), 0);
    auto log = stationtest::Read(dir / "station.log");
    EXPECT_NE(log.find("cannot forward set " + stamp + " with a name of 11 bytes to " + forward), std::string::npos) << log;
    EXPECT_EQ(log.find("Dupont"), std::string::npos) << log;
}

TEST(StationProgramDicomTest, RefusesFlagsThatCannotWork)
{
    qvtest::TempDir dir;
    const std::vector<std::vector<std::string>> cases {
        { "--forward", "PACS@host" },
        { "--forward", "PACS@host:0" },
        { "--calling-aet", "" },
        { "--calling-aet", "MUCH-TOO-LONG-TITLE" },
        { "--uid-root", "1.2.03" },
        { "--uid-root", "1." + std::string(43, '2') },
        { "--forward", "--dicom" },
    };
    for (auto& c : cases) {
        std::string command = "'" + Program().string() + "' --out '" + (dir / "out").string() + "'";
        for (auto& a : c)
            command += " '" + a + "'";
        int status = -1;
        auto text = qvtest::RunCommand(command, &status);
        EXPECT_EQ(status, 2) << command << "\n" << text;
        EXPECT_FALSE(fs::exists(dir / "out")) << command;
    }
    // Without DCMTK's dictionary no object could be written: better not to start.
    int status = -1;
    auto text = qvtest::RunCommand("DCMDICTPATH=/nonexistent '" + Program().string() + "' --out '" + (dir / "out").string()
            + "' --listen 127.0.0.1 --discovery-port 0 --transfer-port 0 --dicom",
        &status);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find("data dictionary"), std::string::npos) << text;
    auto help = qvtest::RunCommand("'" + Program().string() + "' --help", &status);
    EXPECT_EQ(status, 0);
    for (auto flag : { "--dicom", "--forward AET@HOST:PORT", "--calling-aet", "--uid-root", "--forward-status" })
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

}
