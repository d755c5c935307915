/*
 * Checks how station answers become rows on the send screen, from raw bytes to the row chosen. The
 * plain tests hand payloads to ReceiveData, while the loopback and broadcast tests let real UDP
 * sockets answer the search's request. In both, an answer reaches ListServer first and the rows
 * follow on a later Step, so the tests step a frame before they look at the children. Search
 * timing is driven by a replaceable clock that the tests move by hand, which keeps the two-second
 * window independent of the machine's speed.
 */
#include <gtest/gtest.h>

#include <set>

#include <atomic>
#include <thread>

#include <asio/ip/udp.hpp>

#include "app/network/PairedStations.h"
#include "app/network/SearchServer.h"
#include "app/scene/StationRows.h"
#include "base/secure/SecureWire.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/app/network/NetTestSupport.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/StationRunner.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

// Copies by length, so a zero byte inside the string survives into the payload.
std::vector<std::uint8_t> B(const std::string& s) { return { s.begin(), s.end() }; }

// An absent name means the payload is no answer at all, while an empty name is a valid answer from
// a station without a name. The field what becomes part of the test's name, so it has to be unique
// and made of letters, digits or underscores.
struct Answer {
    const char* what;
    std::string payload;
    std::optional<std::string> name;
};

class SearchServerAnswers : public ::testing::TestWithParam<Answer> { };

TEST_P(SearchServerAnswers, AreReadUpToTheFirstZeroByte)
{
    // Decoding comes before the match, so the expected name is the repaired text: the byte FF in
    // "P;R\xFFm" is expected back as the three bytes EF BF BD.
    auto data = B(GetParam().payload);
    auto text = SearchServer::DecodeText(data);
    EXPECT_EQ(SearchServer::ReadAnswer(text, "P"), GetParam().name);
}

