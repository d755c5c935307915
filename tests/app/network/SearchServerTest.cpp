#include <gtest/gtest.h>

#include "app/network/SearchServer.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/support/SceneHarness.h"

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

}
