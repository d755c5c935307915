#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include "app/network/SearchServer.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/app/network/NetTestSupport.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/StationRunner.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

std::vector<std::uint8_t> B(const std::string& s) { return { s.begin(), s.end() }; }

struct Answer {
    const char* what;
    std::string payload;
    std::optional<std::string> name;
};

class SearchServerAnswers : public ::testing::TestWithParam<Answer> { };

TEST_P(SearchServerAnswers, AreReadUpToTheFirstZeroByte)
{
    auto data = B(GetParam().payload);
    auto text = SearchServer::DecodeText(data);
    EXPECT_EQ(SearchServer::ReadAnswer(text, "P"), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Payloads, SearchServerAnswers,
    ::testing::Values(Answer { "Plain", "P;Room 2", "Room 2" }, Answer { "MorePieces", "P;Room 2;anything else", "Room 2" },
        Answer { "StopsAtZero", std::string("P;Room 2\0P;other", 16), "Room 2" }, Answer { "EmptyName", "P;", "" },
        Answer { "NoSecondPiece", "P", std::nullopt }, Answer { "OtherPrefix", "Q;Room 2", std::nullopt },
        Answer { "CaseMatters", "p;Room 2", std::nullopt }, Answer { "PrefixOnlyAtStart", "xP;Room", std::nullopt },
        Answer { "BadUtf8", "P;R\xFFm", "R\xEF\xBF\xBDm" }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SearchServer, IllFormedUtf8BecomesReplacementCharacters)
{
    EXPECT_EQ(SearchServer::DecodeText(B("a\xC3")), "a\xEF\xBF\xBD");
    EXPECT_EQ(SearchServer::DecodeText(B("\xE2\x82" "A")), "\xEF\xBF\xBD" "A") << "one per maximal ill-formed part";
    EXPECT_EQ(SearchServer::DecodeText(B("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "a surrogate";
    EXPECT_EQ(SearchServer::DecodeText(B("\xC3\xA9")), "\xC3\xA9");
    EXPECT_EQ(SearchServer::Get0Index(B(std::string("ab\0c", 4))), 2u);
    EXPECT_EQ(SearchServer::Get0Index(B("abc")), 3u);
}

// The send screen's list: a container with a toggle group and an item template.
struct ListScene {
    qvtest::SceneHarness h;
    SearchServer* search;
    SceneObject* list;
    Label* noResult;
    explicit ListScene()
    {
        auto& root = h.Create("screen");
        root.AddComponent<LayoutRect>();
        list = &h.Create("list", &root);
        list->AddComponent<LayoutRect>();
        list->AddComponent<ToggleGroup>().SetAllowSwitchOff(true);
        auto& templ = h.Create("template", &root);
        templ.AddComponent<LayoutRect>();
        templ.AddComponent<Toggle>();
        auto& caption = h.Create("caption", &templ);
        caption.AddComponent<LayoutRect>();
        caption.AddComponent<Label>();
        templ.SetActive(false);
        auto& none = h.Create("none", &root);
        none.AddComponent<LayoutRect>();
        noResult = &none.AddComponent<Label>();
        search = &root.AddComponent<SearchServer>();
        search->dataBegin = "P";
        search->objectList = Ref<SceneObject>(list);
        search->itemServerTemplate = Ref<SceneObject>(templ);
        search->noResult = Ref<Label>(noResult);
    }
};

TEST(SearchServer, MirrorsStationsOncePerNameAndTheChosenIsTheFirstToAnswer)
{
    ListScene s;
    s.h.Step();
    EXPECT_TRUE(s.noResult->GetSceneObject().ActiveSelf());
    s.search->ReceiveData(B("P;Room 2"), "127.0.0.5");
    s.search->ReceiveData(B("P;Room 2"), "127.0.0.6");
    s.search->ReceiveData(B("junk"), "127.0.0.7");
    s.search->ReceiveData(B("P;"), "127.0.0.8");
    EXPECT_TRUE(s.h.Logs().Contains("Data : 8 :P;Room 2"));
    EXPECT_TRUE(s.h.Logs().Contains("Add : Room 2 127.0.0.6 current length : 1"));
    EXPECT_TRUE(s.h.Logs().Contains("New length is 2"));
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
    EXPECT_EQ(s.search->GetServerActive(), Server("Room 2", "127.0.0.5"));
    s.list->Child(1).GetComponent<Toggle>()->SetIsOn(true);
    EXPECT_FALSE(item.GetComponent<Toggle>()->IsOn()) << "one group";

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
    udp::socket station(io, udp::endpoint(loopback, 0)), other(io, udp::endpoint(loopback, 0));
    ListScene s;
    s.search->dataBegin = "QuorvantelisStation";
    s.search->discoveryAddress = "127.0.0.1";
    s.search->discoveryPort = station.local_endpoint().port();
    s.search->InitServer();
    char buf[512];
    udp::endpoint searcher;
    auto n = station.receive_from(asio::buffer(buf), searcher);
    ASSERT_EQ(std::string(buf, n), "QuorvantelisSearch");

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
    station.send_to(asio::buffer(std::string("QuorvantelisStation;Room 9") + '\0' + ";Room 10"), searcher);
    std::size_t sent = ignored.size() + 3;
    ASSERT_TRUE(nettest::Eventually([&] { return s.h.Logs().CountContaining("Data : ") == sent; }))
        << s.h.Logs().CountContaining("Data : ") << " of " << sent << " datagrams read";

    auto found = s.search->ListServer();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], Server("Room 2", "127.0.0.1"));
    EXPECT_EQ(found[1], Server("Room 2", "127.0.0.1"));
    EXPECT_EQ(found[2], Server("Room 9", "127.0.0.1"));
    s.h.Step();
    ASSERT_EQ(s.list->ChildCount(), 2u);
    EXPECT_EQ(s.list->Child(0).Name(), "Room 2");
    EXPECT_EQ(s.list->Child(1).Name(), "Room 9");
    s.h.Step(3);
    EXPECT_EQ(s.list->ChildCount(), 2u) << "no item added for a name already shown";
}

// Two real stations of one name on one discovery port hear the same
// broadcast; the list shows that name once.
TEST(SearchServerBroadcast, TwoStationsOfOneNameAreShownOnce)
{
    QV_IN_PRIVATE_NETWORK();
    qvtest::TempDir dir;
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
    ASSERT_TRUE(nettest::Eventually([&] { return s.search->ListServer().size() == 2; }))
        << s.search->ListServer().size() << " answers";
    EXPECT_EQ(s.h.Logs().CountContaining("Add : Room 2 127.0.0.1"), 2u);
    s.h.Step();
    ASSERT_EQ(s.list->ChildCount(), 1u);
    EXPECT_EQ(s.list->Child(0).Name(), "Room 2");
    s.list->Child(0).GetComponent<Toggle>()->SetIsOn(true);
    EXPECT_EQ(s.search->GetServerActive(), Server("Room 2", "127.0.0.1"));
}

}