// StopsAtZero passes its length because a plain literal would end at the zero byte: 8 bytes of
// "P;Room 2", the zero and 7 bytes of "P;other" make 16.
INSTANTIATE_TEST_SUITE_P(Payloads, SearchServerAnswers,
    ::testing::Values(Answer { "Plain", "P;Room 2", "Room 2" }, Answer { "MorePieces", "P;Room 2;anything else", "Room 2" },
        Answer { "StopsAtZero", std::string("P;Room 2\0P;other", 16), "Room 2" }, Answer { "EmptyName", "P;", "" },
        Answer { "NoSecondPiece", "P", std::nullopt }, Answer { "OtherPrefix", "Q;Room 2", std::nullopt },
        Answer { "CaseMatters", "p;Room 2", std::nullopt }, Answer { "PrefixOnlyAtStart", "xP;Room", std::nullopt },
        Answer { "BadUtf8", "P;R\xFFm", "R\xEF\xBF\xBDm" }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SearchServer, IllFormedUtf8BecomesReplacementCharacters)
{
    // C3 opens a two-byte sequence that the text ends before completing, so it yields one mark.
    EXPECT_EQ(SearchServer::DecodeText(B("a\xC3")), "a\xEF\xBF\xBD");
    // E2 82 is a valid start of a three-byte sequence, so the two bytes together give one mark and
    // the A is kept. The literal is split because A is a hex digit and would otherwise be read as
    // part of the escape.
    EXPECT_EQ(SearchServer::DecodeText(B("\xE2\x82" "A")), "\xEF\xBF\xBD" "A") << "one per maximal ill-formed part";
    // After ED a second byte of A0 is not allowed, so no two of these bytes belong together and
    // each gives its own mark.
    EXPECT_EQ(SearchServer::DecodeText(B("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "a surrogate";
    EXPECT_EQ(SearchServer::DecodeText(B("\xC3\xA9")), "\xC3\xA9");
    EXPECT_EQ(SearchServer::Get0Index(B(std::string("ab\0c", 4))), 2u);
    // Without a zero byte the index is the length, so a caller can cut the data there in both
    // cases.
    EXPECT_EQ(SearchServer::Get0Index(B("abc")), 3u);
}

// The send screen's list: a container with a toggle group and an item template.
struct ListScene {
    qvtest::SceneHarness h;
    SearchServer* search;
    SceneObject* list;
    Label* noResult;
    Label* searching;
    explicit ListScene()
    {
        auto& root = h.Create("screen");
        root.AddComponent<LayoutRect>();
        list = &h.Create("list", &root);
        list->AddComponent<LayoutRect>();
        // Lets the group stand with no toggle on, which is the state the tests expect before a row
        // is chosen.
        list->AddComponent<ToggleGroup>().SetAllowSwitchOff(true);
        auto& templ = h.Create("template", &root);
        templ.AddComponent<LayoutRect>();
        templ.AddComponent<Toggle>();
        auto& caption = h.Create("caption", &templ);
        caption.AddComponent<LayoutRect>();
        caption.AddComponent<Label>();
        // The template itself must not show up as a station; the rows made from it are expected to
        // be active.
        templ.SetActive(false);
        auto& none = h.Create("none", &root);
        none.AddComponent<LayoutRect>();
        noResult = &none.AddComponent<Label>();
        auto& busy = h.Create("searching", &root);
        busy.AddComponent<LayoutRect>();
        searching = &busy.AddComponent<Label>();
        search = &root.AddComponent<SearchServer>();
        // A one-letter prefix keeps the hand-written payloads short: "P;Room 2" is an answer from
        // Room 2.
        search->dataBegin = "P";
        search->objectList = Ref<SceneObject>(list);
        search->itemServerTemplate = Ref<SceneObject>(templ);
        search->noResult = Ref<Label>(noResult);
        search->searching = Ref<Label>(searching);
    }
};

// With --require-paired only the stations whose key this tablet pinned are
// rows: a stranger under the paired name, and any other station, are not.
TEST(SearchServer, RequiringPairedListsOnlyThePinnedKey)
{
    qvtest::TempDir data;
    // Set before the pairing is added, so the test works on a data folder of its own. Being
    // declared after the folder, it is destroyed before it.
    qvtest::ScopedEnvironment env("XDG_DATA_HOME", data.Path().c_str());
    secure::Fingerprint pinned {}, other {};
    pinned.fill(1);
    other.fill(2);
    PairedStations().Add({ pinned, 7779, "Clinic" });
    ListScene s;
    auto& rows = s.search->GetSceneObject().AddComponent<StationRows>();
    rows.requirePaired = true;
    s.search->showStation = [&rows](const Server& station) { return rows.Shows(station); };
    // The stranger answers first and under the paired name. If the first holder of a name kept its
    // row whatever its key, the pinned station arriving last would be missing and the address
    // check below would fail.
    s.search->ReceiveData(B("P;Clinic" + secure::AnswerSuffix(other, 7779)), "127.0.0.9");
    s.search->ReceiveData(B("P;Room 5"), "127.0.0.5");
    s.search->ReceiveData(B("P;Clinic" + secure::AnswerSuffix(pinned, 7779)), "127.0.0.1");
    s.h.Step();
    ASSERT_EQ(s.list->ChildCount(), 1u);
    s.list->Child(0).GetComponent<Toggle>()->SetIsOn(true);
    auto chosen = s.search->GetServerActive();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Address(), "127.0.0.1");
    EXPECT_EQ(chosen->Key(), pinned);
}

// A request that cannot go out (port 0 is refused at once, so nothing
// leaves the machine): the failure goes to the caller, the refresh control
// stays hidden and no search ends by itself; the next start begins afresh.
TEST(SearchServer, ARequestThatCannotBeSentLeavesTheRefreshControlHidden)
{
    ListScene s;
    auto& refresh = s.h.Create("refresh");
    s.search->buttonActualize = Ref<SceneObject>(refresh);
    s.search->discoveryAddress = "127.0.0.1";
    s.search->discoveryPort = 0;
    double now = 50;
    s.search->monotonic = [&] { return now; };
    s.h.Step();
    // Discovery to port 0 fails inside InitServer itself, and the exception must leave the search
    // in its idle state.
    EXPECT_THROW(s.search->InitServer(), std::system_error);
    EXPECT_FALSE(refresh.ActiveSelf());
    EXPECT_FALSE(s.search->IsSearching());
    // Three seconds is past the search window, so a search wrongly left running would end here and
    // show the refresh control.
    now += 3;
    s.h.Step(2);
    EXPECT_FALSE(refresh.ActiveSelf()) << "no search was started, so none ended";

    // UDP needs no listener for a send to succeed, so this request goes out and a normal search
    // begins.
    s.search->discoveryPort = 9;
    s.search->InitServer();
    EXPECT_TRUE(s.search->IsSearching());
    now += s.search->searchSeconds + 0.5;
    s.h.Step(2);
    EXPECT_TRUE(refresh.ActiveSelf());
}

TEST(SearchServer, MirrorsStationsOncePerNameAndTheChosenIsTheFirstToAnswer)
{
    ListScene s;
    s.h.Step();
    EXPECT_TRUE(s.noResult->GetSceneObject().ActiveSelf());
    // Of these four payloads three are kept: Room 2 at two addresses and the station with the
    // empty name. "junk" lacks the prefix. The rows come to two, because the two Room 2 entries
    // carry no key to tell them apart.
    s.search->ReceiveData(B("P;Room 2"), "127.0.0.5");
    s.search->ReceiveData(B("P;Room 2"), "127.0.0.6");
    s.search->ReceiveData(B("junk"), "127.0.0.7");
    s.search->ReceiveData(B("P;"), "127.0.0.8");
    EXPECT_TRUE(s.h.Logs().Contains("Discovery answer from 127.0.0.6 (8 bytes): P;Room 2"));
    EXPECT_TRUE(s.h.Logs().Contains("Station \"Room 2\" at 127.0.0.6 is listed; 2 stations found"));
    s.h.Step();
    EXPECT_FALSE(s.noResult->GetSceneObject().ActiveSelf());
    ASSERT_EQ(s.list->ChildCount(), 2u);
    auto& item = s.list->Child(0);
    EXPECT_EQ(item.Name(), "Room 2");
    EXPECT_TRUE(item.ActiveSelf());
    EXPECT_EQ(item.GetComponentInChildren<Label>()->Text(), "Room 2");
    EXPECT_EQ(s.list->Child(1).Name(), "");
    EXPECT_EQ(s.search->ListServer().size(), 3u);

    EXPECT_EQ(s.search->GetServerActive(), std::nullopt);
    item.GetComponent<Toggle>()->SetIsOn(true);
    // Both .5 and .6 stand behind the one row, and the choice resolves to the one that answered
    // first.
    EXPECT_EQ(s.search->GetServerActive(), Server("Room 2", "127.0.0.5"));
    s.list->Child(1).GetComponent<Toggle>()->SetIsOn(true);
    EXPECT_FALSE(item.GetComponent<Toggle>()->IsOn()) << "one group";

    // Clearing drops the choice immediately, while the rows stay until the next Step. The check in
    // between makes sure a row still switched on cannot yield a station that is no longer listed.
    s.search->ClearListServer();
    EXPECT_EQ(s.search->GetServerActive(), std::nullopt) << "before the items are gone";
    s.h.Step();
    EXPECT_EQ(s.list->ChildCount(), 0u);
    EXPECT_TRUE(s.noResult->GetSceneObject().ActiveSelf());
}

TEST(SearchServer, ACloneOwnsItsLabelNotTheTemplates)
{
    ListScene s;
    s.search->ReceiveData(B("P;A"), "127.0.0.5");
    s.search->ReceiveData(B("P;B"), "127.0.0.6");
    s.h.Step();
    // A null result shows that the lookup passes over inactive objects, and that making two rows
    // did not activate the template.
    auto* templ = s.h.Engine().FindByName("template");
    EXPECT_EQ(templ, nullptr) << "inactive";
    EXPECT_EQ(s.list->Child(0).GetComponentInChildren<Label>()->Text(), "A");
    EXPECT_EQ(s.list->Child(1).GetComponentInChildren<Label>()->Text(), "B");
}

// Answers over real sockets: a fake station on loopback reads the request
// and answers the search's own socket from two sockets of its own.
TEST(SearchServerLoopback, OnlyWellFormedAnswersAreListedAndOneNameIsShownOnce)
{
    using asio::ip::udp;
    asio::io_context io;
    auto loopback = asio::ip::make_address("127.0.0.1");
    // Port 0 lets the system pick two free ports. Both sockets share one address, so their answers
    // differ by source port alone, which must not make a second station.
    udp::socket station(io, udp::endpoint(loopback, 0)), other(io, udp::endpoint(loopback, 0));
    ListScene s;
    s.search->dataBegin = "QuorvantelisStation";
    s.search->discoveryAddress = "127.0.0.1";
    s.search->discoveryPort = station.local_endpoint().port();
    s.search->InitServer();
    char buf[512];
    udp::endpoint searcher;
    // Blocks until the request arrives. The socket was bound before InitServer, so a request sent
    // earlier is already waiting in its buffer.
    auto n = station.receive_from(asio::buffer(buf), searcher);
    ASSERT_EQ(std::string(buf, n), "QuorvantelisSearch");

    // Each payload departs from a valid answer in one way, such as a missing name, other letter
    // case, a leading space or a leading zero byte. The last is the search's own request text,
    // which must not be taken for a station. The empty string still goes out as a datagram of zero
    // bytes.
    const std::vector<std::string> ignored {
        "",
        "QuorvantelisStation",
        "Elsewhere;Room 3",
        "quorvantelisstation;Room 4",
        " QuorvantelisStation;Room 5",
        '\0' + std::string("QuorvantelisStation;Room 6"),
        "\xFFQuorvantelisStation;Room 7",
        "QuorvantelisStatio;Room 8",
        "QuorvantelisSearch",
    };
    for (auto& payload : ignored)
        station.send_to(asio::buffer(payload), searcher);
    station.send_to(asio::buffer(std::string("QuorvantelisStation;Room 2")), searcher);
    other.send_to(asio::buffer(std::string("QuorvantelisStation;Room 2;spare")), searcher);
    // The zero byte ends the text, so the name is Room 9 and ";Room 10" is dropped.
    station.send_to(asio::buffer(std::string("QuorvantelisStation;Room 9") + '\0' + ";Room 10"), searcher);
    std::size_t sent = ignored.size() + 3;
    // Waits for the log of all 12 datagrams, 9 to ignore and 3 to accept. Checking the list sooner
    // could pass before a payload that should be rejected had even been read.
    ASSERT_TRUE(nettest::Eventually([&] { return s.h.Logs().CountContaining("Discovery answer ") == sent; }))
        << s.h.Logs().CountContaining("Discovery answer ") << " of " << sent << " datagrams read";

    auto found = s.search->ListServer();
    ASSERT_EQ(found.size(), 2u) << "one station (name and address) is kept once";
    EXPECT_EQ(found[0], Server("Room 2", "127.0.0.1"));
    EXPECT_EQ(found[1], Server("Room 9", "127.0.0.1"));
    s.h.Step();
    ASSERT_EQ(s.list->ChildCount(), 2u);
    EXPECT_EQ(s.list->Child(0).Name(), "Room 2");
    EXPECT_EQ(s.list->Child(1).Name(), "Room 9");
    s.h.Step(3);
    EXPECT_EQ(s.list->ChildCount(), 2u) << "no item added for a name already shown";
}

// Two real stations of one name on one discovery port hear the same
// broadcast; from one address they are one station, shown once.
// Told apart by their keys: two rows, each choosing its own station.
TEST(SearchServerBroadcast, TwoStationsOfOneNameAreTwoRows)
{
    QV_IN_PRIVATE_NETWORK();
    qvtest::TempDir dir;
    // Listening on every address is needed to hear a broadcast. The second station then takes over
    // the port the first was given, so that one request reaches both.
    qvtest::StationRunner first((dir / "a").string(), "Room 2", [](auto& o) { o.listen = "0.0.0.0"; });
    std::uint16_t port = first.Get().DiscoveryPort();
    qvtest::StationRunner second((dir / "b").string(), "Room 2", [port](auto& o) {
        o.listen = "0.0.0.0";
        o.discoveryPort = port;
    });
    ASSERT_EQ(second.Get().DiscoveryPort(), port);
    ListScene s;
    s.search->dataBegin = "QuorvantelisStation";
    s.search->discoveryAddress = "255.255.255.255";
    s.search->discoveryPort = port;
    s.search->InitServer();
    // At least two, since a repeated request can bring more answers from the same stations. The
    // "is listed" line must still appear exactly twice, once for each key.
    ASSERT_TRUE(nettest::Eventually([&] { return s.h.Logs().CountContaining("Discovery answer ") >= 2; }));
    EXPECT_EQ(s.search->ListServer().size(), 2u);
    EXPECT_EQ(s.h.Logs().CountContaining("Station \"Room 2\" at 127.0.0.1 is listed"), 2u);
    s.h.Step();
    ASSERT_EQ(s.list->ChildCount(), 2u);
    // Name and address are equal for both rows, so the keys are collected: two rows leading to the
    // same station would leave one entry in the set.
    std::set<secure::Fingerprint> chosen;
    for (std::size_t i = 0; i < 2; ++i) {
        s.list->Child(i).GetComponent<Toggle>()->SetIsOn(true);
        auto active = s.search->GetServerActive();
        ASSERT_TRUE(active && active->Key());
        EXPECT_EQ(active->Name(), "Room 2");
        chosen.insert(*active->Key());
    }
    EXPECT_EQ(chosen, (std::set<secure::Fingerprint> { first->Identity().KeyFingerprint(), second->Identity().KeyFingerprint() }));
}

// A responder on loopback that answers every request it reads with the
// given answers at once; it counts the requests.
struct Responder {
    asio::io_context io;
    asio::ip::udp::socket socket { io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0) };
    std::vector<std::string> answers;
    std::atomic<int> requests { 0 };
    std::atomic<bool> stop { false };
    // Started in the constructor's body, when the socket, answers and flags already exist. The
    // answers are not changed afterwards, so the thread reads them without a lock.
    std::thread thread;
    explicit Responder(std::vector<std::string> a)
        : answers(std::move(a))
    {
        // A blocking receive would never look at the stop flag again once requests ceased, and the
        // join in the destructor would hang. The loop therefore polls, pausing 200 microseconds
        // when nothing is there.
        socket.non_blocking(true);
        thread = std::thread([this] {
            char buf[512];
            while (!stop) {
                asio::ip::udp::endpoint from;
                asio::error_code ec;
                socket.receive_from(asio::buffer(buf), from, 0, ec);
                if (ec) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                ++requests;
                for (auto& answer : answers)
                    socket.send_to(asio::buffer(answer), from, 0, ec);
            }
        });
    }
    ~Responder()
    {
        // The thread uses the socket and the counters, so it has to be joined before the members
        // are destroyed.
        stop = true;
        thread.join();
    }
    std::uint16_t Port() const { return socket.local_endpoint().port(); }
};

struct Clocked : ListScene {
    // Members of this struct are destroyed before the ListScene base that holds the search. The
    // clock function keeps its own shared reference, so the value outlives the member for as long
    // as the search can still ask for the time.
    std::shared_ptr<std::atomic<double>> clock = std::make_shared<std::atomic<double>>(50.0);
    explicit Clocked(std::uint16_t port)
    {
        search->dataBegin = "QuorvantelisStation";
        search->discoveryAddress = "127.0.0.1";
        search->discoveryPort = port;
        search->monotonic = [c = clock] { return c->load(); };
    }
    // Load and store are two separate steps, so only one thread may move the clock.
    void Advance(double seconds) { clock->store(clock->load() + seconds); }
};

TEST(SearchServerLoopback, TheRequestIsRepeatedEvery250MsWhileTheWindowIsOpen)
{
    // With no answers to give, the responder merely counts requests.
    Responder r({});
    Clocked s(r.Port());
    s.search->InitServer();
    EXPECT_TRUE(s.search->IsSearching());
    // InitServer sends request 1 at 0 s, and round i moves the clock to (i + 1) * 0.25 s. Round 0
    // therefore waits for 2 requests and round 6, at 1.75 s, for 8. Rounds 7 and 8 reach 2 s and
    // 2.25 s, where the window is closed and the count must stay at 8.
    for (int i = 0; i < 9; ++i) {
        // Frames between the repeats send nothing more.
        s.h.Step(3);
        s.Advance(0.25);
        s.h.Step();
        ASSERT_TRUE(nettest::Eventually([&] { return r.requests >= std::min(i + 2, 8); })) << i;
    }
    EXPECT_FALSE(s.search->IsSearching()) << "the window closed at 2 s";
    // Gives a surplus ninth request time to arrive before the exact count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(r.requests.load(), 8) << "the first request and seven repeats within 2 s";
}

TEST(SearchServerLoopback, ARefreshShowsOnlyTheStationsThatAnswerItAndALoneOneIsChosen)
{
    // Held by pointer so that the test can end this responder midway and free its port.
    auto answers = std::make_unique<Responder>(std::vector<std::string> { "QuorvantelisStation;Room 2", "QuorvantelisStation;Room 3" });
    Clocked s(answers->Port());
    s.search->InitServer();
    ASSERT_TRUE(nettest::Eventually([&] { return s.search->ListServer().size() == 2; }));
    // Past the two-second window, so the search has ended and the missing choice is final, not
    // merely pending.
    s.Advance(2.1);
    s.h.Step(2);
    EXPECT_EQ(s.list->ChildCount(), 2u);
    EXPECT_FALSE(s.search->GetServerActive()) << "two stations: the nurse chooses";
    s.list->Child(1).GetComponent<Toggle>()->SetIsOn(true);

    // Room 3 is gone; only Room 2 answers the refresh.
    std::uint16_t port = answers->Port();
    // Joins the thread and closes the socket. The port was read beforehand, because the new socket
    // has to bind the same one: the search still sends there.
    answers.reset();
    asio::io_context io;
    // Bound before the refresh starts, so the request waits in this socket even though it is read
    // only later.
    asio::ip::udp::socket lone(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    s.search->StartSearchServer();
    s.h.Step();
    EXPECT_TRUE(s.searching->GetSceneObject().ActiveSelf()) << "the list says a search runs";
    char buf[64];
    asio::ip::udp::endpoint from;
    lone.receive_from(asio::buffer(buf), from);
    lone.send_to(asio::buffer(std::string("QuorvantelisStation;Room 2")), from);
    ASSERT_TRUE(nettest::Eventually([&] { return s.search->ListServer().size() == 1; }));
    s.h.Step();
    // One station is listed, but the window is still open. Choosing it now could settle on a
    // station before a second one had answered.
    EXPECT_FALSE(s.search->GetServerActive()) << "not chosen while the search may bring more";
    s.Advance(2.1);
    s.h.Step(3);
    ASSERT_EQ(s.list->ChildCount(), 1u);
    EXPECT_EQ(s.list->Child(0).Name(), "Room 2");
    EXPECT_EQ(s.search->GetServerActive(), Server("Room 2", "127.0.0.1"));
    EXPECT_FALSE(s.searching->GetSceneObject().ActiveSelf());
}

// Two answers that come back at once, before the request call has even
// returned: both are kept, search after search.
TEST(SearchServerLoopback, AnswersRightAfterTheRequestAreNeverLost)
{
    // The clock is never advanced here, so a search sends no repeat. Each of the 200 searches has
    // one request and one chance at its two answers, and a lost one cannot be covered by a later
    // round.
    Responder r({ "QuorvantelisStation;A", "QuorvantelisStation;B" });
    Clocked s(r.Port());
    s.search->InitServer();
    for (int i = 0; i < 200; ++i) {
        s.search->StartSearchServer();
        // A lost answer never comes; a slow machine only makes it late.
        if (!nettest::Eventually([&] { return s.search->ListServer().size() == 2; })) {
            ADD_FAILURE() << "search " << i << " kept " << s.search->ListServer().size() << " of the 2 answers";
            break;
        }
    }
}

TEST(SearchServer, LongAnswersAreIgnoredAndTheListStopsAt64)
{
    ListScene s;
    // The prefix makes this 1102 bytes, over the limit. The next payload, 2 + 1022, is exactly
    // 1024 and is accepted.
    s.search->ReceiveData(B("P;" + std::string(1100, 'x')), "127.0.0.2");
    EXPECT_TRUE(s.search->ListServer().empty());
    s.search->ReceiveData(B("P;" + std::string(1022, 'x')), "127.0.0.2");
    EXPECT_EQ(s.search->ListServer().size(), 1u) << "1 KB is still an answer";
    // The station of x's already holds one place, so 63 of these 100 rooms fit.
    for (int i = 0; i < 100; ++i)
        s.search->ReceiveData(B("P;Room " + std::to_string(i)), "127.0.1." + std::to_string(i));
    EXPECT_EQ(s.search->ListServer().size(), SearchServer::MAX_STATIONS);
    s.h.Step();
    EXPECT_EQ(s.list->ChildCount(), SearchServer::MAX_STATIONS);
    // Room 1 is already listed with this address. Hearing it again while the list is full must
    // neither add a row nor remove one.
    s.search->ReceiveData(B("P;Room 1"), "127.0.1.1");
    s.h.Step(2);
    EXPECT_EQ(s.list->ChildCount(), SearchServer::MAX_STATIONS);
}

TEST(SearchServer, NamesShowWhatCannotBeSeen)
{
    const std::string mark = "\xEF\xBF\xBD";
    // The literals are split before a B because B is a hex digit and would be taken into the
    // escape. The last two cases fix the length limit at 30 characters: 40 W's become 29 and an
    // ellipsis, while exactly 30 stay whole. An empty name shows the mark, so its row is not
    // blank.
    struct Case {
        std::string name, shown;
    } cases[] {
        { "Room 2", "Room 2" },
        { "", mark },
        { "Room\t2", "Room" + mark + "2" },
        { "A\xE2\x80\xAE" "B", "A" + mark + "B" },       // right-to-left override
        { "A\xE2\x80\x8B" "B", "A" + mark + "B" },       // zero-width space
        { "A\xE2\x81\xA6" "B", "A" + mark + "B" },       // left-to-right isolate
        { "\xEF\xBB\xBF" "A", mark + "A" },             // zero-width no-break space
        { "A\xC2\x85" "B", "A" + mark + "B" },           // a C1 control
        { "Salle \xC3\xA9t\xC3\xA9", "Salle \xC3\xA9t\xC3\xA9" },
        { std::string(40, 'W'), std::string(29, 'W') + "\xE2\x80\xA6" },
        { std::string(30, 'W'), std::string(30, 'W') },
    };
    for (auto& c : cases)
        EXPECT_EQ(SearchServer::DisplayName(c.name), c.shown) << c.name;
}

}
