#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/network/PairedStations.h"
#include "app/network/SearchServer.h"
#include "app/network/SendDataServer.h"
#include "app/slots/ViewBehaviour.h"
#include "base/secure/SecureWire.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Picture.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/app/network/FakeStation.h"
#include "tests/app/network/NetTestSupport.h"
#include "tests/app/network/TwoNamespaces.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/StationRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TransferMessage.h"

using namespace engine;
using engine::LogLevel;
namespace fs = std::filesystem;

namespace {

PhotoSet::Photo P(TypeView kind, std::size_t n, std::uint8_t fill)
{
    return { kind, std::make_shared<const std::vector<std::uint8_t>>(n, fill), nullptr };
}

// Turns bytes into a string of the same length, zeros included, so that text and binary content
// can be compared with one operator.
std::string S(const std::vector<std::uint8_t>& v) { return { v.begin(), v.end() }; }

TEST(SendDataServerMessage, TheWorkedExampleByteForByte)
{
    std::vector<PhotoSet::Photo> photos { P(TypeView::VISAGE, 1234, 1), P(TypeView::ECARTEUR, 56789, 2) };
    auto m = qvtest::PrepareData("Test", photos);
    ASSERT_EQ(m.size(), 58078u);
    std::string header = "QuorvantelisSendData;Test;VISAGE;1234;ECARTEUR;56789;;;";
    EXPECT_EQ(S(m).substr(0, 55), header);
    EXPECT_EQ(m[55], 1);
    EXPECT_EQ(m[55 + 1233], 1);
    EXPECT_EQ(m[55 + 1234], 2);
    EXPECT_EQ(m.back(), 2);
}

struct Header {
    const char* what;
    std::string name;
    std::vector<PhotoSet::Photo> photos;
    std::string header;
};

class SendDataServerHeaders : public ::testing::TestWithParam<Header> { };

TEST_P(SendDataServerHeaders, AreWrittenAsTyped)
{
    auto m = S(qvtest::PrepareData(GetParam().name, GetParam().photos));
    EXPECT_EQ(m.substr(0, GetParam().header.size()), GetParam().header);
    std::size_t data = 0;
    for (auto& p : GetParam().photos)
        data += p.bytes->size();
    EXPECT_EQ(m.size(), GetParam().header.size() + data);
}

INSTANTIATE_TEST_SUITE_P(Names, SendDataServerHeaders,
    ::testing::Values(Header { "NoPhoto", "Test", {}, "QuorvantelisSendData;Test;;;" },
        Header { "Semicolon", "A;B", { P(TypeView::ECARTEUR2, 3, 9) }, "QuorvantelisSendData;A;B;ECARTEUR2;3;;;" },
        Header { "NonAscii", "\xC3\xA9lodie", { P(TypeView::GROSPLAN, 10, 9) }, "QuorvantelisSendData;\xC3\xA9lodie;GROSPLAN;10;;;" }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SendDataServerMessage, Combine)
{
    std::vector<std::vector<std::uint8_t>> none;
    EXPECT_TRUE(qvtest::Combine(none).empty());
    std::vector<std::vector<std::uint8_t>> two { { 1, 2 }, { 3 } };
    EXPECT_EQ(qvtest::Combine(two), (std::vector<std::uint8_t> { 1, 2, 3 }));
    std::vector<std::uint8_t> empty, second { 4, 5 };
    EXPECT_EQ(qvtest::Combine(empty, second), second);
}

// The send screen on loopback: four slots under a home root, the station
// list, the name field, three pop-ups, and a station of our own.
struct SendScene {
    qvtest::SceneHarness h;
    SearchServer* search {};
    SendDataServer* send {};
    TextField* name {};
    Button* button {};
    SceneObject* uploading {};
    SceneObject* finished {};
    SceneObject* error {};
    SceneObject* refused {};
    SceneObject* unconfirmed {};
    SceneObject* resend {};
    SceneObject* incomplete {};
    SceneObject* unpaired {};
    SceneObject* identity {};
    SceneObject* list {};
    // The tablet's data folder: its identity and paired stations.
    qvtest::TempDir tablet;
    std::vector<TexturePtr> textures;
    std::vector<Ref<ViewBehaviour>> slots;
    // The monotonic clock the time-outs read, moved by the test.
    std::shared_ptr<std::atomic<double>> clock = std::make_shared<std::atomic<double>>(1000.0);
    // The last message each pop-up was given.
    std::map<std::string, std::pair<std::string, SendPresenter::Parameters>> messages;

    SendScene(std::uint16_t discoveryPort, std::uint16_t transferPort, const std::vector<int>& filled, int width = 64,
        int height = 48)
    {
        auto& home = h.Create("home");
        home.AddComponent<LayoutRect>();
        for (int i = 0; i < 4; ++i) {
            auto& slot = h.Create(TypeViewName(TypeView(i)), &home);
            slot.SetTag(TypeViewName(TypeView(i)));
            slot.AddComponent<LayoutRect>();
            auto& image = slot.AddComponent<ImageView>();
            if (std::find(filled.begin(), filled.end(), i) != filled.end()) {
                auto t = std::make_shared<Texture>(width, height);
                std::uint32_t seed = 12345u + static_cast<std::uint32_t>(i);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        seed = seed * 1664525u + 1013904223u;
                        t->SetPixel(x, y, Color { (seed >> 24) / 255.0f, x / float(width), y / float(height), 1 });
                    }
                t->Apply();
                textures.push_back(t);
                image.SetPicture(Picture::Create(t));
            }
            auto& view = slot.AddComponent<ViewBehaviour>();
            view.SetTypeView(TypeView(i));
            slots.emplace_back(&view);
        }
        auto& screen = h.Create("send");
        screen.AddComponent<LayoutRect>();
        list = &h.Create("list", &screen);
        list->AddComponent<LayoutRect>();
        list->AddComponent<ToggleGroup>().SetAllowSwitchOff(true);
        auto& templ = h.Create("template", &screen);
        templ.AddComponent<LayoutRect>();
        templ.AddComponent<Toggle>();
        templ.AddComponent<Label>();
        templ.SetActive(false);
        auto& field = h.Create("name", &screen);
        field.AddComponent<LayoutRect>();
        name = &field.AddComponent<TextField>();
        name->SetText("Patient name");
        auto& b = h.Create("button", &screen);
        b.AddComponent<LayoutRect>();
        button = &b.AddComponent<Button>();
        uploading = &h.Create("uploading", &screen);
        finished = &h.Create("finished", &screen);
        error = &h.Create("error", &screen);
        refused = &h.Create("refused", &screen);
        unconfirmed = &h.Create("unconfirmed", &screen);
        resend = &h.Create("resend", &screen);
        incomplete = &h.Create("incomplete", &screen);
        unpaired = &h.Create("unpaired", &screen);
        identity = &h.Create("identity", &screen);
        for (auto* o : { uploading, finished, error, refused, unconfirmed, resend, incomplete, unpaired, identity })
            o->SetActive(false);
        search = &screen.AddComponent<SearchServer>();
        search->objectList = Ref<SceneObject>(list);
        search->itemServerTemplate = Ref<SceneObject>(templ);
        search->discoveryAddress = "127.0.0.1";
        search->discoveryPort = discoveryPort;
        send = &screen.AddComponent<SendDataServer>();
        send->inputName = Ref<TextField>(name);
        send->buttonSend = Ref<Button>(button);
        auto& presenter = send->Presenter();
        presenter.popUpUploading = Ref<SceneObject>(uploading);
        presenter.popUpFinish = Ref<SceneObject>(finished);
        presenter.popUpError = Ref<SceneObject>(error);
        presenter.popUpRefused = Ref<SceneObject>(refused);
        presenter.popUpUnconfirmed = Ref<SceneObject>(unconfirmed);
        presenter.popUpResend = Ref<SceneObject>(resend);
        presenter.popUpIncomplete = Ref<SceneObject>(incomplete);
        presenter.popUpUnpaired = Ref<SceneObject>(unpaired);
        presenter.popUpIdentity = Ref<SceneObject>(identity);
        send->pairedFolder = tablet.Path().string();
        // These stations are the plaintext road, chosen: the question it
        // asks has tests of its own.
        send->askUnpaired = false;
        send->monotonic = [c = clock] { return c->load(); };
        presenter.showMessage = [this](SceneObject& o, const std::string& label, const SendPresenter::Parameters& p) {
            messages[o.Name()] = { label, p };
        };
        send->searchServer = Ref<SearchServer>(search);
        send->slots = slots;
        send->transferPort = std::to_string(transferPort);
        h.Step();
    }

    // Frames until the condition holds (frame-loop time is the test clock).
    bool StepUntil(const std::function<bool()>& done, int frames = 600)
    {
        for (int i = 0; i < frames; ++i) {
            if (done())
                return true;
            h.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    void Advance(double seconds) { clock->store(clock->load() + seconds); }
    // The outcome pop-ups shown now.
    std::vector<std::string> Outcomes() const
    {
        std::vector<std::string> shown;
        for (auto* o : { finished, refused, error, unconfirmed })
            if (o->ActiveSelf())
                shown.push_back(o->Name());
        return shown;
    }
    bool OutcomeShown() const { return !Outcomes().empty(); }
    // Chooses the station, types a name and presses Send, answering Yes to
    // an incomplete set.
    void Press(const std::string& patient = "Name")
    {
        name->SetText(patient);
        h.Step();
        send->SendImg();
        if (incomplete->ActiveSelf())
            send->Answer(SendDataServer::Question::Incomplete);
    }
    // A station that answered discovery, without a search.
    void AddStation(const std::string& stationName)
    {
        std::string answer = "QuorvantelisStation;" + stationName;
        search->ReceiveData({ answer.begin(), answer.end() }, "127.0.0.1");
        ChooseFirst();
    }
    void ChooseFirst()
    {
        // The answer is awaited with no frame stepped, so the search's two
        // seconds of frame time cannot run out before a slow machine has
        // delivered it.
        ASSERT_TRUE(nettest::Eventually([&] { return !search->ListServer().empty(); })) << "no station answered";
        ASSERT_TRUE(StepUntil([&] { return list->ChildCount() > 0; })) << "no station listed";
        list->Child(0).GetComponent<Toggle>()->SetIsOn(true);
        h.Step();
    }
};

// The set the station stored: the one folder with a manifest (the station
// also keeps its lock file there).
fs::path StoredFolder(const fs::path& out)
{
    for (auto& e : fs::directory_iterator(out))
        if (e.is_directory() && fs::exists(e.path() / "manifest.json"))
            return e.path();
    return {};
}

// Reads in binary so that JPEG bytes are not altered. A file that cannot be opened gives an empty
// string, which then fails the comparison with the photo's bytes.
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SendDataServerLoopback, FindsTheStationSendsAndTheStationStoresTheSlotsBytes)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Room 2");
    SendScene s(st.Get().DiscoveryPort(), st.Get().TransferPort(), { 0, 2 });
    s.search->InitServer();
    s.ChooseFirst();
    EXPECT_EQ(s.list->Child(0).Name(), "Room 2");
    EXPECT_FALSE(s.button->Interactable()) << "the name is still the default text";
    EXPECT_EQ(s.send->SendBlocker(), "SEND_HINT_TYPE_NAME");
    s.Press("Dupont;Jos\xC3\xA9");
    EXPECT_TRUE(s.uploading->ActiveSelf());
    EXPECT_FALSE(s.button->Interactable()) << "not while the transfer runs";
    ASSERT_TRUE(st.WaitReports(1));
    ASSERT_EQ(st.Stored().size(), 1u) << st.Refused()[0];
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }));
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "finished" }) << "the station's verdict matched";
    EXPECT_FALSE(s.uploading->ActiveSelf());
    EXPECT_GE(s.h.Engine().Time(), 1.0) << "the uploading pop-up stays a second";
    EXPECT_TRUE(s.h.Logs().Contains("QuorvantelisSendData;<name: 12 bytes>;VISAGE;"));
    for (auto& e : s.h.Logs().Entries())
        EXPECT_EQ(e.message.find("Dupont"), std::string::npos) << e.message;

    fs::path folder = StoredFolder(dir / "out");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(s.send->ListView().Size(), 2u);
    EXPECT_EQ(Read(folder / "VISAGE.jpg"), S(*s.send->ListView().Photos()[0].bytes));
    EXPECT_EQ(Read(folder / "ECARTEUR.jpg"), S(*s.send->ListView().Photos()[1].bytes));
    EXPECT_EQ(*s.send->ListView().Photos()[0].bytes, EncodeJpeg(*s.textures[0], 100));
    EXPECT_NE(Read(folder / "manifest.json").find("\"name\": \"Dupont;Jos\xC3\xA9\""), std::string::npos);
}

