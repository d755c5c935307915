/*
 * Drives the send screen through a loaded main scene and checks what it tells the user before and
 * after a transfer. Slots are filled from home with a capture and a save, Transfer opens the
 * screen, and the tests then read labels, preview rows and pop-ups by object name. Station answers
 * are handed straight to the search component and outcomes straight to the presenter, so the tests
 * need no real station. Changes show after the harness has stepped, which is why a step comes
 * between an action and most reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/network/SearchServer.h"
#include "app/network/SendDataServer.h"
#include "app/slots/PhotoSet.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/ui/ImageView.h"
#include "app/scene/SendSummary.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "tests/support/MainSceneDriver.h"

using namespace engine;

namespace {

// The limit counts code points, not bytes, and the ellipsis uses one of them: "abcde" with 4
// becomes three letters plus the mark, while "abcd" fits exactly and stays whole. The accented
// case would split a two-byte letter if bytes were counted. A limit of 0 leaves no room even for
// the mark.
TEST(SendSummaryShortName, CutsWholeCodePointsAndMarksTheCut)
{
    struct Case {
        const char* name;
        std::size_t max;
        const char* expected;
    } cases[] = {
        { "Room 2", 28, "Room 2" },
        { "abcd", 4, "abcd" },
        { "abcde", 4, "abc\u2026" },
        { "\u00c5ng\u00f6\u00e9\u00fc", 3, "\u00c5n\u2026" },
        { "ab", 0, "" },
        { "", 3, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendSummary::ShortName(c.name, c.max), c.expected) << c.name << " " << c.max;
}

class SendScreenSummary : public ::testing::Test {
protected:
    // The values go in with Load, so the scene starts with discovery already aimed at the loopback
    // address.
    void SetUp() override
    {
        SceneValues values;
        values.discoveryAddress = "127.0.0.1";
        values.discoveryPort = 9;
        values.transferPort = "9";
        d.Load(1280, 800, ScreenOrientation::LandscapeLeft, values);
    }
    // Each capture is saved before the next one starts, in the order given. The call has to begin
    // on the home screen, because that is where the slots are touched.
    void Fill(std::initializer_list<TypeView> kinds)
    {
        for (auto kind : kinds) {
            d.Capture(kind);
            d.Touch(d.Named("Save"));
        }
    }
    // Needs the home screen, where Transfer is. The step lets the send screen bring its labels and
    // rows up to date before a test reads them.
    void Open()
    {
        d.Touch(d.Named("Transfer"));
        h.Step();
    }
    std::string Text(const char* name) { return d.Named(name).GetComponent<Label>()->Text(); }
    // The kinds of the preview rows shown, top to bottom.
    std::vector<std::string> Rows()
    {
        // Positions go down the screen as negative y, so the sign is turned to make the topmost
        // row sort first: rows at 0, -80 and -160 get the keys 0, 80 and 160.
        std::vector<std::pair<float, std::string>> rows;
        for (TypeView type : allTypeViews) {
            std::string kind = TypeViewName(type);
            auto& row = d.Named((std::string("Preview") + kind).c_str());
            if (row.ActiveSelf())
                rows.push_back({ -row.GetComponent<LayoutRect>()->AnchoredPosition().y, kind });
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Rows stand 80 apart with no hole for an empty slot. If the second row shown were
            // still at 160, it would fail here against the expected 80.
            EXPECT_FLOAT_EQ(rows[i].first, float(i) * 80) << rows[i].second << " leaves a gap";
            out.push_back(rows[i].second);
        }
        return out;
    }

    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d { h };
};

TEST_F(SendScreenSummary, ShowsTheFilledSlotsInSendingOrderAndCountsThem)
{
    // Filled in the reverse of the sending order, so a screen that listed photos in the order they
    // were taken would fail.
    Fill({ TypeView::ECARTEUR2, TypeView::VISAGE });
    Open();
    EXPECT_EQ(Rows(), (std::vector<std::string> { "VISAGE", "ECARTEUR2" }));
    EXPECT_EQ(Text("Count"), "2 photos will be sent");

    // Back home, one more photo, and the screen follows.
    d.Touch(*d.Named("Send").Children()[0]->Children()[1]);
    h.Step();
    // This kind belongs between the two already there, so the screen must place it in the middle
    // and move the last row down, not append it.
    Fill({ TypeView::GROSPLAN });
    Open();
    EXPECT_EQ(Rows(), (std::vector<std::string> { "VISAGE", "GROSPLAN", "ECARTEUR2" }));
    EXPECT_EQ(Text("Count"), "3 photos will be sent");

    // The previews show the slots' own pictures.
    auto& preview = *d.Named("PreviewGROSPLAN").Children()[0]->Children()[0]->GetComponent<ImageView>();
    EXPECT_EQ(preview.GetPicture(), d.Slot(TypeView::GROSPLAN).GetSceneObject().GetComponent<ImageView>()->GetPicture());
}

TEST_F(SendScreenSummary, OnePhotoIsSingular)
{
    Fill({ TypeView::ECARTEUR });
    Open();
    EXPECT_EQ(Rows(), (std::vector<std::string> { "ECARTEUR" }));
    EXPECT_EQ(Text("Count"), "1 photo will be sent");
}

// Follows the hint through its stages: a station first, then a name, then no hint at all. Only
// after that does the send button raise the question about the missing photo, and answering No
// must leave the uploading pop-up closed.
TEST_F(SendScreenSummary, AnIncompleteSetNamesWhatIsMissingAndAsksOnceBeforeSending)
{
    Fill({ TypeView::VISAGE, TypeView::GROSPLAN, TypeView::ECARTEUR });
    Open();
    EXPECT_EQ(Text("Missing"), "Missing: Retractor view 2");
    EXPECT_EQ(Text("SendHint"), "Choose a station");
    // The answer is given to the search component as if it had arrived from the network: a tag, a
    // semicolon, then the station's name.
    auto& search = *d.Named("Send").GetComponent<SearchServer>();
    // Brackets in a name are a name, not a plural choice.
    std::string answer = "QuorvantelisStation;Room [2|3]";
    search.ReceiveData({ answer.begin(), answer.end() }, "127.0.0.1");
    h.Step(2);
    // The list can hold inactive children as well, so only rows that are shown are touched.
    for (auto& row : search.objectList->Children())
        if (row->ActiveSelf())
            d.Touch(*row);
    h.Step();
    EXPECT_EQ(Text("SendHint"), "Type the patient’s name");
    auto& body = *d.Named("Send").Children()[1];
    // The name field is reached by its place in the tree, as are the pop-up's question and No
    // button below. Reordering those children in the scene means changing these indices too.
    d.Touch(*body.Children()[0]->Children()[2]);
    h.Type("Zo\u00eb");
    h.Step();
    EXPECT_FALSE(d.Named("SendHint").ActiveSelf());
    d.Touch(d.Named("SendButton"));
    ASSERT_TRUE(d.Named("PopUpIncomplete").ActiveSelf());
    auto& question = *d.Named("PopUpIncomplete").Children()[0]->Children()[1]->GetComponent<Label>();
    EXPECT_EQ(question.Text(), "Missing: Retractor view 2.\nSend the set without it?");
    d.Touch(*d.Named("PopUpIncomplete").Children()[0]->Children()[2]->Children()[0]);
    h.Step();
    EXPECT_FALSE(d.Named("PopUpIncomplete").ActiveSelf()) << "No closes the question";
    EXPECT_FALSE(d.Named("PopUpUploading").ActiveSelf()) << "and nothing is sent";
}

// Home's line says where the set went; once a photo that did not go is
// shown beside them, it says how many of the photos shown went.
TEST_F(SendScreenSummary, TheHomeLineCoversOnlyThePhotosThatWent)
{
    Fill({ TypeView::VISAGE, TypeView::GROSPLAN });
    // The presenter is told of an upload and its outcome directly, so the line can be tested
    // without a transfer. The station's name comes from the first call, the photos and the
    // patient's name from the second.
    auto& send = *d.Named("Send").GetComponent<SendDataServer>();
    std::vector<ViewBehaviour*> slots { &d.Slot(TypeView::VISAGE), &d.Slot(TypeView::GROSPLAN) };
    send.Presenter().ShowUploading("Room 2");
    send.Presenter().ShowOutcome({ SendOutcome::Stored, "" }, PhotoSet::OfSlots(slots), "Dupont");
    // The closing pop-up is put away by hand so that home can be used again for the next capture.
    d.Named("PopUpFinish").SetActive(false);
    h.Step();
    SceneObject* line = nullptr;
    for (auto& child : d.Home().Children())
        if (child->Name() == "SentMark")
            line = child.get();
    ASSERT_NE(line, nullptr);
    // Reads the label anew at each call, since the text changes once the third photo is taken.
    auto text = [&] { return line->GetComponent<Label>()->Text(); };
    ASSERT_TRUE(line->ActiveSelf());
    // Searching backwards from position 0 matches only at the start, so this is a prefix test. The
    // time that follows differs from run to run and is left out.
    EXPECT_EQ(text().rfind("Sent to Room 2 at ", 0), 0u) << text();
    EXPECT_EQ(text().find("photos"), std::string::npos) << text();

    // The third photo was not part of the set that went, so the line must stay and now say 2 of 3.
    Fill({ TypeView::ECARTEUR });
    h.Step();
    EXPECT_TRUE(line->ActiveSelf());
    EXPECT_NE(text().find("for Dupont: 2 of 3 photos"), std::string::npos) << text();
}

// What is missing is said in the number it has, in each language.
TEST_F(SendScreenSummary, TheMissingKindsAreNamedInTheirNumber)
{
    struct Case {
        const char* language;
        // An initializer_list only refers to its elements, which live as long as the array of
        // cases below. Loop over the cases by reference and don't keep a copy beyond that array.
        std::initializer_list<TypeView> filled;
        const char* missing;
        // How the question before sending ends.
        const char* asks;
    };
    // Both texts are checked because languages show the number in different places. German changes
    // the verb but keeps the same pronoun, French keeps "Il manque" and changes only the pronoun,
    // and Spanish changes both.
    const Case cases[] = {
        { "English", { TypeView::VISAGE, TypeView::GROSPLAN }, "Missing: Retractor view 1, Retractor view 2",
            "without them?" },
        { "German", { TypeView::VISAGE, TypeView::GROSPLAN, TypeView::ECARTEUR }, "Es fehlt: Wangenhalter-Aufnahme 2",
            "ohne sie senden?" },
        { "German", { TypeView::VISAGE, TypeView::GROSPLAN }, "Es fehlen: Wangenhalter-Aufnahme 1, Wangenhalter-Aufnahme 2",
            "ohne sie senden?" },
        { "Spanish", { TypeView::VISAGE, TypeView::GROSPLAN, TypeView::ECARTEUR }, "Falta: Vista con separador 2",
            "sin ella?" },
        { "Spanish", { TypeView::VISAGE, TypeView::GROSPLAN }, "Faltan: Vista con separador 1, Vista con separador 2",
            "sin ellas?" },
        { "Italian", { TypeView::GROSPLAN, TypeView::ECARTEUR, TypeView::ECARTEUR2 }, "Manca: Viso", "senza di essa?" },
        { "Portuguese", { TypeView::VISAGE }, "Faltam: Plano aproximado, Vista com afastador 1, Vista com afastador 2",
            "sem elas?" },
        { "French", { TypeView::VISAGE, TypeView::GROSPLAN, TypeView::ECARTEUR }, "Il manque : Vue avec écarteur 2",
            "sans elle ?" },
        { "French", { TypeView::VISAGE }, "Il manque : Gros plan, Vue avec écarteur 1, Vue avec écarteur 2", "sans elles ?" },
    };
    for (const auto& c : cases) {
        // Each case gets a scene of its own, so neither filled slots nor the language carry over
        // from the case before.
        qvtest::SceneHarness h2;
        qvtest::MainSceneDriver d2 { h2 };
        SceneValues values;
        values.discoveryAddress = "127.0.0.1";
        values.discoveryPort = 9;
        values.transferPort = "9";
        d2.Load(1280, 800, ScreenOrientation::LandscapeLeft, values);
        // The language is set after the scene has loaded, so the texts must follow the setting as
        // it stands when the send screen opens.
        h2.Engine().Device().settings->SetString("Lang", c.language);
        for (auto kind : c.filled) {
            d2.Capture(kind);
            d2.Touch(d2.Named("Save"));
        }
        d2.Touch(d2.Named("Transfer"));
        h2.Step();
        // A long list is broken over lines.
        std::string shown = d2.Named("Missing").GetComponent<Label>()->Text();
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        EXPECT_EQ(shown, c.missing) << c.language;
        // The question, as the send screen shows it.
        auto& send = *d2.Named("Send").GetComponent<SendDataServer>();
        auto& popUp = d2.Named("PopUpIncomplete");
        // Builds the plain kind names with commas between them, in kind order. With only VISAGE
        // filled this gives "GROSPLAN,ECARTEUR,ECARTEUR2", and turning that into words and the
        // right number is left to the message.
        std::string lacking;
        for (auto kind : allTypeViews)
            if (std::find(c.filled.begin(), c.filled.end(), kind) == c.filled.end())
                lacking += (lacking.empty() ? "" : ",") + std::string(TypeViewName(kind));
        send.Presenter().showMessage(popUp, "SEND_INCOMPLETE_QUESTION", { { "missing", lacking } });
        std::string question = popUp.Children()[0]->Children()[1]->GetComponent<Label>()->Text();
        EXPECT_TRUE(question.ends_with(c.asks)) << c.language << ": " << question;
    }
}

// Corners 0 and 2 lie diagonally opposite, which is enough for position and size. World y grows
// upwards, so y is the box's lower edge and y plus height its upper one.
Rect WorldBox(const SceneObject& o)
{
    auto c = o.GetComponent<LayoutRect>()->GetWorldCorners();
    return { c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y };
}

// Looks at direct children only, takes the first match and gives null when there is none.
SceneObject* ChildNamed(const SceneObject& parent, std::string_view name)
{
    for (auto& c : parent.Children())
        if (c->Name() == name)
            return c.get();
    return nullptr;
}

// A photo row not yet sent names its kind in the row's middle, not at its
// top; the uploading pop-up's message ends above its bar, not on it.
TEST_F(SendScreenSummary, RowsAndTheUploadingMessageStandClearWhereTheyBelong)
{
    Fill({ TypeView::VISAGE, TypeView::ECARTEUR });
    Open();
    for (const char* kind : { "PreviewVISAGE", "PreviewECARTEUR" }) {
        auto& row = d.Named(kind);
        Rect r = WorldBox(row), k = WorldBox(*ChildNamed(row, "Kind"));
        EXPECT_NEAR(k.y + k.height / 2, r.y + r.height / 2, 0.5f) << kind;
    }
    auto& popUp = d.Named("PopUpUploading");
    // Shown by hand, without sending anything; the step gives the layout a chance to settle before
    // the boxes are measured.
    popUp.SetActive(true);
    h.Step();
    auto& card = *ChildNamed(popUp, "Card");
    Rect message = WorldBox(*ChildNamed(card, "Message")), bar = WorldBox(*ChildNamed(card, "Progress"));
    EXPECT_GE(message.y, bar.y + bar.height + 8) << "a gap between the message and the bar";
    // Room for its three lines.
    EXPECT_GE(message.height, 3 * 26.0f);
}

}
