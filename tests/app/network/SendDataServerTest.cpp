/*
 * Checks how a named set of photos is packed into one message and carried from the send screen to
 * a station. The message tests compare bytes directly, with no network. The loopback and broadcast
 * tests build a SendScene and follow one path: start the search, wait for a station's answer,
 * switch on its row, change the name, step a frame, then call SendImg. After that, two clocks
 * matter: network work runs in real time, while pop-ups and timeouts advance only when frames are
 * stepped. Results are read from pop-ups, log entries and the files the station wrote.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/network/SearchServer.h"
#include "app/network/SendDataServer.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Picture.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/app/network/NetTestSupport.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/StationRunner.h"
#include "tests/support/TempDir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Builds a photo of n identical bytes. A different fill for each photo lets a test see where one
// photo's data ends and the next one's begins.
SendDataServer::Photo P(const char* kind, std::size_t n, std::uint8_t fill)
{
    return { kind, std::make_shared<const std::vector<std::uint8_t>>(n, fill), nullptr };
}

// Turns bytes into a string of the same length, zeros included, so that text and binary content
// can be compared with one operator.
std::string S(const std::vector<std::uint8_t>& v) { return { v.begin(), v.end() }; }

TEST(SendDataServerMessage, TheWorkedExampleByteForByte)
{
    // The header is 55 bytes: 21 for the leading word and its semicolon, 5 for "Test;", 12 for
    // "VISAGE;1234;", 15 for "ECARTEUR;56789;" and 2 closing semicolons. The photos follow with
    // nothing in between, so 55 + 1234 + 56789 = 58078.
    std::vector<SendDataServer::Photo> photos { P("VISAGE", 1234, 1), P("ECARTEUR", 56789, 2) };
    auto m = SendDataServer::BuildMessage("Test", photos);
    ASSERT_EQ(m.size(), 58078u);
    std::string header = "QuorvantelisSendData;Test;VISAGE;1234;ECARTEUR;56789;;;";
    EXPECT_EQ(S(m).substr(0, 55), header);
    EXPECT_EQ(m[55], 1);
    // Index 1288 is the last byte of the first photo and 1289 the first of the second, so an error
    // of one byte in either the header or the order shows here.
    EXPECT_EQ(m[55 + 1233], 1);
    EXPECT_EQ(m[55 + 1234], 2);
    EXPECT_EQ(m.back(), 2);
    // The masked form replaces only the name, giving its length in bytes; kinds and sizes stay
    // readable.
    EXPECT_EQ(SendDataServer::MaskedHeader("Test", photos), "QuorvantelisSendData;<name: 4 bytes>;VISAGE;1234;ECARTEUR;56789;;;");
}

// One case for the parameterized test. The text in what becomes the end of the gtest name, so it
// must be unique and made of letters, digits or underscores.
struct Header {
    const char* what;
    std::string name;
    std::vector<SendDataServer::Photo> photos;
    std::string header;
};

class SendDataServerHeaders : public ::testing::TestWithParam<Header> { };

// Compares the start of the message with the expected header, then the total size, so extra or
// lost bytes after the header are caught too. For the Semicolon case that is 39 header bytes plus
// 3 data bytes, 42 in all.
TEST_P(SendDataServerHeaders, AreWrittenAsTyped)
{
    auto m = S(SendDataServer::BuildMessage(GetParam().name, GetParam().photos));
    EXPECT_EQ(m.substr(0, GetParam().header.size()), GetParam().header);
    std::size_t data = 0;
    for (auto& p : GetParam().photos)
        data += p.dataImage->size();
    EXPECT_EQ(m.size(), GetParam().header.size() + data);
}

// Names go in unchanged: a semicolon in the name is not escaped, and an accented letter keeps its
// two UTF-8 bytes. Without photos, the name's own semicolon is followed directly by the two
// closing ones.
INSTANTIATE_TEST_SUITE_P(Names, SendDataServerHeaders,
    ::testing::Values(Header { "NoPhoto", "Test", {}, "QuorvantelisSendData;Test;;;" },
        Header { "Semicolon", "A;B", { P("ECARTEUR2", 3, 9) }, "QuorvantelisSendData;A;B;ECARTEUR2;3;;;" },
        Header { "NonAscii", "\xC3\xA9lodie", { P("GROSPLAN", 10, 9) }, "QuorvantelisSendData;\xC3\xA9lodie;GROSPLAN;10;;;" }),
    [](const auto& info) { return std::string(info.param.what); });

// Covers both forms of Combine, a list of arrays and a pair. Order is kept, and an empty list or
// an empty first array adds nothing.
TEST(SendDataServerMessage, Combine)
{
    std::vector<std::vector<std::uint8_t>> none;
    EXPECT_TRUE(SendDataServer::Combine(none).empty());
    std::vector<std::vector<std::uint8_t>> two { { 1, 2 }, { 3 } };
    EXPECT_EQ(SendDataServer::Combine(two), (std::vector<std::uint8_t> { 1, 2, 3 }));
    std::vector<std::uint8_t> empty, second { 4, 5 };
    EXPECT_EQ(SendDataServer::Combine(empty, second), second);
}

// The send screen on loopback: four slots under a home root, the station
// list, the name field, three pop-ups, and a station of our own.
struct SendScene {
    // Owns the objects that the pointers below refer to. Being declared first, it is destroyed
    // last, after the textures.
    qvtest::SceneHarness h;
    SearchServer* search {};
    SendDataServer* send {};
    TextField* name {};
    Button* button {};
    SceneObject* uploading {};
    SceneObject* finished {};
    SceneObject* error {};
    SceneObject* list {};
    // Holds the pictures of the filled slots only, in slot order: with slots 0 and 2 filled,
    // textures[1] belongs to slot 2.
    std::vector<TexturePtr> textures;

    // Builds the whole screen by hand. The numbers in filled are indexes into KINDS; a slot not
    // listed keeps an ImageView without a picture. Width and height set the size of each picture
    // and so the amount of data sent.
    SendScene(std::uint16_t discoveryPort, std::uint16_t transferPort, const std::vector<int>& filled, int width = 64,
        int height = 48)
    {
        auto& home = h.Create("home");
        home.AddComponent<LayoutRect>();
        for (int i = 0; i < 4; ++i) {
            auto& slot = h.Create(SendDataServer::KINDS[i], &home);
            slot.SetTag(SendDataServer::KINDS[i]);
            slot.AddComponent<LayoutRect>();
            auto& image = slot.AddComponent<ImageView>();
            if (std::find(filled.begin(), filled.end(), i) != filled.end()) {
                auto t = std::make_shared<Texture>(width, height);
                // A seed per slot gives each slot its own picture, the same on every run, so a
                // photo stored under the wrong kind would not match.
                std::uint32_t seed = 12345u + static_cast<std::uint32_t>(i);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        // The unsigned product wraps at 32 bits, which is well defined. The top
                        // byte becomes the red noise that keeps JPEG from shrinking large pictures
                        // to almost nothing.
                        seed = seed * 1664525u + 1013904223u;
                        t->SetPixel(x, y, Color { (seed >> 24) / 255.0f, x / float(width), y / float(height), 1 });
                    }
                t->Apply();
                textures.push_back(t);
                image.SetPicture(Picture::Create(t));
            }
        }
        auto& screen = h.Create("send");
        screen.AddComponent<LayoutRect>();
        list = &h.Create("list", &screen);
        list->AddComponent<LayoutRect>();
        // Allows the state in which no row is switched on, which is how the list starts before a
        // station is chosen.
        list->AddComponent<ToggleGroup>().SetAllowSwitchOff(true);
        auto& templ = h.Create("template", &screen);
        templ.AddComponent<LayoutRect>();
        templ.AddComponent<Toggle>();
        templ.AddComponent<Label>();
        // The template stays inactive and outside the list, so ChildCount counts only rows added
        // for stations.
        templ.SetActive(false);
        auto& field = h.Create("name", &screen);
        field.AddComponent<LayoutRect>();
        name = &field.AddComponent<TextField>();
        // This is the default text: the button stays disabled while the field still holds it, and
        // the field returns to it after a successful transfer.
        name->SetText("Patient name");
        auto& b = h.Create("button", &screen);
        b.AddComponent<LayoutRect>();
        button = &b.AddComponent<Button>();
        uploading = &h.Create("uploading", &screen);
        finished = &h.Create("finished", &screen);
        error = &h.Create("error", &screen);
        // Hidden from the start, so a pop-up found active later was shown by the code under test.
        for (auto* o : { uploading, finished, error })
            o->SetActive(false);
        search = &screen.AddComponent<SearchServer>();
        search->objectList = Ref<SceneObject>(list);
        search->itemServerTemplate = Ref<SceneObject>(templ);
        // A unicast address keeps the search on this machine. A test that needs another address
        // must set it before InitServer.
        search->discoveryAddress = "127.0.0.1";
        search->discoveryPort = discoveryPort;
        send = &screen.AddComponent<SendDataServer>();
        send->inputName = Ref<TextField>(name);
        send->buttonSend = Ref<Button>(button);
        send->popUpUploading = Ref<SceneObject>(uploading);
        send->popUpFinish = Ref<SceneObject>(finished);
        send->popUpError = Ref<SceneObject>(error);
        send->searchServer = Ref<SearchServer>(search);
        send->canvasHome = Ref<SceneObject>(home);
        send->transferPort = std::to_string(transferPort);
        // The first frame runs only now, when the references, address and ports have been filled
        // in.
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
        // One more check, so that a condition met by the very last frame still counts.
        return done();
    }
    // Switches on the first station's row. It must follow InitServer, and it steps frames, so
    // checks on the search's remaining time belong before it.
    void ChooseFirst()
    {
        // The answer is awaited with no frame stepped, so the search's two
        // seconds of frame time cannot run out before a slow machine has
        // delivered it.
        ASSERT_TRUE(nettest::Eventually([&] { return !search->ListServer().empty(); })) << "no station answered";
        // The answer is already in ListServer, but its row is waited for with frames running.
        ASSERT_TRUE(StepUntil([&] { return list->ChildCount() > 0; })) << "no station listed";
        list->Child(0).GetComponent<Toggle>()->SetIsOn(true);
        h.Step();
    }
};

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
    // Only slots 0 and 2 have pictures, so exactly two photos, VISAGE and ECARTEUR, are expected
    // further down.
    SendScene s(st.Get().DiscoveryPort(), st.Get().TransferPort(), { 0, 2 });
    s.search->InitServer();
    s.ChooseFirst();
    EXPECT_EQ(s.list->Child(0).Name(), "Room 2");
    EXPECT_FALSE(s.button->Interactable()) << "the name is still the default text";
    // The name contains the header's own separator and a two-byte letter. It is 12 bytes long: 6 +
    // 1 + 3 + 2, the number the masked log line must show.
    s.name->SetText("Dupont;Jos\xC3\xA9");
    // The button's state is read after a frame, once the new name has been seen.
    s.h.Step();
    EXPECT_TRUE(s.button->Interactable());

    s.send->SendImg();
    EXPECT_TRUE(s.uploading->ActiveSelf());
    ASSERT_TRUE(st.WaitReports(1));
    // The streamed text is evaluated only when the check fails, so Refused()[0] is not read after
    // a successful transfer.
    ASSERT_EQ(st.Stored().size(), 1u) << st.Refused()[0];
    ASSERT_TRUE(s.StepUntil([&] { return s.finished->ActiveSelf(); }));
    EXPECT_FALSE(s.uploading->ActiveSelf());
    EXPECT_GE(s.h.Engine().Time(), 1.0) << "the uploading pop-up stays a second";
    EXPECT_EQ(s.name->Text(), "Patient name");
    EXPECT_FALSE(s.error->ActiveSelf());
    EXPECT_TRUE(s.h.Logs().Contains("QuorvantelisSendData;<name: 12 bytes>;VISAGE;"));
    // The patient's name must not appear in a single log entry, not only in the header line.
    for (auto& e : s.h.Logs().Entries())
        EXPECT_EQ(e.message.find("Dupont"), std::string::npos) << e.message;
    EXPECT_TRUE(s.h.Logs().Contains("FINISH"));

    // The folder's name is not known in advance, so the directory found under the output path is
    // taken.
    fs::path folder;
    for (auto& e : fs::directory_iterator(dir / "out"))
        if (e.is_directory()) // beside the station's lock file
            folder = e.path();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(s.send->ListView().size(), 2u);
    EXPECT_EQ(Read(folder / "VISAGE.jpg"), S(*s.send->ListView()[0].dataImage));
    EXPECT_EQ(Read(folder / "ECARTEUR.jpg"), S(*s.send->ListView()[1].dataImage));
    // Ties the sent bytes back to the source picture: encoding the same texture again at quality
    // 100 must give identical data.
    EXPECT_EQ(*s.send->ListView()[0].dataImage, EncodeJpeg(*s.textures[0], 100));
    // The semicolon survives the round trip: the station did not take "Dupont" alone as the name.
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
    // The station already holds this port, so address reuse must be enabled before bind.
    witness.set_option(asio::socket_base::reuse_address(true));
    witness.bind({ asio::ip::make_address("255.255.255.255"), st.Get().DiscoveryPort() });
    // If no broadcast was sent, the receive below returns an error at once instead of blocking the
    // test forever.
    witness.non_blocking(true);

    SendScene s(st.Get().DiscoveryPort(), st.Get().TransferPort(), { 0, 1, 2, 3 });
    s.search->discoveryAddress = "255.255.255.255";
    s.search->InitServer();
    // Frames are not stepped while waiting, so the search's 2 seconds have not begun to run out.
    ASSERT_TRUE(nettest::Eventually([&] { return !s.search->ListServer().empty(); })) << "no answer";
    EXPECT_LT(s.h.Engine().Time(), s.search->searchSeconds);
    EXPECT_EQ(s.search->ListServer()[0], Server("Salle \xC3\xA9t\xC3\xA9", "127.0.0.1"));
    char buf[256];
    asio::error_code e;
    // The station has already answered the same broadcast, so the witness's copy is expected to be
    // waiting in its socket.
    auto n = witness.receive(asio::buffer(buf), 0, e);
    ASSERT_FALSE(e) << e.message();
    EXPECT_EQ(std::string(buf, n), "QuorvantelisSearch");

    s.ChooseFirst();
    s.name->SetText("M\xC3\xBCller;Anne");
    s.h.Step();
    s.send->SendImg();
    ASSERT_TRUE(st.WaitReports(1));
    ASSERT_EQ(st.Stored().size(), 1u) << st.Refused()[0];
    ASSERT_TRUE(s.StepUntil([&] { return s.finished->ActiveSelf(); }));
    EXPECT_FALSE(s.error->ActiveSelf());

    fs::path folder;
    for (auto& entry : fs::directory_iterator(dir / "out"))
        if (entry.is_directory())
            folder = entry.path();
    ASSERT_EQ(s.send->ListView().size(), 4u);
    // With four filled slots, each photo is looked up by its kind, which is also the stored file's
    // name.
    for (auto& photo : s.send->ListView())
        EXPECT_EQ(Read(folder / (std::string(photo.kind) + ".jpg")), S(*photo.dataImage)) << photo.kind;
    EXPECT_NE(Read(folder / "manifest.json").find("\"name\": \"M\xC3\xBCller;Anne\""), std::string::npos);
}

TEST(SendDataServerLoopback, ARefusedConnectionShowsTheErrorAfterTheTimeoutAndSearchesAgain)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Room 2");
    nettest::RefusingPort refusing;
    // Discovery points at a real station but the transfer port refuses, so the search succeeds and
    // only the connection fails.
    SendScene s(st.Get().DiscoveryPort(), refusing.Port(), { 1 });
    s.search->InitServer();
    s.ChooseFirst();
    s.name->SetText("Name");
    s.h.Step();
    double start = s.h.Engine().Time();
    s.send->SendImg();
    ASSERT_TRUE(s.StepUntil([&] { return s.error->ActiveSelf(); })) << "finished shown: " << s.finished->ActiveSelf();
    // The refusal itself is immediate, yet the error appears only after three seconds of frame
    // time. The small tolerance absorbs rounding in the summed frame times.
    EXPECT_GE(s.h.Engine().Time() - start, 3.0 - 1e-6);
    EXPECT_FALSE(s.uploading->ActiveSelf());
    EXPECT_FALSE(s.finished->ActiveSelf());
    // A refused connection is an expected event: it is logged, but not at error level.
    EXPECT_EQ(s.h.Logs().Count(LogLevel::Error), 0u);
    EXPECT_TRUE(s.h.Logs().Contains("Connection refused"));
    EXPECT_FALSE(s.h.Logs().Contains("FINISH"));
    // The list was emptied and a new search finds the station again.
    EXPECT_TRUE(s.StepUntil([&] { return s.search->ListServer().size() == 1 && s.list->ChildCount() == 1; }));
    // The station found again has not been chosen, so sending is not possible yet.
    EXPECT_FALSE(s.button->Interactable());
}

// A receiver that accepts and never reads: the write cannot end.
TEST(SendDataServerLoopback, AStationThatNeverReadsTimesOut)
{
    asio::io_context io;
    // Port 0 lets the system pick a free port. The socket listens from here on, so a connection
    // can complete before accept is called.
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // Set on the listening socket before any connection, because accepted sockets inherit the
    // small buffer.
    a.set_option(asio::socket_base::receive_buffer_size(4096));
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Mute");
    // Noisy photos, far more than the kernel's buffers take.
    SendScene s(st.Get().DiscoveryPort(), a.local_endpoint().port(), { 0, 1, 2, 3 }, 1600, 1200);
    s.search->InitServer();
    s.ChooseFirst();
    s.name->SetText("Name");
    s.h.Step();
    s.send->SendImg();
    // Keeps the connection open until the test ends. Closing it would end the write with an error,
    // and the timeout would not be what is tested.
    asio::ip::tcp::socket held(io);
    a.accept(held);
    ASSERT_TRUE(s.StepUntil([&] { return s.error->ActiveSelf(); }));
    EXPECT_FALSE(s.finished->ActiveSelf());
    EXPECT_FALSE(s.h.Logs().Contains("FINISH"));
}

TEST(SendDataServerLoopback, QuittingWithATransferInFlightTouchesNothingGone)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Room 2");
    {
        // The inner block destroys the scene while the station is still alive, so completions can
        // arrive during and after the teardown.
        SendScene s(st.Get().DiscoveryPort(), st.Get().TransferPort(), { 0, 1, 2, 3 });
        s.search->InitServer();
        s.ChooseFirst();
        s.name->SetText("Name");
        s.h.Step();
        s.send->SendImg();
        // Puts a search in flight beside the transfer, so quitting has to deal with both.
        s.search->StartSearchServer();
        s.h.Engine().Quit();
    }
    // The station may or may not have got it; nothing crashed on the way.
    SUCCEED();
}

}