// The search as installed: a broadcast to 255.255.255.255, here in a private
// namespace where loopback is the only network.
TEST(SendDataServerBroadcast, FindsTheStationWhileSearchingAndTheStationStoresTheSlotsBytes)
{
    QV_IN_PRIVATE_NETWORK();
    qvtest::TempDir dir;
    // Only a socket bound to every address hears a broadcast.
    qvtest::StationRunner st((dir / "out").string(), "Salle \xC3\xA9t\xC3\xA9", [](auto& o) { o.listen = "0.0.0.0"; });
    // A second listener bound to the broadcast address itself: it hears only
    // datagrams sent to 255.255.255.255.
    asio::io_context io;
    asio::ip::udp::socket witness(io);
    witness.open(asio::ip::udp::v4());
    witness.set_option(asio::socket_base::reuse_address(true));
    witness.bind({ asio::ip::make_address("255.255.255.255"), st.Get().DiscoveryPort() });
    witness.non_blocking(true);

    SendScene s(st.Get().DiscoveryPort(), st.Get().TransferPort(), { 0, 1, 2, 3 });
    s.search->discoveryAddress = "255.255.255.255";
    s.search->InitServer();
    ASSERT_TRUE(nettest::Eventually([&] { return !s.search->ListServer().empty(); })) << "no answer";
    EXPECT_EQ(s.search->ListServer()[0], Server("Salle \xC3\xA9t\xC3\xA9", "127.0.0.1"));
    char buf[256];
    asio::error_code e;
    auto n = witness.receive(asio::buffer(buf), 0, e);
    ASSERT_FALSE(e) << e.message();
    EXPECT_EQ(std::string(buf, n), "QuorvantelisSearch");

    s.ChooseFirst();
    s.Press("M\xC3\xBCller;Anne");
    ASSERT_TRUE(st.WaitReports(1));
    ASSERT_EQ(st.Stored().size(), 1u) << st.Refused()[0];
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }));
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "finished" });

    fs::path folder = StoredFolder(dir / "out");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(s.send->ListView().Size(), 4u);
    for (auto& photo : s.send->ListView().Photos())
        EXPECT_EQ(Read(folder / (std::string(TypeViewName(photo.kind)) + ".jpg")), S(*photo.bytes)) << TypeViewName(photo.kind);
    EXPECT_NE(Read(folder / "manifest.json").find("\"name\": \"M\xC3\xBCller;Anne\""), std::string::npos);
}

