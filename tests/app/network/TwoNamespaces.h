/*
 * Lets a test run a second time inside a network namespace of its own, while the process outside
 * only starts that run and judges it. The macro goes at the top of a test: outside, it calls
 * RunCurrentTest, reports the outcome and returns from the test; inside, which an environment
 * variable tells, it does nothing and the test body follows. RunCurrentTest first probes what the
 * system allows, then hands the script the paths it needs. The accessors for the station read
 * variables that the script sets, so they may be called only inside.
 */
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

namespace nettest {

using qvtest::ExitedWithZero;
using qvtest::RunShell;
using qvtest::ShellQuoted;

// A real network of two namespaces, built in a fresh user namespace: the
// station's (10.77.0.1) and the application's (10.77.0.2), each joined by
// a veth pair to a bridge in between. With a delay, the two sides have a
// bridge each, linked only through a vde switch and a wirefilter that holds
// every frame 50 ms each way. On the bridges nftables drops 20 % of the
// discovery datagrams each way. The real station runs in its
// namespace; this test binary runs the current test again in the other,
// with the station's process id in QV_TWO_NAMESPACES.
class TwoNamespaces {
public:
    enum class Link { Plain, Delayed };
    // Refused means that the probe failed and the test was never started. Failed covers a missing
    // station program, a bad exit status and a run without the test's OK line. The output is the
    // text to show with either.
    struct Outcome {
        enum Kind { Passed, Failed, Refused } kind;
        std::string output;
    };

    // Only the presence of the variable counts here; its value is the process id read below.
    static bool Inside() { return std::getenv("QV_TWO_NAMESPACES") != nullptr; }
    static int StationPid() { return std::atoi(std::getenv("QV_TWO_NAMESPACES")); }
    static std::filesystem::path StationOut() { return std::getenv("QV_TWO_NAMESPACES_OUT"); }
    // What the station has logged so far.
    static std::string StationLog()
    {
        std::string text, line;
        // The log is read from its start on each call, so a test can call this repeatedly while
        // the station writes. A file that cannot be opened gives an empty text.
        std::ifstream in(std::getenv("QV_TWO_NAMESPACES_LOG"));
        while (std::getline(in, line))
            text += line + "\n";
        return text;
    }

