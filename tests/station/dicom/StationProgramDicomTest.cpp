/*
 * Runs the station's real program as a child process and judges it from outside: by its exit
 * status, its log, the set folders it writes, the forward record in each set and what a real
 * Orthanc received. The longer tests follow one path: start a station, read its transfer port from
 * the log, send a message, wait for the record to change, then stop it with SIGTERM. A second
 * station started on the same output folder takes up the queue the first one left, which is how
 * restarts are tested. The shorter tests run the program for a single command or parse its flags
 * in this process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/station/StationHarness.h"
#include "tests/station/dicom/DicomFixtures.h"
#include "tests/station/dicom/OrthancFixture.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/TempDir.h"
#include "tools/station/StationOptions.h"
#include "tools/station/dicom/DicomStation.h"
#include "tools/station/dicom/ForwardRecord.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The station is looked for beside this test binary, so the working directory does not matter.
fs::path Program() { return fs::read_symlink("/proc/self/exe").parent_path() / "quorvantelis-station"; }

// Binding port 0 lets the system choose a free port, and the acceptor closes on return. Nothing
// listens there afterwards, so a connection to it is refused at once instead of running into a
// time-out.
std::uint16_t ClosedPort()
{
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// The station's program, its standard error in a file, stopped by its id.
class StationProcess {
public:
    // `before`: a program that runs the station (faketime and its arguments).
    StationProcess(const std::vector<std::string>& args, const fs::path& log, const std::vector<std::string>& before = {})
        : log_(log)
    {
        // The wrapper's words come first, then the station's path, then its arguments. The first
        // word is also the file to run and posix_spawn does not search PATH, so a wrapper needs
        // its full path.
        std::vector<std::string> all(before);
        all.push_back(Program().string());
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings of `all`, so `all` must be complete before this
        // loop and stay unchanged until the spawn.
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard error is appended to the log, which TransferPort and the tests read while the
        // station still runs.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns its error and leaves the id unspecified then, so -1 is set by hand
        // to tell the destructor there is no child.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~StationProcess()
    {
        // kill with 0 would signal this process's own group and with -1 every process it may
        // signal, so only a real child's id gets through. The wait reaps the child, and a test
        // that fails early leaves no station behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The transfer port from its start line; 0 when it did not start within 10 s.
    std::uint16_t TransferPort() const
    {
        std::uint16_t port = 0;
        // The number counts only once the text after it is in the log too; a half-written line
        // could otherwise give 401 for 40123. ", transfers " is 12 characters long, hence at + 12,
        // and stoi stops at the first character that is no digit.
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
        // The id is free for reuse once the child has been waited for, so the destructor must not
        // signal it again.
        pid_ = -1;
        // A station that dies of a signal, SIGTERM included, gives -1, so a test expecting 0 also
        // proves that it handled the signal and ended by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path log_;
    // Above 0 only while there is a child to stop and reap.
    pid_t pid_ { -1 };
};

// --forward-status reads the queue while a station holds the folder, and
// the station's log names the set without its patient's name.
TEST(StationProgramDicomTest, ForwardStatusWhileAStationRuns)
{
    qvtest::TempDir dir;
    auto out = dir / "out";
    // Nothing listens on this port, so each forward attempt fails and the set stays in the queue.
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
    // The size check comes before sets[0] is touched, and a record that cannot be loaded yet just
    // means another round. Waiting for the error as well as the attempt ensures that the status
    // text below has a last error to show.
    ASSERT_TRUE(qvtest::WaitUntil([&] {
        sets = stationtest::Sets(out);
        if (sets.size() != 1)
            return false;
        auto r = station::dicom::ForwardRecord::Load(sets[0]);
        // The attempt is counted before the store is tried, its error after.
        return r && r->attempts >= 1 && !r->lastError.empty();
    })) << stationtest::Read(dir / "station.log");
    EXPECT_TRUE(fs::exists(sets[0] / "VISAGE.dcm"));
    EXPECT_TRUE(fs::exists(sets[0] / "ECARTEUR.dcm"));
    EXPECT_TRUE(fs::exists(out / ".dicom-uid-root"));

    int status = -1;
    // The station is still running here and is stopped only further down, so this second process
    // reads a folder in use.
    auto text = qvtest::RunCommand("'" + Program().string() + "' --forward-status --out '" + out.string() + "'", &status);
    EXPECT_EQ(status, 0) << text;
    // The stamp is the first 16 characters of the folder's name, as in 20261225T100000Z. "Dupont
    // Jean" is 11 bytes, and that length is what the output gives in place of the name.
    auto stamp = sets[0].filename().string().substr(0, 16);
    EXPECT_NE(text.find(": 1 sets waiting, 0 forwarded\n"), std::string::npos) << text;
    EXPECT_NE(text.find("oldest waiting: set " + stamp + " with a name of 11 bytes, 0 of 2 instances stored"), std::string::npos)
        << text;
    EXPECT_NE(text.find("last error: set " + stamp + " with a name of 11 bytes at "), std::string::npos) << text;
    EXPECT_NE(text.find("no association"), std::string::npos) << text;

    EXPECT_EQ(station.Stop(), 0);
    // Read again after the stop, so that the search for the patient's name covers everything the
    // station logged, its shutdown included.
    auto log = stationtest::Read(dir / "station.log");
    EXPECT_NE(log.find("cannot forward set " + stamp + " with a name of 11 bytes to " + forward), std::string::npos) << log;
    EXPECT_EQ(log.find("Dupont"), std::string::npos) << log;
}

std::string Photo(unsigned seed) { return stationtest::Jpeg(16, 16, seed); }

// Uses the seeds from seed to seed + 3, so callers that want different photos in two messages must
// keep their seeds at least 4 apart.
std::string FourPhotoMessage(const std::string& name, unsigned seed)
{
    return stationtest::Message(name, { { "VISAGE", Photo(seed) }, { "GROSPLAN", Photo(seed + 1) },
                                          { "ECARTEUR", Photo(seed + 2) }, { "ECARTEUR2", Photo(seed + 3) } });
}

// Runs differ only in the folder and the target. The same folder with another target hands an
// existing queue to a different PACS.
std::vector<std::string> StationArgs(const fs::path& out, const std::string& forward)
{
    return { "--out", out.string(), "--listen", "127.0.0.1", "--discovery-port", "0", "--transfer-port", "0", "--tls-port", "0",
        "--accept-unpaired", "--forward",
        forward };
}

// A stop (SIGTERM) while the PACS sits on a C-STORE: the station ends
// within seconds, not at the store's time-out, and after a restart the set
// arrives once, whole.
TEST(StationProgramDicomTest, SigtermDuringAnUnansweredStoreEndsWithinSeconds)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    auto out = dir / "out";
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    // Set before the station starts, so that the very first store is held.
    pacs.Hang();
    auto forward = "ORTHANC@127.0.0.1:" + std::to_string(pacs.DicomPort());
    {
        StationProcess station(StationArgs(out, forward), dir / "station.log");
        auto port = station.TransferPort();
        ASSERT_NE(port, 0) << stationtest::Read(dir / "station.log");
        auto verdict = stationtest::Transfer(port, FourPhotoMessage("Martin Paul", 1));
        ASSERT_TRUE(verdict.starts_with("QuorvantelisStored;4;")) << verdict;
        // Without this wait SIGTERM could arrive before the store began, and the test would pass
        // without trying the case it is for.
        ASSERT_TRUE(qvtest::WaitUntil([&] { return pacs.Hanging(); }, 20s)) << stationtest::Read(dir / "station.log");
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(station.Stop(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << stationtest::Read(dir / "station.log");
    }
    auto sets = stationtest::Sets(out);
    ASSERT_EQ(sets.size(), 1u);
    auto record = station::dicom::ForwardRecord::Load(sets[0]);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->Forwarded());
    EXPECT_EQ(record->StoredCount(), 0u) << "the store was never answered";

    // Killed before Answer: if the filter were let go first, Orthanc could still accept the held
    // instance and list it, and the resend would then be a fifth entry. Answer comes before Start
    // so that the new run does not hang too.
    pacs.Kill();
    pacs.Answer();
    pacs.Start();
    StationProcess station(StationArgs(out, forward), dir / "again.log");
    ASSERT_TRUE(qvtest::WaitUntil([&] {
        auto r = station::dicom::ForwardRecord::Load(sets[0]);
        return r && r->Forwarded();
    }, 20s)) << stationtest::Read(dir / "again.log");
    auto received = pacs.Received();
    // Orthanc's list also has the copies it accepts, so 4 entries mean nothing arrived twice and 4
    // distinct UIDs mean nothing is missing.
    EXPECT_EQ(received.size(), 4u);
    EXPECT_EQ(std::set<std::string>(received.begin(), received.end()).size(), 4u);
    EXPECT_EQ(station.Stop(), 0);
}

// The wall clock set back a day between two sets: the later set's folder
// sorts first, yet after a restart the sets reach the PACS in the order
// they were stored.
TEST(StationProgramDicomTest, TheQueueKeepsItsOrderWhenTheClockGoesBack)
{
    QV_WITH_ORTHANC();
    // faketime's library, preloaded by env (which execs, so a stop by
    // process id reaches the station itself).
    const std::string library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    // The loader only warns about a preload it cannot find and runs the program with the real
    // clock, so the file is checked here.
    if (!fs::exists(library)) {
        ASSERT_FALSE(qvtest::InCi()) << "faketime is missing; scripts/setup.sh installs it";
        GTEST_SKIP() << "faketime is not installed";
    }
    qvtest::TempDir dir;
    auto out = dir / "out";
    // Both sets must still be waiting when Orthanc starts, so the two storing runs get a target
    // that is down.
    auto down = "ORTHANC@127.0.0.1:" + std::to_string(ClosedPort());
    // Only the wall clock goes back; the station's timers keep real time.
    // A sanitized station lets the library come before its runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept in front: "a=1" becomes
    // "ASAN_OPTIONS=a=1:verify_asan_link_order=0".
    std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    // env takes its assignments before the program to run, and StationProcess adds the station's
    // path right after them.
    struct Run {
        std::vector<std::string> before;
        std::string name;
    } runs[] = { { {}, "First" },
        { { "/usr/bin/env", "LD_PRELOAD=" + library, "FAKETIME=-1d", "FAKETIME_DONT_FAKE_MONOTONIC=1", asanOptions },
            "Second" } };
    for (std::size_t i = 0; i < 2; ++i) {
        auto log = dir / ("station-" + std::to_string(i) + ".log");
        StationProcess station(StationArgs(out, down), log, runs[i].before);
        auto port = station.TransferPort();
        ASSERT_NE(port, 0) << stationtest::Read(log);
        auto verdict = stationtest::Transfer(port, FourPhotoMessage(runs[i].name, unsigned(10 * i + 1)));
        ASSERT_TRUE(verdict.starts_with("QuorvantelisStored;4;")) << verdict;
        // The set count must be exactly i + 1, so each run is known to have added one set before
        // it is stopped and the next one opens the folder.
        ASSERT_TRUE(qvtest::WaitUntil([&] { return stationtest::Sets(out).size() == i + 1; })) << stationtest::Read(log);
        EXPECT_EQ(station.Stop(), 0);
    }
    fs::path first, second;
    // A set's folder name ends with the name sent, which tells the two apart whatever their stamps
    // say.
    for (auto& s : stationtest::Sets(out))
        (s.filename().string().ends_with("-First") ? first : second) = s;
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The stamps have a fixed width, so comparing them as text compares the times. If the clock
    // had not gone back, both orders would agree and the test would prove nothing.
    ASSERT_LT(second.filename().string(), first.filename().string()) << "the clock did go back";

    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    StationProcess station(StationArgs(out, "ORTHANC@127.0.0.1:" + std::to_string(pacs.DicomPort())), dir / "forward.log");
    ASSERT_TRUE(qvtest::WaitUntil([&] {
        auto a = station::dicom::ForwardRecord::Load(first), b = station::dicom::ForwardRecord::Load(second);
        return a && b && a->Forwarded() && b->Forwarded();
    }, 20s)) << stationtest::Read(dir / "forward.log");
    auto received = pacs.Received();
    ASSERT_EQ(received.size(), 8u);
    // Only membership is checked, as the order within a set does not matter here. A queue sorted
    // by folder name would have sent the second set's four instances first.
    auto firstUids = qvtest::InstanceUids(first);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NE(std::find(firstUids.begin(), firstUids.end(), received[i]), firstUids.end())
            << "the set stored first went first";
    EXPECT_EQ(station.Stop(), 0);
}

// --forward-retry puts a parked set back, and says so; anything else it refuses.
TEST(StationProgramDicomTest, ForwardRetryPutsAParkedSetBack)
{
    qvtest::TempDir dir;
    auto set = dir / "out" / "20261225T100000Z-Dupont Jean";
    fs::create_directories(set);
    dir.Write("out/20261225T100000Z-Dupont Jean/manifest.json", "{\"name\": \"Dupont Jean\"}");
    // A record made by hand, with no station involved: parked after 20 failures, with one of its
    // two instances already stored.
    station::dicom::ForwardRecord r;
    r.state = station::dicom::ForwardRecord::State::Parked;
    r.failures = 20;
    r.instances = { { "1.2.3", true }, { "1.2.4", false } };
    r.Save(set);
    auto retry = [&](const fs::path& folder, int& status) {
        return qvtest::RunCommand("'" + Program().string() + "' --forward-retry '" + folder.string() + "'", &status);
    };
    int status = -1;
    auto text = retry(set, status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text, "set 20261225T100000Z with a name of 11 bytes is back in the forward queue\n");
    // The other process changed the file, so it is loaded again; r still holds the old state.
    auto back = station::dicom::ForwardRecord::Load(set);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state, station::dicom::ForwardRecord::State::Waiting);
    EXPECT_EQ(back->failures, 0);
    EXPECT_EQ(back->StoredCount(), 1u) << "what the PACS has stays stored";
    // The same command again: the set is Waiting now, so it is refused with status 1.
    text = retry(set, status);
    EXPECT_EQ(status, 1) << "not parked any more: " << text;
    text = retry(dir / "out" / "no such set", status);
    EXPECT_EQ(status, 1) << text;
}

// Each forward flag reaches the DICOM side as given.
TEST(StationProgramDicomTest, ForwardFlagsReachTheDicomSide)
{
    qvtest::TempDir dir;
    // Its content is no PEM, which is enough here: parsing the options takes the path and does not
    // load a certificate.
    auto file = dir.Write("pem", "x");
    // 64 hexadecimal digits in mixed case; the parsed pin is expected in lower case.
    auto pin = std::string(32, 'A') + std::string(32, 'b');
    auto o = station::StationOptions::Parse({ "--out", (dir / "out").string(), "--forward", "PACS@10.0.0.1:104",
        "--calling-aet", "ROOM2", "--forward-test-camera", "--forward-max-attempts", "7", "--forward-tls", "--forward-pin",
        pin, "--forward-cert", file.string(), "--forward-key", file.string() });
    auto d = o.Dicom();
    EXPECT_EQ(d.forward, "PACS@10.0.0.1:104");
    EXPECT_EQ(d.callingAet, "ROOM2");
    EXPECT_TRUE(d.forwardTestCamera);
    EXPECT_EQ(d.forwardMaxAttempts, 7);
    EXPECT_TRUE(d.tls.enabled);
    EXPECT_EQ(d.tls.pin, std::string(32, 'a') + std::string(32, 'b'));
    EXPECT_EQ(d.tls.ca, "");
    EXPECT_EQ(d.tls.certificate, file.string());
    EXPECT_EQ(d.tls.key, file.string());
    // Without the optional flags, TLS and test camera photos are off and the limit is 20 attempts.
    auto plain = station::StationOptions::Parse({ "--out", (dir / "out").string(), "--forward", "PACS@10.0.0.1:104" }).Dicom();
    EXPECT_FALSE(plain.tls.enabled);
    EXPECT_FALSE(plain.forwardTestCamera);
    EXPECT_EQ(plain.forwardMaxAttempts, 20);
}

TEST(StationProgramDicomTest, RefusesFlagsThatCannotWork)
{
    qvtest::TempDir dir;
    // Among the values are a target without a port or with port 0, a 19-character title where
    // DICOM allows 16, a UID component with a leading zero and a flag where a value belongs. The
    // TLS cases leave out the certificate, the means to verify the PACS, or the target itself.
    // /etc/hostname stands for a file that exists, so those cases are not refused for a missing
    // file.
    const std::vector<std::vector<std::string>> cases {
        { "--forward", "PACS@host" },
        { "--forward", "PACS@host:0" },
        { "--calling-aet", "" },
        { "--calling-aet", "MUCH-TOO-LONG-TITLE" },
        { "--uid-root", "1.2.03" },
        { "--uid-root", "1." + std::string(43, '2') },
        { "--forward", "--dicom" },
        { "--forward-max-attempts", "0" },
        { "--forward", "PACS@host:104", "--forward-tls" },
        { "--forward", "PACS@host:104", "--forward-ca", "/etc/hostname" },
        { "--forward", "PACS@host:104", "--forward-tls", "--forward-cert", "/etc/hostname", "--forward-key", "/etc/hostname" },
        { "--forward", "PACS@host:104", "--forward-tls", "--forward-pin", "abcd", "--forward-cert", "/etc/hostname",
            "--forward-key", "/etc/hostname" },
        { "--forward", "PACS@host:104", "--forward-tls", "--forward-ca", "/nonexistent", "--forward-cert", "/etc/hostname",
            "--forward-key", "/etc/hostname" },
        { "--forward-tls", "--forward-ca", "/etc/hostname", "--forward-cert", "/etc/hostname", "--forward-key",
            "/etc/hostname" },
    };
    for (auto& c : cases) {
        std::string command = "'" + Program().string() + "' --out '" + (dir / "out").string() + "'";
        // The quotes also keep the empty title: without them the shell would drop that argument.
        for (auto& a : c)
            command += " '" + a + "'";
        int status = -1;
        auto text = qvtest::RunCommand(command, &status);
        // Status 2 means refused flags; a station that fails while starting ends with 1, as below.
        // The folder must not exist either, so the refusal comes before anything is created.
        EXPECT_EQ(status, 2) << command << "\n" << text;
        EXPECT_FALSE(fs::exists(dir / "out")) << command;
    }
    // Without DCMTK's dictionary no object could be written: better not to start.
    int status = -1;
    // These flags are all valid, so the failure must come from the dictionary alone.
    auto text = qvtest::RunCommand("DCMDICTPATH=/nonexistent '" + Program().string() + "' --out '" + (dir / "out").string()
            + "' --listen 127.0.0.1 --discovery-port 0 --transfer-port 0 --dicom",
        &status);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find("data dictionary"), std::string::npos) << text;
    auto help = qvtest::RunCommand("'" + Program().string() + "' --help", &status);
    EXPECT_EQ(status, 0);
    for (auto flag : { "--dicom", "--forward AET@HOST:PORT", "--calling-aet", "--uid-root", "--forward-status",
             "--forward-max-attempts N", "--forward-retry DIR/SET", "--forward-test-camera", "--forward-tls",
             "--forward-ca FILE", "--forward-pin SHA256", "--forward-cert FILE", "--forward-key FILE" })
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

}