// Each way a press can end, against a station of our own. After the
// outcome, 20 s more on the monotonic clock and many frames change nothing:
// one press, one outcome.
struct OutcomeCase {
    const char* what;
    nettest::FakeStation::Answer answer;
    const char* reason;
    SendOutcome outcome;
    const char* popUp;
    const char* message;
};

class SendDataServerOutcomes : public ::testing::TestWithParam<OutcomeCase> { };

TEST_P(SendDataServerOutcomes, OnePressEndsInOnePopUpNamingTheStation)
{
    const auto& c = GetParam();
    nettest::FakeStation station(c.answer, c.reason, 4);
    // A station that cuts in before the end needs a set larger than the
    // kernels' buffers hold, or a slow machine has written it all by then.
    bool early = c.answer == nettest::FakeStation::Answer::RefusedEarly || c.answer == nettest::FakeStation::Answer::Reset;
    SendScene s(9, station.Port(), { 0, 1, 2, 3 }, early ? 1200 : 64, early ? 900 : 48);
    s.AddStation("Room 7");
    s.Press();
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }, 3000)) << "phase " << int(s.send->CurrentPhase());
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { c.popUp });
    EXPECT_EQ(s.send->LastOutcome(), c.outcome);
    EXPECT_EQ(s.messages[c.popUp].first, c.message);
    EXPECT_EQ(s.messages[c.popUp].second["station"], "Room 7");
    if (c.outcome == SendOutcome::Refused) {
        EXPECT_EQ(s.messages[c.popUp].second["reason"], c.reason);
    }
    EXPECT_FALSE(s.uploading->ActiveSelf());
    for (auto* o : { s.finished, s.refused, s.error, s.unconfirmed })
        o->SetActive(false);
    s.Advance(20);
    s.h.StepSeconds(5);
    EXPECT_FALSE(s.OutcomeShown()) << s.Outcomes()[0] << " came after the press had ended";
    EXPECT_EQ(station.Connections(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, SendDataServerOutcomes,
    ::testing::Values(
        OutcomeCase { "Stored", nettest::FakeStation::Answer::Stored, "", SendOutcome::Stored, "finished", "SEND_STORED_MESSAGE" },
        OutcomeCase { "StoredWithoutLineEnd", nettest::FakeStation::Answer::StoredNoNewline, "", SendOutcome::Stored, "finished",
            "SEND_STORED_MESSAGE" },
        OutcomeCase { "WrongHash", nettest::FakeStation::Answer::WrongHash, "", SendOutcome::Unconfirmed, "unconfirmed",
            "SEND_UNCONFIRMED_MESSAGE" },
        OutcomeCase { "WrongCount", nettest::FakeStation::Answer::WrongCount, "", SendOutcome::Unconfirmed, "unconfirmed",
            "SEND_UNCONFIRMED_MESSAGE" },
        OutcomeCase { "NoSpace", nettest::FakeStation::Answer::Refused, "no-space", SendOutcome::Refused, "refused",
            "SEND_REFUSED_MESSAGE" },
        OutcomeCase { "TooLargeBeforeTheEnd", nettest::FakeStation::Answer::RefusedEarly, "too-large", SendOutcome::Refused,
            "refused", "SEND_REFUSED_MESSAGE" },
        OutcomeCase { "ClosedWithoutVerdict", nettest::FakeStation::Answer::NoVerdict, "", SendOutcome::Unconfirmed, "unconfirmed",
            "SEND_UNCONFIRMED_MESSAGE" },
        OutcomeCase { "Garbage", nettest::FakeStation::Answer::Garbage, "", SendOutcome::Unconfirmed, "unconfirmed",
            "SEND_UNCONFIRMED_MESSAGE" },
        OutcomeCase { "ResetWhileReading", nettest::FakeStation::Answer::Reset, "", SendOutcome::NotSent, "error",
            "SEND_NOT_SENT_MESSAGE" }),
    [](const auto& info) { return std::string(info.param.what); });

// Not confirmed, then Send again: the same set goes out once more under
// the same name, without the question the first press asked.
TEST(SendDataServerLoopback, SendAgainAfterNoConfirmationSendsTheSameSetWithoutAskingAgain)
{
    nettest::FakeStation station(nettest::FakeStation::Answer::NoVerdict, "", 2);
    SendScene s(9, station.Port(), { 0, 2 });
    s.AddStation("Room 7");
    s.Press("Dupont Marie");
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }, 3000));
    ASSERT_EQ(s.Outcomes(), std::vector<std::string> { "unconfirmed" });
    s.unconfirmed->SetActive(false);
    s.send->SendAgain();
    EXPECT_FALSE(s.incomplete->ActiveSelf());
    EXPECT_TRUE(s.uploading->ActiveSelf());
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }, 3000));
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "unconfirmed" });
    EXPECT_EQ(station.Connections(), 2u);
    EXPECT_EQ(s.name->Text(), "Dupont Marie") << "the name stays for another try";
}

