/*
 * Runs stations inside the test process and drives them over TLS, plain TCP and the command line,
 * checking who may store a set and which verdict the others get. A typical test opens a pairing
 * window, lets a Tablet pair with its code, sends a message and compares the one-line answer. The
 * station's folder is the shared state: pairing windows and the list of paired tablets are changed
 * there from outside, and the running station has to act on that without a restart. Some results
 * are written only after the answer, so tests poll for them.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <future>
#include <regex>

#include <asio/executor_work_guard.hpp>

#include "app/network/TlsLink.h"
#include "base/secure/PairingCode.h"
#include "base/secure/SecureWire.h"
#include "tests/station/StationHarness.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tools/station/PairedDevices.h"
#include "tools/station/PairingWindow.h"

namespace fs = std::filesystem;
using namespace stationtest;

namespace {

// The tablet's side: its own identity and a context on a thread of its own.
class Tablet {
public:
    explicit Tablet(const fs::path& folder)
        : identity_(secure::Identity::LoadOrCreate(folder, "Tablet 1"))
        , thread_([this] { io_.run(); })
    {
    }
    ~Tablet()
    {
        // The guard has to go first: while it exists run() does not return, and join() would wait
        // for ever.
        work_.reset();
        thread_.join();
    }
    const secure::Identity& Identity() const { return identity_; }

    // Start is called on the test's thread while the callback comes from the thread running io_;
    // the promise carries the result across and makes the call blocking.
    TlsLink::Result Talk(std::uint16_t port, secure::TlsContext::Check pin, const std::string& bytes)
    {
        std::promise<TlsLink::Result> result;
        TlsLink::Start(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), identity_, std::move(pin),
            TlsLink::Bytes(bytes), [&](const TlsLink::Result& r) { result.set_value(r); });
        auto f = result.get_future();
        // On a timeout the result is Failed with an empty answer, which none of these tests
        // accepts.
        if (f.wait_for(std::chrono::seconds(15)) != std::future_status::ready)
            return { TlsLink::Ending::Failed, {}, "no end within 15 s", std::nullopt, false };
        return f.get();
    }
    // While pairing, the code is all the tablet knows of the station, so the code's own check
    // serves as the pin. Only the answer is returned; a test that needs the ending calls Talk
    // itself.
    std::string Pair(qvtest::StationRunner& st, const secure::PairingCode& code, const std::string& label = "Tablet 1")
    {
        return Talk(st->TlsPort(), [code](const secure::Fingerprint& k) { return code.Pins(k); },
            secure::PairRequest(code.SecretHex(), label))
            .answer;
    }
    // The key is read from the station object, not remembered from pairing, so a tablet that never
    // paired gets past the pin too and meets the station's own refusal.
    TlsLink::Result Send(qvtest::StationRunner& st, const std::string& message)
    {
        auto key = st->Identity().KeyFingerprint();
        return Talk(st->TlsPort(), [key](const secure::Fingerprint& k) { return k == key; }, message);
    }

private:
    secure::Identity identity_;
    asio::io_context io_;
    // Keeps run() going while no connection is open, as before the first Talk and between two.
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    // Declared last because members are built in this order: the thread uses io_ at once, and
    // without work_ in place run() could return before the first Talk.
    std::thread thread_;
};

// The window is opened through the folder, not through a call on the running station. A negative
// time gives one that is already over: -1 s puts its end a second before now.
secure::PairingCode OpenWindow(qvtest::StationRunner& st, std::chrono::seconds lasting = std::chrono::minutes(5))
{
    return station::PairingWindow(st->Folder() / ".station-identity")
        .Open(st->Identity().KeyFingerprint(), std::chrono::system_clock::now(), lasting);
}

// Two photos, hence the 2 in the expected verdicts. The name holds a two-byte UTF-8 letter; the
// space after it also ends the hex escape, which would swallow a following hex digit.
std::string Good(const std::string& name = "Jos\xC3\xA9 Test")
{
    return Message(name, { { "VISAGE", Jpeg(16, 16, 3) }, { "ECARTEUR", Jpeg(24, 16, 4) } });
}

// The second field is the station's name, so this must match the name the harness gives it.
const std::string PAIRED = "QuorvantelisPaired;Room 2;;\n";
const std::string NOT_PAIRED = "QuorvantelisRefused;not-paired;;\n";

// Only paired tablets: the station's tablets and what it keeps of them.
void TunePaired(station::StationOptions& o) { o.acceptUnpaired = false; }

TEST(TlsStation, APairedTabletsSetIsStoredWithItsNameAndKeyAndTheSameVerdict)
{
    qvtest::TempDir dir;
    Running st(dir / "out", TunePaired);
    Tablet tablet(dir / "tablet");
    // The label is sent with a tab and expected back with a space, both in the manifest and in the
    // list of devices.
    ASSERT_EQ(tablet.Pair(st, OpenWindow(st), "Ward\t3 tablet"), PAIRED);

    auto message = Good();
    auto r = tablet.Send(st, message);
    EXPECT_EQ(r.ending, TlsLink::Ending::Answered) << r.error;
    EXPECT_EQ(r.answer, base::StoredLine(2, Sha(message)));
    auto sets = Sets(dir / "out");
    ASSERT_EQ(sets.size(), 1u);
    auto manifest = Read(sets[0] / "manifest.json");
    auto id = station::PairedDevices::Id(tablet.Identity().KeyFingerprint());
    for (std::string part : { std::string("\"transport\": \"tls\""), "\"id\": \"" + id + "\"", std::string("\"label\": \"Ward 3 tablet\""),
             "\"key_sha256\": \"" + secure::Hex(tablet.Identity().KeyFingerprint()) + "\"" })
        EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
    EXPECT_EQ(Read(sets[0] / "VISAGE.jpg"), Jpeg(16, 16, 3));

    // Its last transfer is written once it has its verdict.
    std::vector<station::PairedDevice> devices;
    // Each try builds a new PairedDevices, and the last list read is kept for the checks below.
    EXPECT_TRUE(Running::WaitFor([&] {
        devices = station::PairedDevices(dir / "out").All();
        return devices.size() == 1 && !devices[0].lastTransfer.empty();
    }));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].label, "Ward 3 tablet");
    // Mode 0600: nobody but the owner may read or change the list.
    EXPECT_EQ(fs::status(dir / "out" / station::PairedDevices::FILE).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
}

TEST(TlsStation, ACodeWorksOnceInItsTimeAndFiveWrongSecretsCloseIt)
{
    qvtest::TempDir dir;
    Running st(dir / "out", TunePaired);
    Tablet tablet(dir / "tablet");
    // Flips the lowest bit of the secret and leaves the key part alone, so the tablet still
    // accepts the station and the refusal is the station's. The code is taken by value, so the
    // caller's stays good.
    auto wrongSecret = [](secure::PairingCode c) {
        c.secret ^= 1;
        return c;
    };

    auto used = OpenWindow(st);
    ASSERT_EQ(tablet.Pair(st, used), PAIRED);
    // Success uses the window up: even the tablet that has just paired is told closed, not wrong.
    EXPECT_EQ(tablet.Pair(st, used), "QuorvantelisRefused;pairing-closed;;\n");

    auto expired = OpenWindow(st, std::chrono::seconds(-1));
    EXPECT_EQ(tablet.Pair(st, expired), "QuorvantelisRefused;pairing-closed;;\n");

    auto code = OpenWindow(st);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(tablet.Pair(st, wrongSecret(code)), "QuorvantelisRefused;pairing-wrong;;\n") << i;
    ASSERT_EQ(tablet.Pair(st, code), PAIRED) << "four wrong tries leave the window open";

    // A new window counts from zero. If the four wrong tries above still counted, the first try
    // here would be the fifth and the second would already get pairing-closed.
    code = OpenWindow(st);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(tablet.Pair(st, wrongSecret(code)), "QuorvantelisRefused;pairing-wrong;;\n") << i;
    // The fifth wrong try is still answered pairing-wrong; the closing shows on the sixth, which
    // fails although its secret is right.
    EXPECT_EQ(tablet.Pair(st, code), "QuorvantelisRefused;pairing-closed;;\n");

    // A tablet whose code is for another station's key does not even talk.
    auto other = OpenWindow(st);
    // One changed bit in the key part must be enough for the tablet to end the link itself.
    other.keyPrefix[0] ^= 1;
    auto r = tablet.Talk(st->TlsPort(), [other](const secure::Fingerprint& k) { return other.Pins(k); },
        secure::PairRequest(other.SecretHex(), "x"));
    EXPECT_EQ(r.ending, TlsLink::Ending::WrongStation);
}

TEST(TlsStation, UnpairedAndRevokedTabletsAreRefusedWithOneLineAndNothingStored)
{
    qvtest::TempDir dir;
    Running st(dir / "out", TunePaired);
    Tablet stranger(dir / "stranger"), revoked(dir / "revoked");

    EXPECT_EQ(stranger.Send(st, Good()).answer, NOT_PAIRED);
    ASSERT_EQ(revoked.Pair(st, OpenWindow(st)), PAIRED);
    // The entry is removed in the folder while the station runs, so the refusal below shows that
    // it does not rely on a list read at the start.
    ASSERT_TRUE(station::PairedDevices(dir / "out").Remove(station::PairedDevices::Id(revoked.Identity().KeyFingerprint())));
    EXPECT_EQ(revoked.Send(st, Good()).answer, NOT_PAIRED);

    EXPECT_TRUE(Sets(dir / "out").empty());
    auto log = st.Log();
    for (auto* t : { &stranger, &revoked }) {
        auto line = "refused 127.0.0.1:[0-9]+: not-paired \\(tablet key " + secure::Readable(t->Identity().KeyFingerprint()) + "\\)";
        EXPECT_TRUE(std::regex_search(log, std::regex(line))) << log;
    }
    // The searches above would let a second line for the same refusal pass; the exact count does
    // not.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log; // two refusals and the pairing
}

TEST(TlsStation, AStationWithAnotherKeyGetsNotOneByte)
{
    qvtest::TempDir dir;
    Running real(dir / "real", TunePaired);
    Running impostor(dir / "impostor", TunePaired);
    Tablet tablet(dir / "tablet");
    ASSERT_EQ(tablet.Pair(real, OpenWindow(real)), PAIRED);
    auto key = real->Identity().KeyFingerprint();
    // Send would pin the impostor's own key and get through, so the real station's key is given to
    // Talk by hand.
    auto r = tablet.Talk(impostor->TlsPort(), [key](const secure::Fingerprint& k) { return k == key; }, Good());
    EXPECT_EQ(r.ending, TlsLink::Ending::WrongStation);
    // The result names the key that was met, even though the pin turned it down.
    EXPECT_EQ(r.stationKey, impostor->Identity().KeyFingerprint());
    EXPECT_FALSE(r.wroteAll);
    // The impostor logs the broken handshake on its own time, perhaps after the tablet has its
    // result.
    ASSERT_TRUE(qvtest::StationRunner::WaitFor([&] { return !impostor.Refused().empty(); }));
    EXPECT_NE(impostor.Log().find("TLS handshake with 127.0.0.1:"), std::string::npos) << impostor.Log();
    EXPECT_TRUE(Sets(dir / "impostor").empty());
    // A failed handshake leaves a line in the log but counts neither as stored nor as refused.
    EXPECT_EQ(impostor->StoredCount() + impostor->RefusedCount(), 0u) << "no message reached it";
}

TEST(TlsStation, PlaintextIsTakenOnlyWhenChosenAndThenSaysSo)
{
    qvtest::TempDir dir;
    {
        Running st(dir / "refusing", TunePaired);
        // A plaintext sender gets the same line as an unpaired tablet over TLS; only the log tells
        // that the transfer was plaintext.
        EXPECT_EQ(Transfer(st.Port(), Good()), NOT_PAIRED);
        EXPECT_TRUE(Sets(dir / "refusing").empty());
        EXPECT_NE(st.Log().find(": not-paired (a plaintext transfer"), std::string::npos) << st.Log();
    }
    Running st(dir / "accepting", [](auto& o) { o.acceptUnpaired = true; });
    EXPECT_TRUE(Transfer(st.Port(), Good()).starts_with("QuorvantelisStored;2;"));
    auto sets = Sets(dir / "accepting");
    ASSERT_EQ(sets.size(), 1u);
    auto manifest = Read(sets[0] / "manifest.json");
    // The two entries are matched as one text, line break and indent included, so the manifest's
    // layout matters here.
    EXPECT_NE(manifest.find("\"transport\": \"plaintext\",\n  \"unpaired\": true"), std::string::npos) << manifest;
}

TEST(TlsStation, RefusalsInsideTlsAreThePlaintextOnes)
{
    qvtest::TempDir dir;
    Running st(dir / "out", [](auto& o) {
        o.acceptUnpaired = false;
        o.maxMessageBytes = 4096;
    });
    Tablet tablet(dir / "tablet");
    ASSERT_EQ(tablet.Pair(st, OpenWindow(st)), PAIRED);
    // The first photo alone has 5000 bytes, over the limit of 4096. The others are small and fail
    // on content: one has a JPEG's first and last two bytes with no image between, the other a
    // real beginning cut at 60 bytes.
    struct Case {
        std::string what, message, verdict;
    } cases[] = {
        { "too large", Message("A", { { "VISAGE", std::string(5000, 'x') } }), "QuorvantelisRefused;too-large;;\n" },
        { "not a JPEG", Message("A", { { "VISAGE", "\xFF\xD8 noise \xFF\xD9" } }), "QuorvantelisRefused;not-jpeg;;\n" },
        { "a JPEG cut short", Message("A", { { "VISAGE", Jpeg().substr(0, 60) } }), "QuorvantelisRefused;not-jpeg;;\n" },
    };
    for (auto& c : cases)
        EXPECT_EQ(tablet.Send(st, c.message).answer, c.verdict) << c.what;
    EXPECT_TRUE(Sets(dir / "out").empty());
    // The refusals must cost the tablet neither its pairing nor its next transfer.
    EXPECT_TRUE(tablet.Send(st, Good()).answer.starts_with("QuorvantelisStored;2;"));
}

// Slow unpaired senders holding memory (each has announced a large set and
// sends nothing more) leave the paired tablet room for its set.
TEST(TlsStation, SlowUnpairedSendersCannotStarveAPairedTablet)
{
    qvtest::TempDir dir;
    Running st(dir / "out", [](auto& o) {
        o.acceptUnpaired = true;
        o.maxMemoryBytes = 1024 * 1024;
        o.minRate = 0;
    });
    Tablet tablet(dir / "tablet");
    ASSERT_EQ(tablet.Pair(st, OpenWindow(st)), PAIRED);
    // Four such messages come to over 1200 KiB, more than the 1024 KiB the station may hold, so
    // without a limit on unpaired senders they could take it all. The x bytes only add size.
    std::string big = Jpeg(16, 16, 5) + std::string(300 * 1024, 'x');
    std::vector<std::unique_ptr<Sender>> slow;
    for (int i = 0; i < 4; ++i) {
        auto m = Message("Slow " + std::to_string(i), { { "VISAGE", big } });
        slow.push_back(std::make_unique<Sender>(st.Port()));
        // The second half is never sent, and the vector keeps the senders alive until the test
        // ends.
        ASSERT_TRUE(slow.back()->Write(m.substr(0, m.size() / 2)));
    }
    // Sending before the station holds anything for the slow ones would prove nothing.
    ASSERT_TRUE(Running::WaitFor([&] { return st->MemoryInFlight() > 0; }));

    auto photo = Jpeg(512, 512, 6);
    // Guards the test itself: a photo that came out small would fit in whatever memory was left.
    ASSERT_GT(photo.size(), 200u * 1024);
    auto message = Message("Dupont", { { "VISAGE", photo } });
    EXPECT_EQ(tablet.Send(st, message).answer, base::StoredLine(1, Sha(message))) << st.Log();
    // 512 KiB is half of maxMemoryBytes above; the two numbers have to change together.
    EXPECT_LE(st->MemoryInFlight(), 512u * 1024) << "the unpaired senders hold at most half";
}

// With --device-quota the unpaired senders together, and each tablet, fill
// at most their share of the disk, also across a restart.
TEST(TlsStation, ADiskShareFullForOneSenderLeavesThePairedTabletsRoom)
{
    qvtest::TempDir dir;
    auto tune = [](station::StationOptions& o) {
        o.acceptUnpaired = true;
        o.deviceQuotaBytes = 40 * 1024;
    };
    auto photo = [](unsigned seed) { return Jpeg(96, 96, seed); }; // about 9 KB each
    // At about 9 KB a photo a filler takes some 18 KB, so two fit in the 40 KiB share and a third
    // does not. The test asks for just one, as sizes depend on the encoder. The offset of 50 keeps
    // the seeds apart, so no photo is sent twice.
    auto filler = [&](unsigned seed) { return Message("Filler", { { "VISAGE", photo(seed) }, { "GROSPLAN", photo(seed + 50) } }); };
    Tablet tablet(dir / "tablet");
    int stored = 0;
    {
        Running st(dir / "out", tune);
        ASSERT_EQ(tablet.Pair(st, OpenWindow(st)), PAIRED);
        std::string verdict;
        // The verdict is assigned inside the condition, so the refusal that ends the loop is not
        // counted and stays in verdict for the check below. The limit of 10 ends the loop even if
        // the share never fills.
        for (unsigned i = 0; i < 10 && (verdict = Transfer(st.Port(), filler(i))).starts_with("QuorvantelisStored;"); ++i)
            ++stored;
        EXPECT_EQ(verdict, "QuorvantelisRefused;no-space;;\n");
        EXPECT_NE(st.Log().find("the unpaired senders' share of the disk (--device-quota 40960 bytes) is full"), std::string::npos) << st.Log();
        EXPECT_GE(stored, 1);
        auto mine = Message("Dupont", { { "VISAGE", photo(90) } });
        EXPECT_EQ(tablet.Send(st, mine).answer, base::StoredLine(1, Sha(mine))) << st.Log();
    }
    // The first station is gone at the brace above. A count kept only in its memory would start
    // again at zero and let the next filler in.
    Running again(dir / "out", tune);
    EXPECT_EQ(Transfer(again.Port(), filler(77)), "QuorvantelisRefused;no-space;;\n") << "what is on disk counts";
    auto next = Message("Martin", { { "VISAGE", photo(91) } });
    EXPECT_EQ(tablet.Send(again, next).answer, base::StoredLine(1, Sha(next))) << again.Log();
    // The stored fillers, plus one set from the tablet before the restart and one after.
    EXPECT_EQ(Sets(dir / "out").size(), static_cast<std::size_t>(stored) + 2);
}

// The command line on a folder a station is running on.
TEST(TlsStation, TheCommandLinePairsListsAndRevokesBesideARunningStation)
{
    qvtest::TempDir dir;
    Running st(dir / "out", TunePaired);
    Tablet tablet(dir / "tablet");
    auto program = fs::read_symlink("/proc/self/exe").parent_path() / "quorvantelis-station";
    // Runs the program as a separate process on the same folder. A process ended by a signal gives
    // -1, which matches no exit code expected here.
    auto run = [&](const std::string& args, int expect = 0) {
        std::string out;
        int status = qvtest::RunShell(qvtest::ShellQuoted(program.string()) + " --out " + qvtest::ShellQuoted((dir / "out").string()) + " " + args, out);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, expect) << args << "\n" << out;
        return out;
    };

    auto identity = run("--identity");
    EXPECT_NE(identity.find(secure::Readable(st->Identity().KeyFingerprint())), std::string::npos) << identity;

    auto pair = run("--pair");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pair, m, std::regex("([0-9A-Z]{4}-){6}[0-9A-Z]{4}"))) << pair;
    EXPECT_NE(pair.find("\u2588"), std::string::npos) << "the QR code";
    // The window was opened by another process, and the running station has to honour it.
    EXPECT_EQ(tablet.Pair(st, secure::PairingCode::Parse(m.str())), PAIRED);
    // Mode 0700: the folder is closed to everyone but its owner.
    EXPECT_EQ(fs::status(dir / "out" / ".station-identity").permissions() & fs::perms::all, fs::perms::owner_all);

    ASSERT_TRUE(tablet.Send(st, Good()).answer.starts_with("QuorvantelisStored;"));
    auto id = station::PairedDevices::Id(tablet.Identity().KeyFingerprint());
    // The row checked below needs the time of the last transfer, which may be written after the
    // answer. at(0) relies on the pairing above being in the list.
    ASSERT_TRUE(Running::WaitFor([&] { return !station::PairedDevices(dir / "out").All().at(0).lastTransfer.empty(); }));
    auto listed = run("--paired");
    EXPECT_TRUE(std::regex_search(listed, std::regex(id + "  [0-9]{8}T[0-9]{6}Z  [0-9]{8}T[0-9]{6}Z +Tablet 1\n"))) << listed;

    EXPECT_NE(run("--unpair " + id).find("Unpaired " + id), std::string::npos);
    // Removing the same id again must exit with 1 and say so, not pass as a success.
    EXPECT_NE(run("--unpair " + id, 1).find("no paired tablet"), std::string::npos);
    EXPECT_EQ(run("--paired"), "No paired tablets.\n");
    // The station has been running all along, so the removal takes effect without a restart.
    EXPECT_EQ(tablet.Send(st, Good()).answer, NOT_PAIRED);
}

}