    // The limit covers the whole script. Waiting for the station may use about 60 s of it (1200
    // tries, 0.05 s apart), so a much shorter limit could end a slow start before the test begins.
    static Outcome RunCurrentTest(Link link, std::chrono::seconds limit = std::chrono::seconds(90))
    {
        std::string probe;
        // Tries the two kinds of device the script needs, a bridge and a tap, in namespaces that
        // vanish with the command. It does not try nft, so a system without that gives Failed
        // later, not Refused.
        if (!ExitedWithZero(RunShell("timeout -k 2 30 unshare -rn sh -c 'ip link add qvb type bridge && ip tuntap add dev qvt mode tap'", probe)))
            return { Outcome::Refused, probe };
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The full name serves twice, as the filter for the inner run and as the text looked for
        // in its output: suite Search and test Finds give "Search.Finds".
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // The link is resolved here because in the script /proc/self/exe would name another
        // program.
        auto self = std::filesystem::read_symlink("/proc/self/exe");
        auto station = self.parent_path() / "quorvantelis-station";
        if (!std::filesystem::exists(station))
            return { Outcome::Failed, "no station program at " + station.string() };
        // Holds the logs, the pid files, the switch's socket and the station's folder, so it has
        // to outlive the run.
        qvtest::TempDir dir;
        // With sh -c the first argument after the script becomes $0, which is why the station is
        // $0 and this binary $1. At the limit timeout sends TERM, which lets the script's trap
        // clean up, and KILL follows 5 s later.
        std::string command = "timeout -k 5 " + std::to_string(limit.count()) + " unshare -rn sh -c " + ShellQuoted(Script()) + " "
            + ShellQuoted(station.string()) + " " + ShellQuoted(self.string()) + " " + ShellQuoted(name) + " "
            + (link == Link::Delayed ? "1" : "0") + " " + ShellQuoted(dir.Path().string());
        std::string output;
        int status = RunShell(command, output);
        // A zero status is not enough: gtest also exits with zero when the filter matches no test
        // or the test is skipped.
        bool ran = output.find("[       OK ] " + name) != std::string::npos;
        if (ExitedWithZero(status) && ran)
            return { Outcome::Passed, output };
        return { Outcome::Failed, "across two namespaces (status " + std::to_string(status) + "):\n" + output };
    }

private:
    // $0 station, $1 this binary, $2 the test, $3 delayed, $4 a folder.
    static std::string Script()
    {
        // The two sleeping processes only hold their namespaces open. The loop after them waits
        // until both have left the hub's namespace, or a veth end could be moved to where it
        // already is. While set -e holds, a failed setup command ends the run; it is lifted before
        // the test so that its status can be kept and the station's log printed. The cleanup sends
        // CONT before it ends the station, because a stopped process does not act on TERM until it
        // continues.
        return R"SH(set -e
ST=$0; SELF=$1; TEST=$2; DELAY=$3; DIR=$4
S=; C=; SP=
cleanup() {
  [ -n "$SP" ] && kill -CONT $SP 2>/dev/null; [ -n "$SP" ] && kill $SP 2>/dev/null
  [ -f $DIR/wf.pgid ] && kill -- -$(cat $DIR/wf.pgid) 2>/dev/null
  [ -f $DIR/sw.pid ] && kill $(cat $DIR/sw.pid) 2>/dev/null
  [ -n "$S" ] && kill $S 2>/dev/null; [ -n "$C" ] && kill $C 2>/dev/null
  true
}
trap cleanup EXIT
trap 'exit 1' TERM INT
ip link set lo up
HUB=$(readlink /proc/self/ns/net)
unshare -n sleep 1000 & S=$!
unshare -n sleep 1000 & C=$!
for i in $(seq 100); do
  [ "$(readlink /proc/$S/ns/net)" != "$HUB" ] && [ "$(readlink /proc/$C/ns/net)" != "$HUB" ] && break; sleep 0.02
done
ip link add vs type veth peer name vsh
ip link add vc type veth peer name vch
ip link set vs netns $S
ip link set vc netns $C
if [ "$DELAY" = 1 ]; then
  ip link add qvbs type bridge; ip link add qvbc type bridge
  ip tuntap add dev ta mode tap; ip tuntap add dev tb mode tap
  ip link set vsh master qvbs; ip link set ta master qvbs
  ip link set vch master qvbc; ip link set tb master qvbc
  for i in qvbs qvbc ta tb vsh vch; do ip link set $i up; done
  vde_switch --daemon --hub --tap ta --sock $DIR/sw -p $DIR/sw.pid </dev/null >$DIR/sw.log 2>&1
  setsid -f sh -c 'echo $$ > '$DIR'/wf.pgid; sleep infinity | wirefilter -v '$DIR'/sw:tap://tb -d 50' </dev/null >$DIR/wf.log 2>&1
  for i in $(seq 100); do [ -f $DIR/wf.pgid ] && break; sleep 0.02; done
else
  ip link add qvbr type bridge; ip link set vsh master qvbr; ip link set vch master qvbr
  for i in qvbr vsh vch; do ip link set $i up; done
fi
nsenter -t $S -n sh -c 'ip link set lo up && ip addr add 10.77.0.1/24 dev vs && ip link set vs up'
nsenter -t $C -n sh -c 'ip link set lo up && ip addr add 10.77.0.2/24 dev vc && ip link set vc up && ip route add default dev vc'
nft -f - <<'NFT'
table bridge qvloss {
  chain forward {
    type filter hook forward priority 0;
    udp dport 7777 numgen random mod 100 < 20 drop
    udp sport 7777 numgen random mod 100 < 20 drop
  }
}
NFT
mkdir $DIR/out
nsenter -t $S -n "$ST" --out $DIR/out --name Across --listen 0.0.0.0 --accept-unpaired >$DIR/station.log 2>&1 &
SP=$!
# The station prints its line once both its sockets are bound; a loaded
# machine or a sanitizer may take a while to get there.
for i in $(seq 1200); do
  grep -q ', transfers ' $DIR/station.log && break
  kill -0 $SP 2>/dev/null || { echo "the station ended before it was ready:"; cat $DIR/station.log; exit 1; }
  sleep 0.05
done
grep -q ', transfers ' $DIR/station.log || { echo "the station was not ready within a minute:"; cat $DIR/station.log; exit 1; }
set +e
nsenter -t $C -n env QV_TWO_NAMESPACES=$SP QV_TWO_NAMESPACES_OUT=$DIR/out QV_TWO_NAMESPACES_LOG=$DIR/station.log "$SELF" --gtest_filter="$TEST"
rc=$?
echo "--- station log"; cat $DIR/station.log
exit $rc
)SH";
    }

};

}

// Outside: runs the test across the two namespaces and reports its result;
// skipped where the system refuses the namespaces, except under CI=true,
// where a test that cannot run fails.
#define QV_ACROSS_TWO_NAMESPACES(link)                                                                       \
    do {                                                                                                     \
        if (!::nettest::TwoNamespaces::Inside()) {                                                           \
            auto qvRun = ::nettest::TwoNamespaces::RunCurrentTest(link);                                     \
            if (qvRun.kind == ::nettest::TwoNamespaces::Outcome::Refused) {                                  \
                const char* ci = std::getenv("CI");                                                          \
                if (ci && std::string_view(ci) == "true")                                                    \
                    FAIL() << "the system refuses the namespaces this test needs: " << qvRun.output;        \
                GTEST_SKIP() << "no user and network namespaces with bridges and taps here: " << qvRun.output; \
            }                                                                                                \
            EXPECT_EQ(qvRun.kind, ::nettest::TwoNamespaces::Outcome::Passed) << qvRun.output;                \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