TEST(SendDataServerVerdict, OnlyTheExactLinesOfTheStationCount)
{
    const std::string hash(64, 'a');
    struct Case {
        std::string answer;
        SendOutcome outcome;
        std::string reason;
    } cases[] {
        { "QuorvantelisStored;4;" + hash + ";;\n", SendOutcome::Stored, "" },
        { "QuorvantelisStored;4;" + hash + ";;", SendOutcome::Stored, "" },
        { "QuorvantelisStored;3;" + hash + ";;\n", SendOutcome::Unconfirmed, "" },
        { "QuorvantelisStored;04x;" + hash + ";;\n", SendOutcome::Unconfirmed, "" },
        { "QuorvantelisStored;4;" + std::string(64, 'A') + ";;\n", SendOutcome::Unconfirmed, "" },
        { "QuorvantelisStored;4;" + hash + ";\n", SendOutcome::Unconfirmed, "" },
        { "QuorvantelisStored;4;" + hash + ";;\n\n", SendOutcome::Unconfirmed, "" },
        { "QuorvantelisRefused;busy;;\n", SendOutcome::Refused, "busy" },
        { "QuorvantelisRefused;too-slow;;", SendOutcome::Refused, "too-slow" },
        { "QuorvantelisRefused;;;\n", SendOutcome::Unconfirmed, "" },
        { "QuorvantelisRefused;a;b;;\n", SendOutcome::Unconfirmed, "" },
        { "", SendOutcome::Unconfirmed, "" },
        { "quorvantelisstored;4;" + hash + ";;\n", SendOutcome::Unconfirmed, "" },
    };
    for (auto& c : cases) {
        auto v = SendVerdict::Read(c.answer, 4, hash);
        EXPECT_EQ(v.outcome, c.outcome) << c.answer;
        EXPECT_EQ(v.reason, c.reason) << c.answer;
    }
    EXPECT_STREQ(SendOutcomeName(SendOutcome::NotSent), "not-sent");
    EXPECT_STREQ(SendOutcomeName(SendOutcome::Unconfirmed), "unconfirmed");
    EXPECT_EQ(SendDataServer::ReasonLabel("no-space"), "SEND_REASON_NO_SPACE");
    EXPECT_EQ(SendDataServer::ReasonLabel("something-new"), "SEND_REASON_OTHER");
}

