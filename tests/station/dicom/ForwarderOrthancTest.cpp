#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

bool Forwarded(const fs::path& folder)
{
    auto r = ForwardRecord::Load(folder);
    return r && r->Forwarded();
}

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
    options.afterStore = [&](const std::string&) {
        if (++stores == 2)
            pacs.Kill();
    };
    {
        Forwarder f(dir / "out", options, log.Sink());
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
    EXPECT_EQ(std::set<std::string>(received.begin(), received.end()).size(), 4u);
    EXPECT_EQ(Ids(qvtest::ParseJson(pacs.Get("/instances"))).size(), 4u);
    EXPECT_EQ(log.Count("forwarded set 20261225T100000Z with a name of 11 bytes to ORTHANC@127.0.0.1:"), 1u) << log.Text();
    EXPECT_EQ(log.Text().find("Dupont"), std::string::npos) << "the log never holds the name";

    // The PACS down, two sets stored, the station stopped before they went.
    pacs.Kill();
    auto a = qvtest::MakeSetFolder(dir / "out", "20261225T100100Z-A", "A", qvtest::FourPhotos(10), ROOT);
    auto b = qvtest::MakeSetFolder(dir / "out", "20261225T100200Z-B", "B", qvtest::FourPhotos(20), ROOT);
    {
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
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 2; })) << log.Text();
    EXPECT_EQ(pacs.Received().size(), 12u);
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
    std::vector<std::chrono::steady_clock::time_point> times;
    {
        auto options = To(pacs, "NOT-ORTHANC");
        Forwarder f(dir / "out", options, log.Sink());
        std::size_t seen = 0;
        ASSERT_TRUE(qvtest::WaitUntil([&] {
            if (f.FailureCount() > seen) {
                seen = f.FailureCount();
                times.push_back(std::chrono::steady_clock::now());
            }
            return seen >= 4;
        }, 10s)) << log.Text();
    }
    auto r = ForwardRecord::Load(set);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->Forwarded());
    EXPECT_GE(r->attempts, 4);
    EXPECT_NE(r->lastError.find("no association"), std::string::npos) << r->lastError;
    EXPECT_TRUE(pacs.Received().empty());
    auto lines = log.All();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(r->attempts)) << "one line per attempt:\n" << log.Text();
    for (auto& l : lines)
        EXPECT_TRUE(l.starts_with("cannot forward set 20261225T100000Z with a name of 1 bytes to NOT-ORTHANC@127.0.0.1:")) << l;
    EXPECT_NE(lines[0].find("next attempt in 0.1 s"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("next attempt in 0.2 s"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("next attempt in 0.4 s"), std::string::npos) << lines[2];
    // The gaps measured (loosely: the waits are 0.2 then 0.4 s).
    ASSERT_GE(times.size(), 4u);
    EXPECT_GT(times[3] - times[2], times[2] - times[1]);
    EXPECT_GE(times[2] - times[1], 150ms);
}

// Two sets of one name: one patient, two studies.
TEST(ForwarderOrthancTest, TwoSetsOfOneNameAreOnePatient)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    fs::create_directory(dir / "out");
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    qvtest::MakeSetFolder(dir / "out", "20261225T100000Z-Zoë", "Zoë Martin", qvtest::FourPhotos(), ROOT);
    qvtest::MakeSetFolder(dir / "out", "20261225T110000Z-Zoë", "Zoë Martin", qvtest::FourPhotos(5), ROOT);
    qvtest::Lines log;
    Forwarder f(dir / "out", To(pacs), log.Sink());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 2; })) << log.Text();
    auto patients = Ids(qvtest::ParseJson(pacs.Get("/patients")));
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
    qvtest::OrthancServer pacs(dir / "orthanc", "ORTHANC", 1);
    pacs.Start();
    auto a = qvtest::MakeSetFolder(dir / "out", "20261225T100000Z-A", "A", qvtest::FourPhotos(), ROOT);
    auto b = qvtest::MakeSetFolder(dir / "out", "20261225T100100Z-B", "B", qvtest::FourPhotos(7), ROOT);
    qvtest::Lines log;
    Forwarder f(dir / "out", To(pacs), log.Sink());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 2; })) << log.Text();
    auto lines = log.All();
    ASSERT_EQ(lines.size(), 3u) << log.Text();
    EXPECT_TRUE(lines[0].starts_with("cannot forward set 20261225T100000Z with a name of 1 bytes")) << lines[0];
    EXPECT_NE(lines[0].find("VISAGE.dcm refused with status 0x"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("forwarded set 20261225T100100Z")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("forwarded set 20261225T100000Z with a name of 1 bytes to ORTHANC@127.0.0.1:")) << lines[2];
    EXPECT_NE(lines[2].find(": 1 instances sent"), std::string::npos) << "only the refused one again: " << lines[2];
    EXPECT_EQ(pacs.Received().size(), 8u);
    auto r = ForwardRecord::Load(a);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Forwarded());
    EXPECT_EQ(r->attempts, 2);
    EXPECT_EQ(r->lastError, "");
}

}
