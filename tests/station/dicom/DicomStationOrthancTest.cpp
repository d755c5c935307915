/*
 * Runs the real station in process against an Orthanc server and checks what ends up in both. A
 * set goes from the application's message builder and TCP client to the station's transfer port,
 * is stored in a folder as photos, DICOM objects and manifest, and is then forwarded to the PACS,
 * where the tests read it back over HTTP. The runner drives the station's io_context on a thread
 * of its own, so the tests wait on counters before they look at the folder, the log or the PACS. A
 * second runner on the same folder plays a restarted station.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "app/network/SendDataServer.h"
#include "tests/support/TransferMessage.h"
#include "app/network/Tcp.h"
#include "engine/net/NetworkThreads.h"
#include "tests/station/dicom/OrthancFixture.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/TempDir.h"
#include "tools/station/Station.h"
#include "tools/station/StationOptions.h"
#include "tools/station/dicom/DicomStation.h"
#include "tools/station/dicom/ForwardRecord.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The real station code with its DICOM side, on 127.0.0.1 with free ports.
class DicomStationRunner {
public:
    // Builds the DICOM side first because the station takes its hooks, and starts the network
    // thread last. The log is kept by reference through its sink, so it must outlive the runner.
    DicomStationRunner(const fs::path& out, const std::string& forward, qvtest::Lines& log, bool forwardTestCamera = false)
    {
        station::StationOptions o;
        o.out = out.string();
        o.name = "Room 2";
        o.listen = "127.0.0.1";
        o.discoveryPort = 0;
        o.transferPort = 0;
        o.tlsPort = 0;
        o.acceptUnpaired = true; // the plaintext road
        o.dicom = true;
        o.forward = forward;
        o.forwardTestCamera = forwardTestCamera;
        // Short retry waits, 100 ms at first and 400 ms at most, let a test see a failed attempt
        // and a later success without long pauses.
        dicom_ = std::make_unique<station::dicom::DicomStation>(o.Dicom(), log.Sink(), [](station::dicom::ForwardOptions& f) {
            f.firstBackoff = 100ms;
            f.maxBackoff = 400ms;
        });
        station::Station::Reports r;
        r.stored = [](const std::string&) {};
        r.refused = log.Sink();
        station_ = std::make_unique<station::Station>(context_, o, r, dicom_->Hooks());
        // The DICOM side needs the station's folder, which is known only once the station is
        // built. It starts before the thread below runs the context, so no handler on that context
        // can deliver a set to it too early.
        dicom_->Start(station_->Folder());
        thread_ = std::thread([this] { context_.run(); });
    }
    ~DicomStationRunner()
    {
        // The order matters: stop the station, drop the work guard so that run() can return, and
        // join. Only then is the station destroyed, when no thread runs its handlers any more, and
        // the DICOM side whose hooks it holds is stopped last.
        station_->Stop();
        work_.reset();
        thread_.join();
        station_.reset();
        dicom_->Stop();
    }
    std::uint16_t Port() const { return station_->TransferPort(); }
    station::dicom::Forwarder& Forwarder() { return *dicom_->GetForwarder(); }
    station::Station& Station() { return *station_; }

private:
    // Declared first and so destroyed last: the work guard and the station both refer to this
    // context.
    asio::io_context context_;
    // Keeps run() from returning while no handler is pending. Without the reset in the destructor,
    // join() would wait forever.
    asio::executor_work_guard<asio::io_context::executor_type> work_ { context_.get_executor() };
    std::unique_ptr<station::dicom::DicomStation> dicom_;
    std::unique_ptr<station::Station> station_;
    std::thread thread_;
};

// The application's send path: its message builder and its TCP client.
struct AppSender : ITCPHandler {
    // Set after the client is built and before Connect, since ConnectCallback uses it without a
    // check.
    Tcp* tcp { nullptr };
    std::shared_ptr<const std::vector<std::uint8_t>> message;
    // Written in a network callback and polled by the waiting test, hence atomic. It says that the
    // send finished, not that the station has stored the set; for that the tests wait on the
    // station's own counters.
    std::atomic<bool> done { false };
    void ConnectCallback(std::shared_ptr<TcpContext> c) override { tcp->SendData(c, message); }
    // Asks for the disconnect before raising the flag, so the waiting side cannot start its
    // teardown between the two. The result argument is ignored: a bad send shows up later as a
    // counter that does not move.
    void FinishSend(std::shared_ptr<TcpContext> c, std::int32_t) override
    {
        tcp->Disconnect(c);
        done = true;
    }
};

// Sends one set and returns when the client is done or after five seconds. The position in jpegs
// decides the kind of each photo through TypeView(i), so callers must pass the photos in kind
// order.
void SendWithTheApplication(std::uint16_t port, const std::string& name, const std::vector<std::vector<std::uint8_t>>& jpegs)
{
    std::vector<PhotoSet::Photo> photos;
    for (std::size_t i = 0; i < jpegs.size(); ++i)
        photos.push_back({ TypeView(i), std::make_shared<std::vector<std::uint8_t>>(jpegs[i]), nullptr });
    engine::NetworkThreads net(2);
    net.Start();
    AppSender sender;
    auto gate = Tcp::Gate::Make(&sender);
    Tcp tcp(net.Context());
    tcp.SetITCPHandler(gate);
    // The pointer and the message must both be in place before Connect, because the connect
    // callback sends at once.
    sender.tcp = &tcp;
    sender.message = std::make_shared<std::vector<std::uint8_t>>(qvtest::PrepareData(name, photos));
    tcp.Connect("127.0.0.1", std::to_string(port));
    // An EXPECT rather than an ASSERT, so that a timeout still reaches the Close below.
    EXPECT_TRUE(qvtest::WaitUntil([&] { return sender.done.load(); }, 5s));
    // The gate was made with a pointer to sender, a local of this function, so it is closed while
    // sender still exists.
    gate->Close();
}

// One set sent by the application reaches the PACS as one study of four
// instances, the patient's name exact and each frame the photo sent.
TEST(DicomStationOrthancTest, ASetSentByTheApplicationArrivesAsOneStudy)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    qvtest::Lines log;
    DicomStationRunner station(dir / "out", "ORTHANC@127.0.0.1:" + std::to_string(pacs.DicomPort()), log);
    const std::string name = "Dupont-Lefèvre Jean Zoë";
    auto jpegs = qvtest::FourPhotos();
    SendWithTheApplication(station.Port(), name, jpegs);
    // Forwarding runs on after the send has returned, so nothing may be asked of the PACS before
    // this count is reached. On a timeout both logs are printed.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return station.Forwarder().ForwardedCount() == 1; })) << log.Text() << pacs.Log();

    auto studies = qvtest::ParseJson(pacs.Get("/studies"));
    ASSERT_EQ(studies.array.size(), 1u);
    auto instances = qvtest::ParseJson(pacs.Get("/studies/" + studies.array[0].string + "/instances"));
    ASSERT_EQ(instances.array.size(), 4u);
    // Keyed by Instance Number because the order of Orthanc's list is not relied on. Two instances
    // with the same number would share a key and leave fewer than four entries, which the size
    // check below catches.
    std::map<int, std::string> byNumber;
    for (auto& i : instances.array) {
        auto id = i.Find("ID")->string;
        auto tags = qvtest::ParseJson(pacs.Get("/instances/" + id + "/simplified-tags"));
        EXPECT_EQ(tags.Find("PatientName")->string, name);
        EXPECT_EQ(tags.Find("Modality")->string, "XC");
        byNumber[std::stoi(tags.Find("InstanceNumber")->string)] = id;
        // What Orthanc's web page shows of it.
        EXPECT_FALSE(pacs.Get("/instances/" + id + "/preview").empty());
    }
    ASSERT_EQ(byNumber.size(), 4u);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        auto raw = pacs.Get("/instances/" + byNumber[n] + "/frames/0/raw");
        std::vector<std::uint8_t> frame(raw.begin(), raw.end());
        int w = 0, h = 0, sw = 0, sh = 0;
        // Pixels are compared, not bytes, since a JPEG of odd length gets a padding byte in the
        // DICOM frame. Instance numbers start at 1 and the vector at 0, hence n - 1.
        auto got = qvtest::DecodeRgb(frame, w, h);
        auto sent = qvtest::DecodeRgb(jpegs[n - 1], sw, sh);
        EXPECT_EQ(w, sw);
        EXPECT_EQ(h, sh);
        EXPECT_TRUE(got == sent) << "the frame decodes to the photo's pixels";
    }

    // The set's folder: photos, objects, manifest with the UIDs, forwarded.
    fs::path folder;
    // Folders whose name starts with a dot are not finished sets and are passed over. One set was
    // sent, so one folder is left to find.
    for (auto& e : fs::directory_iterator(dir / "out"))
        if (e.is_directory() && !e.path().filename().string().starts_with("."))
            folder = e.path();
    ASSERT_FALSE(folder.empty());
    for (auto kind : base::PHOTO_KINDS) {
        EXPECT_TRUE(fs::exists(folder / (std::string(kind) + ".jpg")));
        EXPECT_TRUE(fs::exists(folder / (std::string(kind) + ".dcm")));
    }
    auto manifestBytes = qvtest::ReadBytes(folder / "manifest.json");
    auto manifest = qvtest::ParseJson(std::string(manifestBytes.begin(), manifestBytes.end()));
    auto study = qvtest::ParseJson(pacs.Get("/studies/" + studies.array[0].string));
    EXPECT_EQ(manifest.Find("study_uid")->string, study.Find("MainDicomTags")->Find("StudyInstanceUID")->string);
    auto record = station::dicom::ForwardRecord::Load(folder);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->Forwarded());
    // Counts the photos whose UID stands in the forward record with its stored flag set. A UID
    // missing from the record, or one not yet stored, leaves the sum below four.
    std::size_t listed = 0;
    for (auto& p : manifest.Find("photos")->array) {
        auto* uid = p.Find("sop_instance_uid");
        ASSERT_TRUE(uid) << "each photo names its instance";
        for (auto& [u, stored] : record->instances)
            listed += u == uid->string && stored;
    }
    EXPECT_EQ(listed, 4u);
    // The patient's name must not get into the station's log.
    EXPECT_EQ(log.Text().find("Dupont"), std::string::npos) << log.Text();
}

// A PACS that is down fails no send: the set is stored and queued, and goes
// once the PACS is there, also after the station itself was restarted.
TEST(DicomStationOrthancTest, APacsOutageNeverFailsASend)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    qvtest::OrthancServer pacs(dir / "orthanc");
    qvtest::Lines log;
    // The port is known before the server is started, so the station can be pointed at a PACS that
    // is still down.
    std::string forward = "ORTHANC@127.0.0.1:" + std::to_string(pacs.DicomPort());
    {
        DicomStationRunner station(dir / "out", forward, log);
        SendWithTheApplication(station.Port(), "Martin Paul", qvtest::FourPhotos(1));
        ASSERT_TRUE(qvtest::WaitUntil([&] { return station.Station().StoredCount() == 1; })) << log.Text();
        // One failed attempt proves that the station tried during the outage. Retries go on
        // meanwhile, so the count may already be higher than one.
        ASSERT_TRUE(qvtest::WaitUntil([&] { return station.Forwarder().FailureCount() >= 1; })) << log.Text();
        EXPECT_EQ(station.Station().RefusedCount(), 0u);
    }
    // Started only after the first runner is gone, so the delivery can only be the work of the
    // second one.
    pacs.Start();
    // Same folder, new runner with counters of its own. Nothing is sent to it, so the one set it
    // forwards must be the one found on disk.
    DicomStationRunner station(dir / "out", forward, log);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return station.Forwarder().ForwardedCount() == 1; })) << log.Text();
    EXPECT_EQ(pacs.Received().size(), 4u);
}

// A set of the test camera stays in the station's folder (its objects say
// what it is); a set with capture times reaches the PACS with them. With
// --forward-test-camera the test set goes too, marked as such.
TEST(DicomStationOrthancTest, TestCameraSetsStayHomeAndCaptureTimesArrive)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    auto forward = "ORTHANC@127.0.0.1:" + std::to_string(pacs.DicomPort());
    // The application's test camera marks its photos with this comment.
    std::vector<std::vector<std::uint8_t>> testPhotos, realPhotos;
    // Four different times, so that each photo can be told apart in the set of acquisition times
    // below.
    const char* taken[] = { "2026:12:24 15:30:05", "2026:12:24 15:31:10", "2026:12:24 15:32:00", "2026:12:24 15:33:59" };
    auto photos = qvtest::FourPhotos(3);
    for (std::size_t i = 0; i < photos.size(); ++i) {
        testPhotos.push_back(qvtest::WithComment(photos[i], "Quorvantelis test camera"));
        realPhotos.push_back(qvtest::WithExif(qvtest::FourPhotos(9)[i], taken[i], "+01:00"));
    }
    qvtest::Lines log;
    {
        DicomStationRunner station(dir / "out", forward, log);
        SendWithTheApplication(station.Port(), "Test Patient", testPhotos);
        // A set that is held back never raises the forwarded count, so the wait is for storing. It
        // also makes sure the test set is in before the patient's set follows.
        ASSERT_TRUE(qvtest::WaitUntil([&] { return station.Station().StoredCount() == 1; })) << log.Text();
        SendWithTheApplication(station.Port(), "Durand Léa", realPhotos);
        ASSERT_TRUE(qvtest::WaitUntil([&] { return station.Forwarder().ForwardedCount() == 1; })) << log.Text();
    }
    EXPECT_EQ(log.Count("not forwarding set "), 1u) << log.Text();
    EXPECT_NE(log.Text().find("test camera"), std::string::npos) << log.Text();
    auto studies = qvtest::ParseJson(pacs.Get("/studies"));
    ASSERT_EQ(studies.array.size(), 1u) << "only the patient's set";
    std::set<std::string> acquired;
    for (auto& i : qvtest::ParseJson(pacs.Get("/studies/" + studies.array[0].string + "/instances")).array) {
        auto tags = qvtest::ParseJson(pacs.Get("/instances/" + i.Find("ID")->string + "/simplified-tags"));
        EXPECT_EQ(tags.Find("PatientName")->string, "Durand Léa");
        auto* when = tags.Find("AcquisitionDateTime");
        ASSERT_TRUE(when);
        acquired.insert(when->string);
    }
    // EXIF "2026:12:24 15:30:05" with offset "+01:00" becomes 20261224153005+0100: the camera's
    // local time and offset are kept, not converted.
    EXPECT_EQ(acquired, (std::set<std::string> { "20261224153005+0100", "20261224153110+0100", "20261224153200+0100",
                            "20261224153359+0100" }));

    // The test set on disk: objects marked, no forward record.
    fs::path testSet;
    // The patient's set has a forward.json by now, so the folder without one is the test camera's.
    for (auto& e : fs::directory_iterator(dir / "out"))
        if (e.is_directory() && !e.path().filename().string().starts_with(".") && !fs::exists(e.path() / "forward.json"))
            testSet = e.path();
    ASSERT_FALSE(testSet.empty());
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile((testSet / "VISAGE.dcm").c_str()).good());
    OFString issuer;
    file.getDataset()->findAndGetOFString(DCM_IssuerOfPatientID, issuer);
    EXPECT_EQ(std::string(issuer.c_str()), station::dicom::DicomWriter::TEST_CAMERA_ISSUER);

    // Asked to, the station forwards test sets too.
    qvtest::Lines more;
    // A folder of its own keeps the sets of the first station out of this run, so the forwarded
    // count of one belongs to the test set. The last argument turns on forwarding of test sets.
    DicomStationRunner station(dir / "out2", forward, more, true);
    SendWithTheApplication(station.Port(), "Test Patient", testPhotos);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return station.Forwarder().ForwardedCount() == 1; })) << more.Text();
    auto patients = qvtest::ParseJson(pacs.Get("/patients"));
    EXPECT_EQ(patients.array.size(), 2u);
    // Stays false when no instance carries the test patient's name, so a set that never arrived
    // fails here too.
    bool marked = false;
    // This list holds plain ID strings, unlike the one under a study, whose entries are objects
    // with an ID field.
    for (auto& i : qvtest::ParseJson(pacs.Get("/instances")).array) {
        auto tags = qvtest::ParseJson(pacs.Get("/instances/" + i.string + "/simplified-tags"));
        if (tags.Find("PatientName")->string == "Test Patient")
            marked = tags.Find("ImageComments")->string.find("test camera") != std::string::npos;
    }
    EXPECT_TRUE(marked);
}

}