TEST(SendDataServerVerdict, TheHashIsThatOfTheWholeMessage)
{
    // SHA-256("abc"), split across parts as the write gathers them.
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> parts {
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t> { 'a' }), nullptr,
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t> { 'b', 'c' }) };
    EXPECT_EQ(SendSession::Sha256Hex(parts), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SendDataServerLoopback, AVerdictLaterThanTheConfirmTimeoutIsNotConfirmed)
{
    nettest::FakeStation station(nettest::FakeStation::Answer::Late);
    station.delay = std::chrono::milliseconds(1500);
    SendScene s(9, station.Port(), { 0, 1, 2, 3 });
    s.AddStation("Slow");
    s.Press();
    ASSERT_TRUE(s.StepUntil([&] { return s.send->CurrentPhase() == SendDataServer::Phase::Waiting; }));
    EXPECT_TRUE(s.StepUntil([&] { return s.send->Progress() == 1.0; })) << s.send->Progress();
    EXPECT_EQ(s.messages["uploading"].first, "SEND_WAITING_FOR");
    s.Advance(9.9);
    s.h.StepSeconds(1.2);
    EXPECT_FALSE(s.OutcomeShown()) << "still within the confirm time-out";
    s.Advance(0.2);
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }));
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "unconfirmed" });
    // The verdict that comes afterwards is not taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    s.h.Step(5);
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "unconfirmed" });
}

TEST(SendDataServerLoopback, ALongTransferThatKeepsMovingIsNoStall)
{
    // A slow reader, and a whole second of the clock between frames: the
    // transfer takes far longer than sendTimeout, but bytes keep being
    // accepted, so it goes through.
    nettest::FakeStation station(nettest::FakeStation::Answer::SlowRead);
    SendScene s(9, station.Port(), { 0, 1, 2, 3 }, 1000, 800);
    s.AddStation("Room 2");
    s.Press();
    double start = s.clock->load();
    ASSERT_TRUE(s.StepUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (s.send->CurrentPhase() == SendDataServer::Phase::Writing)
            s.Advance(1.0);
        return s.OutcomeShown();
    }, 3000));
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "finished" });
    EXPECT_GT(s.clock->load() - start, 3 * s.send->sendTimeout) << "the transfer was not long enough to prove anything";
    EXPECT_TRUE(station.SawEnd());
}

TEST(SendDataServerLoopback, ARefusedConnectionIsNotSentAndSearchesAgain)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Room 2");
    nettest::RefusingPort refusing;
    SendScene s(st.Get().DiscoveryPort(), refusing.Port(), { 1 });
    s.search->InitServer();
    s.ChooseFirst();
    s.Press();
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }));
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "error" });
    EXPECT_EQ(s.messages["error"].first, "SEND_NOT_SENT_MESSAGE");
    EXPECT_FALSE(s.uploading->ActiveSelf());
    EXPECT_EQ(s.h.Logs().Count(LogLevel::Error), 0u);
    EXPECT_TRUE(s.h.Logs().Contains("Connection refused"));
    // A new search finds the station again, and the only one is chosen.
    // The answer is awaited without frames, then mirrored.
    EXPECT_TRUE(nettest::Eventually([&] { return s.search->ListServer().size() == 1; }));
    EXPECT_TRUE(s.StepUntil([&] { return s.list->ChildCount() == 1; }));
    EXPECT_TRUE(s.StepUntil([&] { return s.search->GetServerActive().has_value(); }, 3000));
}

// A station that accepts and never reads: once the kernel's buffers are
// full no byte is accepted, and sendTimeout seconds later the connection is
// cut at once; the station sees a broken message, never its end.
TEST(SendDataServerLoopback, AStalledTransferIsCutAndNotSent)
{
    nettest::FakeStation station(nettest::FakeStation::Answer::NeverRead);
    SendScene s(9, station.Port(), { 0, 1, 2, 3 }, 1600, 1200);
    s.AddStation("Mute");
    s.Press();
    ASSERT_TRUE(s.StepUntil([&] { return s.send->CurrentPhase() == SendDataServer::Phase::Writing; }));
    // Until the buffers are full, progress moves.
    std::size_t last = 0;
    for (int still = 0; still < 50;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        s.h.Step();
        double p = s.send->Progress();
        std::size_t now = static_cast<std::size_t>(p * 1e9);
        still = now == last ? still + 1 : 0;
        last = now;
    }
    EXPECT_LT(s.send->Progress(), 1.0);
    s.Advance(2.9);
    s.h.Step(3);
    EXPECT_FALSE(s.OutcomeShown());
    s.Advance(0.2);
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }));
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "error" });
    EXPECT_TRUE(s.h.Logs().Contains("The station took no byte for 3 s"));
}

