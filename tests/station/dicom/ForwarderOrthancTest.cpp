/*
 * Runs the forwarder against an Orthanc server on this machine and checks three things against
 * each other: what the server received, what each set's record says and which lines were logged. A
 * test starts the server, writes set folders below its temporary folder, constructs a Forwarder on
 * them and then polls its counters, since the forwarding goes on while the test waits. Leaving the
 * forwarder's scope stands for stopping the station, and a new one on the same folder for starting
 * it again, with only the records carrying state between them. Failures are provoked from outside:
 * a killed server, a refused title or instance, a damaged record, a wrong certificate or a full
 * disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/station/dicom/OrthancFixture.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/TempDir.h"
#include "tools/station/dicom/ForwardQueue.h"
#include "tools/station/dicom/ForwardRecord.h"
#include "tools/station/dicom/Forwarder.h"
#include "tools/station/dicom/UidRoot.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using station::dicom::ForwardOptions;
using station::dicom::Forwarder;
using station::dicom::ForwardRecord;

namespace {

const std::string ROOT = "1.2.826.0.1.3680043.10.999";

// Options for the server of the test. An empty title means the server's own one, so only tests of
// a wrong title pass another. The waits run 100, 200, 400 and then 800 ms; the backoff test
// repeats these numbers in its tables, so change both together.
ForwardOptions To(const qvtest::OrthancServer& pacs, std::string aet = "")
{
    ForwardOptions o;
    o.target = { aet.empty() ? pacs.Aet() : aet, "127.0.0.1", pacs.DicomPort() };
    o.firstBackoff = 100ms;
    o.maxBackoff = 800ms;
    o.associationTimeout = 5s;
    o.storeTimeout = 5s;
    return o;
}

// Reads the record from disk and not the forwarder's counters, so it tells what a restarted
// station would find. A record that is missing or cannot be read counts as not forwarded.
bool Forwarded(const fs::path& folder)
{
    auto r = ForwardRecord::Load(folder);
    return r && r->Forwarded();
}

// Orthanc's lists hold either plain identifiers or objects with an ID field, and both are
// accepted. An element that is neither a string nor an object with an ID breaks the precondition.
std::vector<std::string> Ids(const station::dicom::Json& list)
{
    std::vector<std::string> ids;
    for (auto& v : list.array)
        ids.push_back(v.type == station::dicom::Json::Type::String ? v.string : v.Find("ID")->string);
    return ids;
}

// Orthanc crashes after storing two of the four instances, then comes back:
// the set arrives and the two it had are not sent again. Then a station
// stopped with sets queued, started again once the PACS is up: they arrive.
TEST(ForwarderOrthancTest, ResumesAfterThePacsAndTheStationStop)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    fs::create_directory(dir / "out");
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    auto set = qvtest::MakeSetFolder(dir / "out", "20261225T100000Z-Dupont Jean", "Dupont Jean", qvtest::FourPhotos(), ROOT);

    qvtest::Lines log;
    auto options = To(pacs);
    int stores = 0;
    // Kills the server right after the second store. The count goes on after the restart, to 3 and
    // 4, so the comparison with 2 is true only once.
    options.afterStore = [&](const std::string&) {
        if (++stores == 2)
            pacs.Kill();
    };
    {
        Forwarder f(dir / "out", options, log.Sink());
        // A counted failure means that the round broken by the crash is over, so the record read
        // next already tells what that round achieved.
        ASSERT_TRUE(qvtest::WaitUntil([&] { return f.FailureCount() >= 1; })) << log.Text();
        auto r = ForwardRecord::Load(set);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->Forwarded());
        EXPECT_EQ(std::count_if(r->instances.begin(), r->instances.end(), [](auto& i) { return i.second; }), 2);
        pacs.Start();
        ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 1; })) << log.Text() << pacs.Log();
    }
    auto received = pacs.Received();
    EXPECT_EQ(received.size(), 4u) << "no instance sent twice";
    // The list has an entry for each arrival and the set drops repeats, so 4 in both means four
    // different instances, each received once. The server's own list of instances could not show
    // this, as a repeated one has the same identifier there.
    EXPECT_EQ(std::set<std::string>(received.begin(), received.end()).size(), 4u);
    EXPECT_EQ(Ids(qvtest::ParseJson(pacs.Get("/instances"))).size(), 4u);
    EXPECT_EQ(log.Count("forwarded set 20261225T100000Z with a name of 11 bytes to ORTHANC@127.0.0.1:"), 1u) << log.Text();
    EXPECT_EQ(log.Text().find("Dupont"), std::string::npos) << "the log never holds the name";

    // The PACS down, two sets stored, the station stopped before they went.
    pacs.Kill();
    auto a = qvtest::MakeSetFolder(dir / "out", "20261225T100100Z-A", "A", qvtest::FourPhotos(10), ROOT);
    auto b = qvtest::MakeSetFolder(dir / "out", "20261225T100200Z-B", "B", qvtest::FourPhotos(20), ROOT);
    {
        // The forwarder gets as far as one failed attempt and is then destroyed with both sets
        // still queued. Only their records lead the next one to them.
        Forwarder f(dir / "out", options, log.Sink());
        ASSERT_TRUE(qvtest::WaitUntil([&] { return f.FailureCount() >= 1; }));
    }
    EXPECT_FALSE(Forwarded(a));
    EXPECT_FALSE(Forwarded(b));
    EXPECT_NE(station::dicom::ForwardQueue::Status(dir / "out").find("2 sets waiting, 1 forwarded"), std::string::npos)
        << station::dicom::ForwardQueue::Status(dir / "out");
    pacs.Start();
    options.afterStore = {};
    Forwarder f(dir / "out", options, log.Sink());
    // The count is 2 and not 3, because a forwarder counts what it forwarded itself, and the first
    // set was finished by an earlier one.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 2; })) << log.Text();
    // The list survives the server's restarts: three sets of four instances, with the first set's
    // four from before the second crash.
    EXPECT_EQ(pacs.Received().size(), 12u);
    // One study for each set. The first set's instances came in two parts, before and after a
    // crash, and still belong to one study.
    EXPECT_EQ(Ids(qvtest::ParseJson(pacs.Get("/studies"))).size(), 3u);
    // In the order received.
    auto lines = log.All();
    auto first = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("forwarded set 20261225T100100Z"); });
    auto second = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("forwarded set 20261225T100200Z"); });
    EXPECT_TRUE(first < second) << log.Text();
}

// A PACS that refuses the association: the set stays queued, each attempt
// is one line, and the attempts come further and further apart.
TEST(ForwarderOrthancTest, AWrongCalledAeTitleIsRefusedAndRetriedWithBackoff)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    fs::create_directory(dir / "out");
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    auto set = qvtest::MakeSetFolder(dir / "out", "20261225T100000Z-X", "X", qvtest::FourPhotos(), ROOT);
    qvtest::Lines log;
    // Declared outside the block so that the checks work on the last snapshot, after the forwarder
    // is gone and can add nothing to it.
    std::vector<std::chrono::steady_clock::time_point> times;
    std::vector<std::string> lines;
    std::optional<ForwardRecord> r;
    {
        auto options = To(pacs, "NOT-ORTHANC");
        Forwarder f(dir / "out", options, log.Sink());
        // The queue's own record of its attempts, not a clock of ours, taken
        // while it waits between two of them: one line for each.
        ASSERT_TRUE(qvtest::WaitUntil([&] {
            // The record, the log and the times are read one after the other while the forwarder
            // runs, so an attempt may fall between two reads. The snapshot counts only when all
            // three agree on the number of attempts; otherwise the poll takes a new one. Four
            // attempts are needed to reach the longest wait.
            r = ForwardRecord::Load(set);
            lines = log.All();
            times = f.AttemptTimes();
            return r && r->attempts >= 4 && lines.size() == std::size_t(r->attempts) && times.size() == lines.size();
        }, 20s)) << log.Text();
    }
    EXPECT_FALSE(r->Forwarded());
    // This is the count that parks a set when it reaches the limit, as the next test shows; here
    // it stays 0 after at least four attempts.
    EXPECT_EQ(r->failures, 0) << "an association refused is the PACS's state, not the set's";
    EXPECT_NE(r->lastError.find("no association"), std::string::npos) << r->lastError;
    EXPECT_TRUE(pacs.Received().empty());
    const char* announced[] = { "0.1 s", "0.2 s", "0.4 s", "0.8 s" };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with("cannot forward set 20261225T100000Z with a name of 1 bytes to NOT-ORTHANC@127.0.0.1:"))
            << lines[i];
        auto wait = std::string("next attempt in ") + announced[std::min<std::size_t>(i, 3)];
        EXPECT_NE(lines[i].find(wait), std::string::npos) << lines[i];
    }
    // Each attempt came no sooner than the wait announced before it; a
    // loaded machine only makes the gaps longer.
    const std::chrono::milliseconds waits[] = { 100ms, 200ms, 400ms, 800ms };
    // The gap before attempt i was announced by the attempt before it, hence the index i - 1. The
    // gap between times[2] and times[3], for example, must be at least 400 ms.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], waits[std::min<std::size_t>(i - 1, 3)]) << i;
}

// One instance the PACS always refuses: its set backs off on its own and is
// parked after its attempts, the sets after it go in their first round, and
// once retried (the refusal gone) it arrives without a duplicate.
TEST(ForwarderOrthancTest, ASetThePacsAlwaysRefusesIsParkedAndTheOthersGo)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    fs::create_directory(dir / "out");
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    auto a = qvtest::MakeSetFolder(dir / "out", "20261225T100000Z-A", "A", qvtest::FourPhotos(), ROOT);
    auto b = qvtest::MakeSetFolder(dir / "out", "20261225T100100Z-B", "B", qvtest::FourPhotos(3), ROOT);
    auto c = qvtest::MakeSetFolder(dir / "out", "20261225T100200Z-C", "C", qvtest::FourPhotos(6), ROOT);
    // Only the second of the set's four instances is refused, so the other three can be stored and
    // must not be sent again in later rounds.
    pacs.RefuseAlways(qvtest::InstanceUids(a)[1]);
    qvtest::Lines log;
    auto options = To(pacs);
    options.maxAttempts = 3;
    Forwarder f(dir / "out", options, log.Sink());
    // Waits for both outcomes together: the sets B and C forwarded, and A given up after its three
    // rounds.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 2 && f.ParkedCount() == 1; }, 20s)) << log.Text();
    for (auto& set : { b, c }) {
        auto r = ForwardRecord::Load(set);
        ASSERT_TRUE(r && r->Forwarded());
        EXPECT_EQ(r->attempts, 1) << "forwarded in its first round";
    }
    auto r = ForwardRecord::Load(a);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state, ForwardRecord::State::Parked);
    EXPECT_EQ(r->failures, 3);
    EXPECT_EQ(r->StoredCount(), 3u) << "the instances it took are kept";
    EXPECT_EQ(log.Count("parked set 20261225T100000Z"), 1u) << log.Text();
    // Two lines and not three: the third failure reaches maxAttempts and is logged as the parking
    // instead.
    EXPECT_EQ(log.Count("cannot forward set 20261225T100000Z"), 2u) << log.Text();
    auto status = station::dicom::ForwardQueue::Status(dir / "out");
    EXPECT_NE(status.find("0 sets waiting, 2 forwarded, 1 parked"), std::string::npos) << status;
    EXPECT_NE(status.find("parked: set 20261225T100000Z with a name of 1 bytes after 3 failed attempts"), std::string::npos)
        << status;
    // Three instances of A and four each of B and C. The refused one is not in the list, however
    // often it was tried.
    EXPECT_EQ(pacs.Received().size(), 11u);

    pacs.RefuseAlways("");
    // Retry works on the folder only, and the forwarder is still running, so it has to notice by
    // itself that the set is waiting again.
    station::dicom::ForwardQueue::Retry(a);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 3; }, 20s)) << log.Text();
    auto received = pacs.Received();
    // The 11 from before and the one that was refused; the three instances already stored are not
    // sent a second time.
    EXPECT_EQ(received.size(), 12u);
    EXPECT_EQ(std::set<std::string>(received.begin(), received.end()).size(), 12u);
    EXPECT_EQ(log.Count("forwarded set 20261225T100000Z with a name of 1 bytes to ORTHANC@127.0.0.1:"), 1u) << log.Text();
}

// A record damaged in any way: the set arrives once, whole, and the
// station says so once per set.
TEST(ForwarderOrthancTest, ASetWithADamagedRecordArrivesOnceWhole)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    fs::create_directory(dir / "out");
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    auto damages = qvtest::RecordDamages();
    std::vector<fs::path> sets;
    for (std::size_t i = 0; i < damages.size(); ++i) {
        // Counting from 10 keeps the seconds at two digits: the first set is 20261225T100010Z and
        // the second 20261225T100011Z, so the names have equal length and sort in the order made.
        auto set = qvtest::MakeSetFolder(dir / "out", "20261225T1000" + std::to_string(10 + i) + "Z-S",
            "S" + std::to_string(i), qvtest::FourPhotos(int(i) * 5), ROOT);
        // The records are damaged before any forwarder exists, so it meets them broken at its
        // first look.
        qvtest::Damage(set, damages[i]);
        sets.push_back(set);
    }
    qvtest::Lines log;
    {
        Forwarder f(dir / "out", To(pacs), log.Sink());
        ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == damages.size(); }, 30s)) << log.Text();
    }
    auto received = pacs.Received();
    EXPECT_EQ(received.size(), 4 * damages.size());
    EXPECT_EQ(std::set<std::string>(received.begin(), received.end()).size(), 4 * damages.size()) << "none twice";
    auto studies = qvtest::ParseJson(pacs.Get("/studies"));
    ASSERT_EQ(studies.array.size(), damages.size());
    // The totals above could hide an instance that landed in the wrong study, so each study is
    // asked for its own four. The entries of this list are plain identifiers.
    for (auto& s : studies.array)
        EXPECT_EQ(qvtest::ParseJson(pacs.Get("/studies/" + s.string + "/instances")).array.size(), 4u);
    EXPECT_EQ(log.Count("rebuilt forward.json of set "), damages.size()) << log.Text();
    EXPECT_EQ(log.Count("not forwarding"), 0u) << log.Text();
    for (auto& set : sets)
        EXPECT_TRUE(Forwarded(set)) << set;
    // A later run finds every record whole and says nothing more about them.
    qvtest::Lines again;
    // A log of its own keeps the lines of the first run out of the count. The damaged copies kept
    // aside are still in the folders and must not cause a new message.
    Forwarder f(dir / "out", To(pacs), again.Sink());
    f.Stop();
    EXPECT_EQ(again.All().size(), 0u) << again.Text();
}

// Two sets of one name: one patient, two studies.
TEST(ForwarderOrthancTest, TwoSetsOfOneNameAreOnePatient)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    fs::create_directory(dir / "out");
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    // The letter ë takes two bytes in UTF-8, so the name read back below also shows that the
    // character set survived the way through the PACS.
    qvtest::MakeSetFolder(dir / "out", "20261225T100000Z-Zoë", "Zoë Martin", qvtest::FourPhotos(), ROOT);
    qvtest::MakeSetFolder(dir / "out", "20261225T110000Z-Zoë", "Zoë Martin", qvtest::FourPhotos(5), ROOT);
    qvtest::Lines log;
    Forwarder f(dir / "out", To(pacs), log.Sink());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 2; })) << log.Text();
    auto patients = Ids(qvtest::ParseJson(pacs.Get("/patients")));
    // Orthanc groups studies by PatientID. The identifier is computed from the name alone, as the
    // last check shows, so both sets must get the same one although their folders and photos
    // differ.
    ASSERT_EQ(patients.size(), 1u);
    auto patient = qvtest::ParseJson(pacs.Get("/patients/" + patients[0]));
    EXPECT_EQ(patient.Find("Studies")->array.size(), 2u);
    EXPECT_EQ(patient.Find("MainDicomTags")->Find("PatientName")->string, "Zoë Martin");
    EXPECT_EQ(patient.Find("MainDicomTags")->Find("PatientID")->string,
        station::dicom::DicomWriter::PatientId("Zoë Martin"));
}

// A failure status for one instance keeps that set queued, with only
// that instance left to send, and does not hold back the sets after it.
TEST(ForwarderOrthancTest, AFailureStatusKeepsTheSetQueuedAndTheNextOneGoes)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    fs::create_directory(dir / "out");
    // The last argument makes the server refuse one store, as the lines checked below show: the
    // first set fails on one instance and passes on its second attempt.
    qvtest::OrthancServer pacs(dir / "orthanc", "ORTHANC", 1);
    pacs.Start();
    auto a = qvtest::MakeSetFolder(dir / "out", "20261225T100000Z-A", "A", qvtest::FourPhotos(), ROOT);
    auto b = qvtest::MakeSetFolder(dir / "out", "20261225T100100Z-B", "B", qvtest::FourPhotos(7), ROOT);
    qvtest::Lines log;
    Forwarder f(dir / "out", To(pacs), log.Sink());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 2; })) << log.Text();
    auto lines = log.All();
    // The order is the point: A fails, B goes while A waits for its next attempt, then A is
    // completed.
    ASSERT_EQ(lines.size(), 3u) << log.Text();
    EXPECT_TRUE(lines[0].starts_with("cannot forward set 20261225T100000Z with a name of 1 bytes")) << lines[0];
    EXPECT_NE(lines[0].find("VISAGE.dcm refused with status 0x"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("forwarded set 20261225T100100Z")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("forwarded set 20261225T100000Z with a name of 1 bytes to ORTHANC@127.0.0.1:")) << lines[2];
    EXPECT_NE(lines[2].find(": 1 instances sent"), std::string::npos) << "only the refused one again: " << lines[2];
    // Three of A, four of B, and then the one of A that had been refused.
    EXPECT_EQ(pacs.Received().size(), 8u);
    auto r = ForwardRecord::Load(a);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Forwarded());
    EXPECT_EQ(r->attempts, 2);
    // A success clears the error of the attempt before it, so the status does not go on reporting
    // it.
    EXPECT_EQ(r->lastError, "");
}

}

namespace {

// Certificates made for this run with the openssl command: a CA that signs
// the PACS's and the station's, and a stranger CA that signs neither.
struct TestPki {
    fs::path ca, pacsCert, pacsKey, stationCert, stationKey, otherCa, otherCert, otherKey;
    // The SHA-256 of the server's public key in DER form, as 64 hex digits. It covers the key and
    // not the certificate, so a new certificate for the same key would have the same pin.
    std::string pacsPin;

    explicit TestPki(const fs::path& dir)
    {
        fs::create_directories(dir);
        // The commands go through a shell, so each path is put in single quotes; the folder's own
        // path must not contain one.
        auto q = [&](const std::string& name) { return "'" + (dir / name).string() + "'"; };
        auto ca = [&](const std::string& name) {
            return "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " + q(name + ".key")
                + " -out " + q(name + ".crt") + " 2>&1";
        };
        auto leaf = [&](const std::string& name, const std::string& by) {
            return "openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + q(name + ".key") + " -out "
                + q(name + ".csr") + " 2>&1 && printf 'subjectAltName=IP:127.0.0.1\\n' > " + q(name + ".ext")
                + " && openssl x509 -req -days 2 -in " + q(name + ".csr") + " -CA " + q(by + ".crt") + " -CAkey "
                + q(by + ".key") + " -CAcreateserial -extfile " + q(name + ".ext") + " -out " + q(name + ".crt") + " 2>&1";
        };
        int status = -1;
        // Both CAs come first, as the other certificates are signed with their keys. The chain
        // stops at the first command that fails, and the redirected error output ends up in the
        // exception.
        auto out = qvtest::RunCommand(ca("clinic-ca") + " && " + ca("other-ca") + " && " + leaf("pacs", "clinic-ca")
                + " && " + leaf("station", "clinic-ca") + " && " + leaf("stranger", "other-ca"),
            &status);
        if (status != 0)
            throw std::runtime_error("openssl: " + out);
        // The lambda named ca hides the member of the same name, so the member has to be reached
        // through this.
        this->ca = dir / "clinic-ca.crt";
        otherCa = dir / "other-ca.crt";
        pacsCert = dir / "pacs.crt";
        pacsKey = dir / "pacs.key";
        stationCert = dir / "station.crt";
        stationKey = dir / "station.key";
        otherCert = dir / "stranger.crt";
        otherKey = dir / "stranger.key";
        pacsPin = qvtest::RunCommand("openssl x509 -in " + q("pacs.crt")
                + " -pubkey -noout | openssl pkey -pubin -outform der | sha256sum | cut -c1-64", &status);
        // The command's output ends with a newline, which would make 65 characters and fail the
        // length check below.
        while (!pacsPin.empty() && (pacsPin.back() == '\n' || pacsPin.back() == ' '))
            pacsPin.pop_back();
        if (status != 0 || pacsPin.size() != 64)
            throw std::runtime_error("cannot compute the pin: " + pacsPin);
    }
};

}

// DICOM over TLS to an Orthanc that takes nothing else: the PACS must
// chain to the CA (or match the pin), the station must show a certificate
// the PACS trusts, and the called AE title must be the PACS's. Anything
// else is not forwarded: the queue waits, one line per attempt.
TEST(ForwarderOrthancTest, OverTlsOnlyTheRightPacsGetsTheSet)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    TestPki pki(dir / "pki");
    // The server shows its own certificate and takes the clinic's CA as the one that station
    // certificates must chain to.
    qvtest::OrthancServer::Tls tls { pki.pacsCert, pki.pacsKey, pki.ca };
    qvtest::OrthancServer pacs(dir / "orthanc", "ORTHANC", 0, &tls);
    pacs.Start();

    // One row for each connection. A TLS row has either a CA or a pin, and each failing row
    // departs in one respect from a row that works, so the cause of its failure is known.
    struct Case {
        const char* label;
        bool tls;
        fs::path ca;
        std::string pin;
        fs::path cert, key;
        std::string aet;
        bool forwarded;
    } cases[] = {
        { "the clinic's CA", true, pki.ca, "", pki.stationCert, pki.stationKey, "ORTHANC", true },
        { "the PACS's pin", true, "", pki.pacsPin, pki.stationCert, pki.stationKey, "ORTHANC", true },
        { "another CA", true, pki.otherCa, "", pki.stationCert, pki.stationKey, "ORTHANC", false },
        { "another pin", true, "", std::string(64, '0'), pki.stationCert, pki.stationKey, "ORTHANC", false },
        { "a wrong AE title", true, pki.ca, "", pki.stationCert, pki.stationKey, "NOT-ORTHANC", false },
        { "a station the PACS does not trust", true, pki.ca, "", pki.otherCert, pki.otherKey, "ORTHANC", false },
        { "no TLS", false, "", "", "", "", "ORTHANC", false },
    };
    // One server serves all the rows and its list keeps growing, so this is a running total: 4 and
    // then 8 after the two good rows, and still 8 after each of the others.
    std::size_t expected = 0;
    int seed = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A folder for each row, since the sets that are not forwarded stay queued and a later row
        // with good options would otherwise send them.
        auto out = dir / ("out-" + std::to_string(seed));
        fs::create_directory(out);
        auto set = qvtest::MakeSetFolder(out, "20261225T100000Z-T", "T", qvtest::FourPhotos(seed += 10), ROOT);
        auto options = To(pacs, c.aet);
        options.tls = { c.tls, c.ca.string(), c.pin, c.cert.string(), c.key.string() };
        qvtest::Lines log;
        Forwarder f(out, options, log.Sink());
        if (c.forwarded) {
            ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 1; }, 20s)) << log.Text() << pacs.Log();
            expected += 4;
            EXPECT_EQ(pacs.Received().size(), expected);
            continue;
        }
        // One line for each attempt the record counts, between two of them.
        std::optional<ForwardRecord> r;
        std::vector<std::string> lines;
        // Taken only when the record and the log agree, because an attempt may end between the two
        // reads. Two attempts show that the set is tried again and not dropped.
        ASSERT_TRUE(qvtest::WaitUntil([&] {
            r = ForwardRecord::Load(set);
            lines = log.All();
            return r && r->attempts >= 2 && lines.size() == std::size_t(r->attempts);
        }, 20s)) << log.Text();
        // Stopped before the last checks, so that no further attempt can change the counters or
        // reach the server while they are read.
        f.Stop();
        EXPECT_FALSE(r->Forwarded());
        EXPECT_EQ(r->StoredCount(), 0u);
        for (auto& l : lines)
            EXPECT_TRUE(l.starts_with("cannot forward set 20261225T100000Z")) << l;
        EXPECT_EQ(f.ForwardedCount(), 0u);
        EXPECT_EQ(pacs.Received().size(), expected) << "nothing reached the PACS";
    }
}

// The disk full after the PACS stored the first instance: the record of
// the next store cannot be written, so nothing more is sent until there is
// room, and no instance is sent twice. The disk is a small tmpfs in a mount
// namespace of this test's own.
TEST(ForwarderOrthancTest, AFullDiskHoldsTheQueueAndSendsNothingTwice)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    // A mount namespace belongs to the calling thread and is inherited by the threads it starts,
    // so this has to come before the forwarder is constructed. The server was started earlier and
    // keeps its storage outside the small disk.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    // Where the root is a shared mount, a new mount would spread to the namespace this one was
    // copied from; marking the whole tree private prevents that.
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    auto disk = dir / "disk";
    fs::create_directory(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m"), 0) << std::strerror(errno);
    // Locals are destroyed in reverse order: the forwarder first, then this unmount, and the
    // temporary folder last, when nothing is mounted in it any more. MNT_DETACH lets the unmount
    // succeed even while a file on the disk is still open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount { disk };
    fs::create_directory(disk / "out");
    auto set = qvtest::MakeSetFolder(disk / "out", "20261225T100000Z-F", "F", qvtest::FourPhotos(), ROOT);

    // Writes blocks until write fails for lack of room. All of it goes into one file, so removing
    // that file gives the space back.
    auto fill = [&] {
        int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        std::vector<char> block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    };
    qvtest::Lines log;
    auto options = To(pacs);
    int stores = 0;
    // The disk is filled after the first store only, when one instance is at the PACS and three
    // are still to go.
    options.afterStore = [&](const std::string&) {
        if (++stores == 1)
            fill();
    };
    Forwarder f(disk / "out", options, log.Sink());
    // Three failures and not one, so that the later attempts are also shown to send nothing while
    // the disk is full.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.FailureCount() >= 3; }, 20s)) << log.Text();
    EXPECT_EQ(pacs.Received().size(), 1u) << "nothing sent while the record cannot follow:\n" << log.Text();
    EXPECT_NE(log.Text().find("No space left on device"), std::string::npos) << log.Text();
    EXPECT_EQ(f.ForwardedCount(), 0u);

    // The forwarder is still running and gets no signal; its next attempt, at most 800 ms after
    // the last, finds the room.
    fs::remove(disk / "filler");
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 1; }, 20s)) << log.Text();
    auto received = pacs.Received();
    // The one from before the disk was full and the three others. The first is not repeated, so
    // its store was not forgotten during the failed attempts.
    EXPECT_EQ(received.size(), 4u);
    EXPECT_EQ(std::set<std::string>(received.begin(), received.end()).size(), 4u);
    EXPECT_TRUE(Forwarded(set));
}
