/*
 * Checks over a virtual network that a tablet hands its photos only to the station it paired with.
 * One test body runs in two roles: the outer run has ThreeHosts build the network, start both
 * stations and run this binary again as the tablet; the inner run, known by an environment
 * variable, pairs and sends through Talk. The two runs share one folder holding the pairing
 * output, the stations' sets and logs, and the captured frames. The outer run reads these only
 * after the inner one has passed.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>

#include <asio/executor_work_guard.hpp>

#include "app/network/TlsLink.h"
#include "base/secure/PairingCode.h"
#include "base/secure/SecureWire.h"
#include "tests/station/StationHarness.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace stationtest;

namespace {

// Three hosts on one bridge, each in its own network namespace inside a
// fresh user namespace: the clinic's station (10.78.0.1), a stranger running
// a station under the same name with its own key (10.78.0.3), and the tablet
// (10.78.0.2), where this binary runs the current test again. Every frame
// on the tablet's cable to the bridge is kept (a packet socket on its veth)
// for the test to read after.
class ThreeHosts {
public:
    static bool Inside() { return std::getenv("QV_THREE_HOSTS") != nullptr; }
    // Call this only when Inside() is true: without the variable getenv gives null, which cannot
    // be turned into a path.
    static fs::path Folder() { return std::getenv("QV_THREE_HOSTS"); }

    // When refused is set, the real script was never started: passed stays false and output holds
    // the probe's text.
    struct Run {
        bool refused { false };
        bool passed { false };
        std::string output;
    };
    static Run Current(const fs::path& dir)
    {
        // A throwaway namespace with a bridge is tried first, so that a machine that forbids them
        // is told apart from a failing test.
        std::string probe;
        if (!qvtest::ExitedWithZero(qvtest::RunShell("timeout -k 2 10 unshare -rn sh -c 'ip link add qvb type bridge'", probe)))
            return { true, false, probe };
        // The nested run's filter is the name of the running test, so Current must be called from
        // a test body; elsewhere current_test_info() is null.
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // The link is resolved here because inside the script /proc/self/exe would name another
        // program.
        auto self = fs::read_symlink("/proc/self/exe");
        auto station = self.parent_path() / "quorvantelis-station";
        // With sh -c the first argument after the script becomes $0, not $1. After 90 s timeout
        // sends TERM, which the script turns into an exit so that its cleanup runs; 5 s later
        // comes KILL.
        std::string command = "timeout -k 5 90 unshare -rn sh -c " + qvtest::ShellQuoted(Script()) + " "
            + qvtest::ShellQuoted(station.string()) + " " + qvtest::ShellQuoted(self.string()) + " "
            + qvtest::ShellQuoted(name) + " " + qvtest::ShellQuoted(dir.string());
        std::string output;
        int status = qvtest::RunShell(command, output);
        // A filter that matches no test also exits with zero, and so does a skipped test, so the
        // OK line with this name is required as well.
        return { false, qvtest::ExitedWithZero(status) && output.find("[       OK ] " + name) != std::string::npos, output };
    }

private:
    // $0 station, $1 this binary, $2 the test, $3 a folder.
    static std::string Script()
    {
        // The order matters. Three sleeping processes hold the namespaces, and each must have left
        // the hub's before a cable end is moved into it. The capture reports ready after its bind,
        // ahead of both stations, so no early frame is lost. The pairing code is asked for once
        // both ports listen. From set +e on, a failing test still gets the logs printed, and its
        // exit code is kept in rc.
        return R"SH(set -e
ST=$0; SELF=$1; TEST=$2; DIR=$3
S=; X=; C=; SP=; XP=; CAP=
cleanup() {
  for p in $SP $XP $CAP $S $X $C; do kill $p 2>/dev/null; done
  true
}
trap cleanup EXIT
trap 'exit 1' TERM INT
ip link set lo up
HUB=$(readlink /proc/self/ns/net)
unshare -n sleep 1000 & S=$!
unshare -n sleep 1000 & X=$!
unshare -n sleep 1000 & C=$!
for i in $(seq 100); do
  [ "$(readlink /proc/$S/ns/net)" != "$HUB" ] && [ "$(readlink /proc/$X/ns/net)" != "$HUB" ] && [ "$(readlink /proc/$C/ns/net)" != "$HUB" ] && break; sleep 0.02
done
ip link add qvbr type bridge
for h in s x c; do ip link add v$h type veth peer name v${h}h; ip link set v${h}h master qvbr; ip link set v${h}h up; done
ip link set vs netns $S; ip link set vx netns $X; ip link set vc netns $C
ip link set qvbr up
nsenter -t $S -n sh -c 'ip link set lo up && ip addr add 10.78.0.1/24 dev vs && ip link set vs up'
nsenter -t $X -n sh -c 'ip link set lo up && ip addr add 10.78.0.3/24 dev vx && ip link set vx up'
nsenter -t $C -n sh -c 'ip link set lo up && ip addr add 10.78.0.2/24 dev vc && ip link set vc up'
python3 -c '
import socket, struct, sys
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(3))
s.bind(("vch", 0))
out = open(sys.argv[1], "wb", buffering=0)
open(sys.argv[1] + ".ready", "w").close()
while True:
    f = s.recv(65536)
    out.write(struct.pack("<I", len(f)) + f)
' $DIR/bridge.frames & CAP=$!
for i in $(seq 200); do [ -e $DIR/bridge.frames.ready ] && break; sleep 0.02; done
mkdir $DIR/real $DIR/stranger
nsenter -t $S -n "$ST" --out $DIR/real --name Clinic --listen 10.78.0.1 >$DIR/real.log 2>&1 & SP=$!
nsenter -t $X -n "$ST" --out $DIR/stranger --name Clinic --listen 10.78.0.3 --accept-unpaired >$DIR/stranger.log 2>&1 & XP=$!
for i in $(seq 200); do nsenter -t $S -n sh -c 'ss -ltn | grep -q ":7779 "' && nsenter -t $X -n sh -c 'ss -ltn | grep -q ":7779 "' && break; sleep 0.05; done
"$ST" --out $DIR/real --pair >$DIR/pair.txt
set +e
nsenter -t $C -n env QV_THREE_HOSTS=$DIR "$SELF" --gtest_filter="$TEST"
rc=$?
sleep 0.2
kill $SP $XP; wait $SP $XP 2>/dev/null
echo "--- real station"; cat $DIR/real.log
echo "--- stranger"; cat $DIR/stranger.log
exit $rc
)SH";
    }
};

TlsLink::Result Talk(const secure::Identity& tablet, const std::string& address, std::uint16_t port,
    secure::TlsContext::Check pin, const std::string& bytes)
{
    asio::io_context io;
    std::promise<TlsLink::Result> result;
    TlsLink::Start(io, tcp::endpoint(asio::ip::make_address(address), port), tablet, std::move(pin), TlsLink::Bytes(bytes),
        [&](const TlsLink::Result& r) { result.set_value(r); });
    io.run_for(std::chrono::seconds(20));
    auto f = result.get_future();
    // run_for also returns when its 20 s are over. The promise is then unset and get() would block
    // for ever, as nothing runs io any more.
    if (f.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {};
    return f.get();
}

const std::string NAME = "Zyxwvutsr Qponmlk";
// Both runs call this in separate processes, so sizes and seeds are fixed: other bytes in the
// outer run would make its search of the capture meaningless.
std::vector<std::pair<std::string, std::string>> Photos()
{
    return { { "VISAGE", Jpeg(96, 96, 21) }, { "GROSPLAN", Jpeg(80, 64, 22) }, { "ECARTEUR", Jpeg(64, 96, 23) } };
}

TEST(TlsAcrossHosts, OnlyThePairedStationGetsTheSetAndTheBridgeCarriesNothingOfIt)
{
    if (ThreeHosts::Inside()) {
        auto dir = ThreeHosts::Folder();
        auto text = Read(dir / "pair.txt");
        std::smatch m;
        // Six groups with a hyphen and a last one without: 28 characters and 6 hyphens.
        ASSERT_TRUE(std::regex_search(text, m, std::regex("([0-9A-Z]{4}-){6}[0-9A-Z]{4}"))) << text;
        auto code = secure::PairingCode::Parse(m.str());
        auto tablet = secure::Identity::LoadOrCreate(dir / "tablet", "Ward tablet");

        // The stranger answers with the same name; the code's key pins the real one.
        auto toStranger = Talk(tablet, "10.78.0.3", 7779, [code](const secure::Fingerprint& k) { return code.Pins(k); },
            secure::PairRequest(code.SecretHex(), "Ward tablet"));
        EXPECT_EQ(toStranger.ending, TlsLink::Ending::WrongStation);
        auto paired = Talk(tablet, "10.78.0.1", 7779, [code](const secure::Fingerprint& k) { return code.Pins(k); },
            secure::PairRequest(code.SecretHex(), "Ward tablet"));
        // This has to stop the test on failure, as the next line dereferences stationKey.
        ASSERT_EQ(paired.answer, "QuorvantelisPaired;Clinic;;\n") << paired.error;
        // The code carries only a prefix of the key; from here on the pin compares the whole
        // fingerprint met while pairing.
        auto key = *paired.stationKey;
        auto pin = [key](const secure::Fingerprint& k) { return k == key; };

        auto message = Message(NAME, Photos());
        auto stored = Talk(tablet, "10.78.0.1", 7779, pin, message);
        EXPECT_EQ(stored.answer, "QuorvantelisStored;3;" + Sha(message) + ";;\n") << stored.error;
        auto stranger = Talk(tablet, "10.78.0.3", 7779, pin, message);
        EXPECT_EQ(stranger.ending, TlsLink::Ending::WrongStation);
        EXPECT_FALSE(stranger.wroteAll);
        // Going on would make the tablet's run build a network of its own.
        return;
    }
    qvtest::TempDir dir;
    auto run = ThreeHosts::Current(dir.Path());
    if (run.refused) {
        // In CI a skip could go unnoticed, so there a refusal counts as a failure.
        const char* ci = std::getenv("CI");
        if (ci && std::string_view(ci) == "true")
            FAIL() << "the system refuses the namespaces this test needs: " << run.output;
        GTEST_SKIP() << "no user and network namespaces with bridges here: " << run.output;
    }
    ASSERT_TRUE(run.passed) << run.output;

    EXPECT_EQ(Sets(dir / "real").size(), 1u) << run.output;
    // The stranger runs with --accept-unpaired, so its empty folder cannot come from turning the
    // tablet away as unpaired.
    EXPECT_TRUE(Sets(dir / "stranger").empty()) << run.output;
    auto strangerLog = Read(dir / "stranger.log");
    EXPECT_EQ(strangerLog.find("refused"), std::string::npos) << "no message reached it:\n" << strangerLog;
    // This shows that the tablet did reach the stranger, without which the checks above would pass
    // for nothing.
    EXPECT_NE(strangerLog.find("TLS handshake with 10.78.0.2:"), std::string::npos) << strangerLog;

    // The capture: every frame to or from the tablet, joined. It saw the transfer
    // (more bytes than the photos) but none of its name or photo bytes.
    auto frames = Read(dir / "bridge.frames");
    std::size_t photoBytes = 0;
    for (auto& [kind, bytes] : Photos())
        photoBytes += bytes.size();
    // An empty capture would pass every search below.
    ASSERT_GT(frames.size(), photoBytes) << "the capture missed the transfer";
    EXPECT_EQ(frames.find(NAME), std::string::npos);
    for (auto& [kind, bytes] : Photos())
        for (std::size_t at = 0; at + 64 <= bytes.size(); at += 16)
            ASSERT_EQ(frames.find(bytes.substr(at, 64)), std::string::npos) << kind << " bytes " << at << " to " << at + 64;
}

}