TEST(SendDataServerLoopback, CancelCutsTheConnectionAndTheSetIsNotSent)
{
    nettest::FakeStation station(nettest::FakeStation::Answer::NeverRead);
    SendScene s(9, station.Port(), { 0, 1, 2, 3 }, 1600, 1200);
    s.AddStation("Mute");
    s.Press();
    ASSERT_TRUE(s.StepUntil([&] { return s.send->CurrentPhase() == SendDataServer::Phase::Writing; }));
    // Connected on the sender's side is not yet accepted on the station's.
    ASSERT_TRUE(nettest::Eventually([&] { return station.Connections() == 1; }));
    s.send->SendImg();
    s.h.Step();
    s.send->Cancel();
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }));
    EXPECT_EQ(station.Connections(), 1u) << "Send does nothing while a transfer runs";
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "error" });
    EXPECT_EQ(s.messages["error"].first, "SEND_CANCELLED_MESSAGE");
    EXPECT_TRUE(s.button->Interactable()) << "usable again once the press has ended";
}

// After a stored verdict: the kept photos carry the mark; another name asks
// first; Next patient forgets the set.
TEST(SendDataServerLoopback, StoredPhotosAreMarkedAndAskBeforeGoingOutUnderAnotherName)
{
    nettest::FakeStation station(nettest::FakeStation::Answer::Stored, "", 2);
    SendScene s(9, station.Port(), { 0, 2 });
    s.AddStation("Room 2");
    s.name->SetText("Dupont");
    s.h.Step();
    s.send->SendImg();
    ASSERT_TRUE(s.incomplete->ActiveSelf()) << "two kinds are missing";
    EXPECT_EQ(s.messages["incomplete"].second["missing"], "GROSPLAN,ECARTEUR2");
    EXPECT_EQ(station.Connections(), 0u);
    s.send->Answer(SendDataServer::Question::Incomplete);
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }));
    ASSERT_EQ(s.Outcomes(), std::vector<std::string> { "finished" });
    auto mark = s.send->MarkOf(s.textures[0]);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->station, "Room 2");
    EXPECT_EQ(mark->name, "Dupont");
    EXPECT_EQ(mark->time.size(), 5u);
    EXPECT_EQ(s.name->Text(), "Patient name") << "the name field is emptied for the next patient";
    s.finished->SetActive(false);

    // Another name: the question comes first, and No sends nothing.
    s.name->SetText("Martin");
    s.h.Step();
    s.send->SendImg();
    ASSERT_TRUE(s.resend->ActiveSelf());
    EXPECT_EQ(s.messages["resend"].second["name"], "Dupont");
    EXPECT_EQ(s.messages["resend"].second["new"], "Martin");
    s.resend->SetActive(false);
    s.h.Step(3);
    EXPECT_EQ(station.Connections(), 1u);

    // A new photo in a slot has no mark.
    auto fresh = std::make_shared<Texture>(8, 8);
    EXPECT_FALSE(s.send->MarkOf(fresh));

    s.send->NextPatient();
    EXPECT_FALSE(s.send->MarkOf(s.textures[0]));
}

