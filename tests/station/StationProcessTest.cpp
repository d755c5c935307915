/*
 * Runs the station program as a child process and checks what shows from outside: exit codes, log
 * text, what a kill leaves on disk, and behaviour when descriptors or disk space run out. Process
 * forks and executes the program with its output in a file; the transfer tests poll that file for
 * the start line, take the port from it, and talk to the station over loopback. A test must have
 * the port before it sends, and must see a process end before it relies on the folder being free.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <asio/ip/udp.hpp>

#include "tests/station/StationHarness.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace stationtest;

namespace {

// The station program, started with its stderr in a file, stopped by its id.
class Process {
public:
    static fs::path Station() { return fs::read_symlink("/proc/self/exe").parent_path() / "quorvantelis-station"; }

    // The station with these arguments; or, when `program` is given, that
    // program with them (a wrapper that starts the station itself).
    Process(const fs::path& log, std::vector<std::string> args, rlim_t maxFiles = 0, const std::string& program = "")
        : log_(log)
    {
        args.insert(args.begin(), program.empty() ? Station().string() : program);
        // Everything the child needs is made before the fork: it only calls what is safe there.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        // Both streams share one open file, so their lines do not overwrite each other. Exit code
        // 127 means the program could not be executed.
        if (pid_ == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            ::dup2(fd, 1);
            if (maxFiles) {
                rlimit r { maxFiles, maxFiles };
                ::setrlimit(RLIMIT_NOFILE, &r);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Process()
    {
        // Once Wait has reaped the child its id may belong to another process, so it must not be
        // signalled. A failed fork leaves -1, which kill would take as every process it may reach.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    std::string Log() const { return Read(log_); }
    // The transfer port from the start line, 0 when it does not come.
    std::uint16_t TransferPort() const
    {
        std::smatch m;
        std::regex start("transfers ([0-9]+)");
        std::uint16_t port = 0;
        // The match points into log, so the number is taken out before log goes out of scope.
        Running::WaitFor([&] {
            std::string log = Log();
            if (std::regex_search(log, m, start))
                port = static_cast<std::uint16_t>(std::stoi(m[1]));
            return port != 0;
        }, std::chrono::seconds(10));
        return port;
    }
    void Signal(int s) const { ::kill(pid_, s); }
    // The exit code, or -1 when it does not end within the time.
    int Wait(std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        int status = 0;
        // With WNOHANG waitpid gives 0 while the child runs and its id once, when it has ended;
        // status is set only then.
        bool done = Running::WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, within);
        if (!done)
            return -1;
        exited_ = true;
        // A death by signal is told as a shell tells it: SIGKILL, 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    fs::path log_;
    pid_t pid_ { -1 };
    bool exited_ { false };
};

std::vector<std::string> Args(const fs::path& out)
{
    // Port 0 lets the kernel pick a free one, so tests do not collide; the start line tells which.
    // The harness's senders speak plaintext, hence --accept-unpaired.
    return { "--out", out.string(), "--listen", "127.0.0.1", "--discovery-port", "0", "--transfer-port", "0", "--tls-port", "0",
        "--accept-unpaired" };
}

std::string Good() { return Message("Dupont", { { "VISAGE", Jpeg() } }); }

TEST(StationProcess, ASecondStartOnTheSameFolderExitsAndRemovesNothing)
{
    qvtest::TempDir dir;
    Process first(dir / "first.log", Args(dir / "out"));
    auto port = first.TransferPort();
    ASSERT_NE(port, 0) << first.Log();
    // A start that gets the folder clears entries with this prefix, so its survival shows that the
    // second one stopped before cleaning.
    fs::create_directory(dir / "out" / ".incoming-being-written");
    Process second(dir / "second.log", Args(dir / "out"));
    EXPECT_EQ(second.Wait(), 1);
    std::string log = second.Log();
    EXPECT_NE(log.find((dir / "out").string()), std::string::npos) << log;
    EXPECT_NE(log.find("process id " + std::to_string(first.Pid())), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir / "out" / ".incoming-being-written"));
    EXPECT_TRUE(Transfer(port, Good()).starts_with("QuorvantelisStored;1;"));
}

TEST(StationProcess, KilledMidTransferItLeavesNoHalfSetAndTheNextRunCleansUp)
{
    qvtest::TempDir dir;
    std::string m = Good();
    {
        Process first(dir / "first.log", Args(dir / "out"));
        auto port = first.TransferPort();
        ASSERT_NE(port, 0) << first.Log();
        // Made after the start line, so the first run's own cleaning is over and the folder is
        // left for the next run.
        fs::create_directory(dir / "out" / ".incoming-left-by-a-crash");
        Sender s(port);
        s.Write(m.substr(0, m.size() - 10));
        // Without this wait the kill could come before the station had read anything, and no
        // transfer would be interrupted.
        ASSERT_TRUE(Running::WaitFor([&] { return s.ReadByTheStation(); })) << first.Log();
        first.Signal(SIGKILL);
        // Waiting also makes sure the process is gone, and its hold on the folder with it, before
        // the next one starts.
        EXPECT_EQ(first.Wait(), 128 + SIGKILL);
    }
    EXPECT_TRUE(Sets(dir / "out").empty());
    Process next(dir / "next.log", Args(dir / "out"));
    auto port = next.TransferPort();
    ASSERT_NE(port, 0) << next.Log();
    EXPECT_TRUE(Hidden(dir / "out", ".incoming-").empty());
    EXPECT_EQ(Transfer(port, m), "QuorvantelisStored;1;" + Sha(m) + ";;\n");
    EXPECT_EQ(Sets(dir / "out").size(), 1u);
}

TEST(StationProcess, StoppedWhileReceivingItLogsTheDroppedTransfer)
{
    qvtest::TempDir dir;
    Process p(dir / "station.log", Args(dir / "out"));
    auto port = p.TransferPort();
    ASSERT_NE(port, 0) << p.Log();
    Sender s(port);
    s.Write(Good().substr(0, 40));
    // The log must count exactly 40 bytes, so the signal waits until all of them have been read.
    ASSERT_TRUE(Running::WaitFor([&] { return s.ReadByTheStation(); })) << p.Log();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
    std::string log = p.Log();
    EXPECT_NE(log.find("dropped 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped while receiving (40 bytes)"), std::string::npos) << log;
    EXPECT_TRUE(Sets(dir / "out").empty());
}

// Out of descriptors it says so once, waits instead of spinning, and serves
// again once they are back.
TEST(StationProcess, OutOfDescriptorsItPausesAndRecovers)
{
    qvtest::TempDir dir;
    auto args = Args(dir / "out");
    // The connection limit is set far above 40 so that the descriptors run out first.
    args.insert(args.end(), { "--max-connections", "1000" });
    Process p(dir / "station.log", args, 24);
    auto port = p.TransferPort();
    ASSERT_NE(port, 0) << p.Log();
    std::vector<std::unique_ptr<Sender>> hogs;
    // The kernel completes a connection before the program accepts it, so all 40 can connect
    // although 24 descriptors cannot hold them.
    for (int i = 0; i < 40; ++i)
        hogs.push_back(std::make_unique<Sender>(port));
    ASSERT_TRUE(Running::WaitFor([&] { return p.Log().find("cannot accept connections") != std::string::npos; }))
        << p.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string log = p.Log();
    std::size_t lines = 0;
    for (std::size_t at = log.find("cannot accept connections"); at != std::string::npos;
         at = log.find("cannot accept connections", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << "five pauses, one line\n" << log;
    hogs.clear();
    std::string m = Good();
    std::string verdict;
    Running::WaitFor([&] {
        verdict = Transfer(port, m);
        return verdict.starts_with("QuorvantelisStored");
    });
    EXPECT_EQ(verdict, "QuorvantelisStored;1;" + Sha(m) + ";;\n") << p.Log();
}

struct Start {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* says;
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.what; }

class StationProcessStarts : public ::testing::TestWithParam<Start> { };

TEST_P(StationProcessStarts, WithItsExitCode)
{
    qvtest::TempDir dir;
    auto args = GetParam().args;
    // The table is built before this test has its folder, so OUT becomes a path only here.
    for (auto& a : args)
        if (a == "OUT")
            a = (dir / "out").string();
    Process p(dir / "station.log", args);
    EXPECT_EQ(p.Wait(), GetParam().code) << p.Log();
    EXPECT_NE(p.Log().find(GetParam().says), std::string::npos) << p.Log();
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

INSTANTIATE_TEST_SUITE_P(Arguments, StationProcessStarts,
    ::testing::Values(Start { "Version", { "--version" }, 0, "quorvantelis-station 0." },
        Start { "NanTimeout", { "--out", "OUT", "--idle-timeout", "nan" }, 2, "--idle-timeout wants a number" },
        Start { "FlagAsValue", { "--out", "--name", "x" }, 2, "--out needs a value" },
        Start { "ParentMissing", { "--out", "OUT/../missing/out" }, 2, "does not exist" }),
    [](const auto& info) { return std::string(info.param.what); });

// On a small file system of its own (a tmpfs in a private mount namespace),
// the station refuses a set larger than the room left, stops answering
// discovery once under 1 MB is free or the folder turns read-only, and says
// why once each time.
TEST(StationProcess, OnAFullOrReadOnlyDiskItRefusesAndFallsSilent)
{
    qvtest::TempDir dir;
    fs::create_directories(dir / "disk");
    // The station runs inside; the test has the disk filled, then made
    // read-only, by files it makes outside.
    std::string script = "mount -t tmpfs -o size=4m,mode=0700 tmpfs \"$1\"/disk || exit 97\n"
                         "\"$2\" --out \"$1\"/disk/out --listen 127.0.0.1 --discovery-port 0 --transfer-port 0 --tls-port 0 --accept-unpaired &\n"
                         "while [ ! -e \"$1\"/fill ]; do sleep 0.02; done\n"
                         "dd if=/dev/zero of=\"$1\"/disk/filler bs=64k 2>/dev/null; touch \"$1\"/filled\n"
                         "while [ ! -e \"$1\"/read-only ]; do sleep 0.02; done\n"
                         "rm \"$1\"/disk/filler; mount -o remount,ro \"$1\"/disk && touch \"$1\"/flipped\n"
                         "wait\n";
    // unshare makes user, mount and process id namespaces, with the user mapped to root so that
    // mounting is allowed. The word after the script is its $0; the test folder is $1 and the
    // station $2. Pid() is the wrapper's here: --kill-child makes its death take the shell along,
    // and the end of that process id namespace takes the station.
    Process p(dir / "station.log", { "-Urm", "--fork", "--pid", "--kill-child", "sh", "-c", script, "sh", dir.Path().string(), Process::Station().string() }, 0,
        "unshare");
    auto port = p.TransferPort();
    // Wait gives -1 while the wrapper still runs, so the test is skipped only if it has ended; a
    // live wrapper without a start line fails below.
    if (port == 0 && p.Wait(std::chrono::milliseconds(200)) != -1)
        GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << p.Log();
    ASSERT_NE(port, 0) << p.Log();
    std::smatch m;
    std::string log = p.Log();
    ASSERT_TRUE(std::regex_search(log, m, std::regex("discovery ([0-9]+)")));
    auto discovery = static_cast<std::uint16_t>(std::stoi(m[1]));
    // Sends one search from a socket of its own, so a late answer to an earlier call is not
    // counted. run_for returns as soon as the answer is in; only silence takes the whole time.
    auto ask = [&](std::chrono::milliseconds within) {
        asio::io_context io;
        asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
        s.send_to(asio::buffer(std::string("QuorvantelisSearch")),
            asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), discovery));
        char buf[256];
        asio::ip::udp::endpoint from;
        std::size_t got = 0;
        s.async_receive_from(asio::buffer(buf), from, [&](const asio::error_code& ec, std::size_t n) { got = ec ? 0 : n; });
        io.run_for(within);
        return got > 0;
    };
    EXPECT_TRUE(ask(std::chrono::seconds(10)));

    // A 3.5 MB photo: more than the room left once 1 MB must stay free.
    std::string big = Message("Big", { { "VISAGE", Jpeg(2100, 2100, 9) } });
    // The disk has 4194304 bytes and 3u << 20 is 3145728: a larger message would leave less than
    // 1048576 free.
    ASSERT_GT(big.size(), 3u << 20) << "a photo too small for the disk";
    EXPECT_EQ(Transfer(port, big), "QuorvantelisRefused;no-space;;\n") << p.Log();
    std::string small = Message("Small", { { "VISAGE", Jpeg(700, 700, 4) } });
    EXPECT_TRUE(Transfer(port, small).starts_with("QuorvantelisStored;1;")) << p.Log();
    // Filled by someone else: under 1 MB left, discovery falls silent.
    { std::ofstream(dir / "fill") << ""; }
    // dd ends by itself when the disk is full; the file filled lies outside that disk, so it can
    // still be made.
    ASSERT_TRUE(Running::WaitFor([&] { return fs::exists(dir / "filled"); }, std::chrono::seconds(5)));
    EXPECT_FALSE(ask(std::chrono::milliseconds(300))) << p.Log();
    // The same message was stored a moment ago, yet the lack of room decides the verdict.
    EXPECT_EQ(Transfer(port, small), "QuorvantelisRefused;no-space;;\n");
    log = p.Log();
    EXPECT_NE(log.find("not answering discovery: less than 1 MB is free"), std::string::npos) << log;

    // Room again, but read-only: still silent, for a reason of its own, said once.
    { std::ofstream(dir / "read-only") << ""; }
    ASSERT_TRUE(Running::WaitFor([&] { return fs::exists(dir / "flipped"); }, std::chrono::seconds(5))) << p.Log();
    // The filler was removed before the remount, so lack of room is no longer the reason. Asking
    // twice would show a reason logged per request.
    EXPECT_FALSE(ask(std::chrono::milliseconds(300)));
    EXPECT_FALSE(ask(std::chrono::milliseconds(300)));
    log = p.Log();
    std::size_t lines = 0;
    for (std::size_t at = log.find("is read-only"); at != std::string::npos; at = log.find("is read-only", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

}