TEST(SendDataServerNames, ANameThatEndsLikeAPhotoGroupCannotBeSent)
{
    struct Case {
        const char* name;
        bool ambiguous;
    } cases[] {
        { "Dupont;VISAGE;12", true },
        { "A;GROSPLAN;7", true },
        { "A;VISAGE;1;;;B", true }, // the header would end inside the name
        { "ECARTEUR2;0", false }, // read back whole: a group follows a ";"
        { "Dupont;VISAGE;", false },
        { "Dupont;VISAGE;1x", false },
        { "Dupont;FACE;12", false },
        { "A;B;0", false },
        { "Dupont;X;0", false },
        { "Dupont", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(SendDataServer::NameEndsLikeAPhoto(c.name), c.ambiguous) << c.name;

    nettest::FakeStation station(nettest::FakeStation::Answer::Stored, "", 1);
    SendScene s(9, station.Port(), { 0 });
    s.AddStation("Room 2");
    s.name->SetText("Dupont;VISAGE;12");
    s.h.Step();
    EXPECT_FALSE(s.button->Interactable());
    EXPECT_EQ(s.send->SendBlocker(), "SEND_HINT_NAME_ENDING");
    s.send->SendImg();
    s.h.Step();
    EXPECT_FALSE(s.uploading->ActiveSelf());
    EXPECT_EQ(station.Connections(), 0u);
}

TEST(SendDataServerLoopback, QuittingWithATransferInFlightTouchesNothingGone)
{
    nettest::FakeStation station(nettest::FakeStation::Answer::SlowRead);
    {
        SendScene s(9, station.Port(), { 0, 1, 2, 3 }, 1600, 1200);
        s.AddStation("Room 2");
        s.Press();
        ASSERT_TRUE(s.StepUntil([&] { return s.send->Progress() > 0; }));
        s.h.Engine().Quit();
    }
    // The connection went with the screen, cut: the station never sees the
    // end of a message, so it cannot take a part for a whole.
    ASSERT_TRUE(nettest::Eventually([&] { return station.SawEnd() || station.SawCut(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(station.SawCut());
    EXPECT_FALSE(station.SawEnd());
}

}

namespace {

// Frames on the real clock until the condition holds or the time is up.
bool RealUntil(SendScene& s, const std::function<bool()>& done, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        s.h.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Searches until the station across the bridge answers: a search that ends
// without its answer (the datagrams dropped, the station slow to get going)
// is followed by another. The bound only keeps a broken run from hanging.
bool FindStation(SendScene& s)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.list->ChildCount() == 0) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (!s.search->IsSearching())
            s.search->StartSearchServer();
        s.h.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The station has said what became of the application's connection: stored
// it, refused it or dropped it.
bool StationDecided()
{
    auto log = nettest::TwoNamespaces::StationLog();
    for (const char* verdict : { "stored from 10.77.0.2", "refused 10.77.0.2", "dropped 10.77.0.2" })
        if (log.find(verdict) != std::string::npos)
            return true;
    return false;
}

// A scene whose time-outs run on the real monotonic clock, searching by
// broadcast on the installation's ports.
void RealClock(SendScene& s)
{
    s.send->monotonic = nullptr;
    s.search->discoveryAddress = "255.255.255.255";
    s.search->discoveryPort = 7777;
    s.send->transferPort = "7778";
}

bool StoredAnything()
{
    for (auto& e : fs::directory_iterator(nettest::TwoNamespaces::StationOut()))
        if (e.is_directory() && fs::exists(e.path() / "manifest.json"))
            return true;
    return false;
}

TEST(SendDataServerAcrossNamespaces, BroadcastFindsTheStationIn99Of100SearchesWith20PercentDropped)
{
    QV_ACROSS_TWO_NAMESPACES(nettest::TwoNamespaces::Link::Plain);
    SendScene s(7777, 7778, { 0 });
    RealClock(s);
    s.search->InitServer();
    // The first answer shows the station is up; the count is of the searches after it.
    ASSERT_TRUE(FindStation(s)) << "no station across the bridge";
    int found = 0;
    for (int i = 0; i < 100; ++i) {
        s.search->StartSearchServer();
        // A search ends by itself, on its own clock, after its last request.
        RealUntil(s, [&] { return !s.search->ListServer().empty() || !s.search->IsSearching(); }, 60);
        found += s.search->ListServer().empty() ? 0 : 1;
        if (!s.search->ListServer().empty()) {
            EXPECT_EQ(s.search->ListServer()[0], Server("Across", "10.77.0.1"));
        }
    }
    EXPECT_GE(found, 99);
}

TEST(SendDataServerAcrossNamespaces, AFullSetIsStoredAndConfirmedThrough50MsEachWay)
{
    QV_ACROSS_TWO_NAMESPACES(nettest::TwoNamespaces::Link::Delayed);
    // Noise at 1000 x 1000 pixels: about 3 MB a photo.
    SendScene s(7777, 7778, { 0, 1, 2, 3 }, 1000, 1000);
    RealClock(s);
    s.search->InitServer();
    ASSERT_TRUE(FindStation(s)) << "no station across the bridge";
    s.ChooseFirst();
    s.Press("Dupont Marie");
    // The send's own time-outs end every press; the bound only keeps a broken run from hanging.
    ASSERT_TRUE(RealUntil(s, [&] { return s.OutcomeShown(); }, 60));
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "finished" });
    std::size_t total = 0;
    for (auto& p : s.send->ListView().Photos())
        total += p.bytes->size();
    EXPECT_GT(total, std::size_t(10) << 20);
    EXPECT_TRUE(StoredAnything());
}

// Frozen while far more of the message is unsent than the kernels' buffers
// hold: not sent within sendTimeout + 1 s of the last byte the station
// took, and nothing stored once it runs again.
TEST(SendDataServerAcrossNamespaces, AStationFrozenMidSetGivesNotSentAndStoresNothing)
{
    QV_ACROSS_TWO_NAMESPACES(nettest::TwoNamespaces::Link::Delayed);
    SendScene s(7777, 7778, { 0, 1, 2, 3 }, 1800, 1800);
    RealClock(s);
    s.search->InitServer();
    ASSERT_TRUE(FindStation(s)) << "no station across the bridge";
    s.ChooseFirst();
    s.Press("Dupont Marie");
    ASSERT_TRUE(RealUntil(s, [&] { return s.send->Progress() > 0 || s.OutcomeShown(); }, 60));
    ASSERT_FALSE(s.OutcomeShown()) << "the press ended before the station took a byte";
    ::kill(nettest::TwoNamespaces::StationPid(), SIGSTOP);
    // The frozen station's kernel still takes bytes until its buffer is full.
    double last = -1;
    auto lastMove = std::chrono::steady_clock::now();
    bool ended = RealUntil(s, [&] {
        if (s.send->Progress() != last) {
            last = s.send->Progress();
            lastMove = std::chrono::steady_clock::now();
        }
        return s.OutcomeShown();
    }, 60);
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastMove).count();
    ::kill(nettest::TwoNamespaces::StationPid(), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_LT(last, 1.0) << "the set was not large enough to outgrow the buffers";
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "error" });
    EXPECT_LE(after, s.send->sendTimeout + 1.0);
    EXPECT_TRUE(nettest::Eventually(StationDecided, std::chrono::seconds(60))) << nettest::TwoNamespaces::StationLog();
    EXPECT_FALSE(StoredAnything());
}

// Frozen before the press: the kernels take the whole small set, no
// verdict comes, and the press ends as sent but not confirmed; the station
// stores the set once it runs again.
TEST(SendDataServerAcrossNamespaces, AStationFrozenAfterTheLastByteGivesUnconfirmed)
{
    QV_ACROSS_TWO_NAMESPACES(nettest::TwoNamespaces::Link::Delayed);
    SendScene s(7777, 7778, { 0, 1, 2, 3 }, 200, 150);
    RealClock(s);
    s.send->confirmTimeout = 2;
    s.search->InitServer();
    ASSERT_TRUE(FindStation(s)) << "no station across the bridge";
    s.ChooseFirst();
    ::kill(nettest::TwoNamespaces::StationPid(), SIGSTOP);
    s.Press("Dupont Marie");
    ASSERT_TRUE(RealUntil(s, [&] { return s.send->CurrentPhase() == SendDataServer::Phase::Waiting || s.OutcomeShown(); }, 60));
    auto waiting = std::chrono::steady_clock::now();
    bool ended = RealUntil(s, [&] { return s.OutcomeShown(); }, 60);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waiting).count();
    ::kill(nettest::TwoNamespaces::StationPid(), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "unconfirmed" });
    EXPECT_GE(waited, 2.0 - 0.05);
    // The connection was closed, not reset: woken up, the station reads the
    // whole message and stores the set.
    EXPECT_TRUE(nettest::Eventually(StoredAnything, std::chrono::seconds(60))) << nettest::TwoNamespaces::StationLog();
}


secure::Fingerprint FakeKey(std::uint8_t b)
{
    secure::Fingerprint f {};
    f.fill(b);
    return f;
}

// A station the tablet did not pair with: Send asks first, No (the
// question closed) sends nothing, Yes sends in clear.
TEST(SendDataServerPairing, AnUnpairedStationAsksFirstAndOnlyYesSendsInClear)
{
    nettest::FakeStation station(nettest::FakeStation::Answer::Stored);
    SendScene s(9, station.Port(), { 0, 1, 2, 3 });
    s.send->askUnpaired = true;
    s.AddStation("Room 2");
    s.Press();
    ASSERT_TRUE(s.unpaired->ActiveSelf());
    EXPECT_EQ(s.messages["unpaired"].second["station"], "Room 2");
    s.unpaired->SetActive(false);
    s.h.Step(3);
    EXPECT_FALSE(s.uploading->ActiveSelf());
    EXPECT_EQ(station.Connections(), 0u);

    s.Press();
    ASSERT_TRUE(s.unpaired->ActiveSelf());
    s.send->Answer(SendDataServer::Question::Unpaired);
    ASSERT_TRUE(s.StepUntil([&] { return s.OutcomeShown(); }));
    EXPECT_EQ(s.Outcomes(), std::vector<std::string> { "finished" });
    EXPECT_EQ(station.Connections(), 1u);
}

// Under the paired station's name with another key, or with none: the
// changed identity is said, no question is asked and nothing is sent.
TEST(SendDataServerPairing, APairedNameWithAnotherKeyGetsNothingAndSaysTheIdentityChanged)
{
    for (std::string suffix : { secure::AnswerSuffix(FakeKey(2), 7779), std::string() }) {
        nettest::FakeStation station(nettest::FakeStation::Answer::Stored);
        SendScene s(9, station.Port(), { 0, 1, 2, 3 });
        s.send->askUnpaired = true;
        PairedStations(s.tablet.Path()).Add({ FakeKey(1), 7779, "Room 2" });
        s.AddStation("Room 2" + suffix);
        s.Press();
        s.h.Step(3);
        EXPECT_TRUE(s.identity->ActiveSelf()) << suffix;
        EXPECT_EQ(s.messages["identity"].second["station"], "Room 2");
        EXPECT_FALSE(s.unpaired->ActiveSelf());
        EXPECT_FALSE(s.uploading->ActiveSelf());
        EXPECT_TRUE(s.send->LastIdentityChanged());
        EXPECT_EQ(station.Connections(), 0u);
    }
}

// A host replaying the paired station's answer (its key, a TLS port) but
// holding another key: the handshake fails before one byte of the message,
// the changed identity is said, and nothing is stored.
TEST(SendDataServerPairing, AStationShowingAnotherKeyOverTlsGetsNoMessage)
{
    qvtest::TempDir out;
    qvtest::StationRunner st(out.Path().string(), "Room 2");
    SendScene s(9, st.Port(), { 0, 1, 2, 3 });
    RealClock(s);
    PairedStations(s.tablet.Path()).Add({ FakeKey(7), st->TlsPort(), "Room 2" });
    s.AddStation("Room 2" + secure::AnswerSuffix(FakeKey(7), st->TlsPort()));
    s.Press("Dupont Marie");
    ASSERT_TRUE(RealUntil(s, [&] { return s.identity->ActiveSelf() || s.OutcomeShown(); }, 20));
    EXPECT_TRUE(s.identity->ActiveSelf());
    EXPECT_TRUE(s.Outcomes().empty());
    EXPECT_TRUE(s.send->LastIdentityChanged());
    EXPECT_EQ(st->StoredCount(), 0u);
    EXPECT_TRUE(StoredFolder(out.Path()).empty());
}

}
