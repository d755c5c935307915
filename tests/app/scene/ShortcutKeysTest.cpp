/*
 * Presses Escape and Enter on the home, camera, editing and send screens and checks which of them
 * act. Enter may take a photo or keep an edit, but it must not confirm a question whose yes would
 * empty the slots or send unencrypted; Escape backs out of whatever is open on top. Each test
 * loads a scene of its own and reads the screen's name, the active pop-ups and the texture being
 * edited after the key.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/network/SearchServer.h"
#include "app/network/SendDataServer.h"
#include "base/secure/SecureWire.h"
#include "engine/core/SceneObject.h"
#include "engine/device/DeviceServices.h"
#include "tests/support/MainSceneDriver.h"

using namespace engine;

namespace {

class ShortcutKeysTest : public ::testing::Test {
protected:
    void SetUp() override { d.Load(); }

    std::string State() const { return d.ScreenShown(); }
    // The editing screen has two toolbars, and the one in use is found by whether it is active in
    // the hierarchy. A misspelt tool name throws, which ends the test with that name instead of
    // touching the wrong button.
    SceneObject& Tool(const char* name) const
    {
        auto* bar = d.Editing().Tools()->ActiveInHierarchy() ? d.Editing().Tools() : d.Editing().ToolsVertical();
        for (auto* b : bar->GetComponentsInChildren<Button>())
            if (b->GetSceneObject().Name() == name)
                return b->GetSceneObject();
        throw std::logic_error(std::string("no tool ") + name);
    }
    // Gives the texture on the editing image itself, so comparing two results tells whether the
    // picture was replaced.
    TexturePtr Shown() const { return d.Editing().Image()->GetTexture(); }

    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d { h };
};

TEST_F(ShortcutKeysTest, EnterTakesThePhotoAndEscapeGoesBackWithout)
{
    for (auto type : { TypeView::VISAGE, TypeView::GROSPLAN }) {
        d.TouchSlot(type);
        // The keys are pressed only once the preview is running, so Enter has a picture to take.
        ASSERT_TRUE(d.WaitForPreview()) << TypeViewName(type);
        h.Key(Key::Escape);
        EXPECT_EQ(State(), "HOME") << TypeViewName(type);
        EXPECT_FALSE(d.Slot(type).HoldsPhoto());
        // Leaving without a photo must also close the camera; a stream left open would still be
        // counted here.
        EXPECT_EQ(h.Device().cameras->OpenStreamCount(), 0u);

        d.TouchSlot(type);
        ASSERT_TRUE(d.WaitForPreview());
        h.Key(Key::Enter);
        EXPECT_EQ(State(), "EDITING") << TypeViewName(type);
        EXPECT_TRUE(d.Slot(type).HoldsPhoto()) << TypeViewName(type);
        // A second Enter, now on the editing screen, must not carry the user through to a save.
        // The save is then made by a direct call, which returns to home for the next kind.
        h.Key(Key::Enter);
        EXPECT_EQ(State(), "EDITING") << "Enter does not save";
        d.Editing().SaveModifications();
        h.Step();
    }
}

// Enter has to leave the question open and Escape has to close it with the photo still in its
// slot. The last Escape finds no pop-up, and home simply stays.
TEST_F(ShortcutKeysTest, EscapeOnTheResetPopUpAnswersNo)
{
    d.Capture(TypeView::GROSPLAN);
    d.Editing().SaveModifications();
    h.Step();
    auto& popUp = d.Named("ResetPopUp");
    d.Touch(d.HomeController().ButtonReinitialiser()->GetSceneObject());
    ASSERT_TRUE(popUp.ActiveSelf());
    h.Key(Key::Enter);
    EXPECT_TRUE(popUp.ActiveSelf()) << "Enter must not answer yes to emptying every slot";
    h.Key(Key::Escape);
    EXPECT_FALSE(popUp.ActiveSelf());
    EXPECT_TRUE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());
    h.Key(Key::Escape);
    EXPECT_EQ(State(), "HOME");
}

TEST_F(ShortcutKeysTest, OnTheEditingScreenTheKeysEndOnlyTheCropOrAdjustmentUnderWay)
{
    d.Capture(TypeView::GROSPLAN);
    // Kept to show that Escape leaves the very same texture in place when no tool is in use.
    auto photo = Shown();
    h.Key(Key::Escape);
    EXPECT_EQ(State(), "EDITING") << "Escape neither leaves nor throws the photo away";
    EXPECT_EQ(Shown(), photo);

    auto& cropBar = d.Named("CropBar");
    d.Touch(Tool("Crop"));
    ASSERT_TRUE(d.Editing().IsCropping());
    h.Key(Key::Escape);
    EXPECT_FALSE(d.Editing().IsCropping());
    EXPECT_FALSE(cropBar.ActiveSelf());
    d.Touch(Tool("Crop"));
    h.Key(Key::Enter);
    EXPECT_FALSE(d.Editing().IsCropping());
    EXPECT_FALSE(cropBar.ActiveSelf());

    // Says whether the adjusted picture should survive the key: Escape restores the original,
    // Enter keeps the change.
    struct Case {
        Key key;
        bool kept;
    };
    for (auto c : { Case { Key::Escape, false }, Case { Key::Enter, true } }) {
        auto before = Shown();
        d.Touch(Tool("Brightness"));
        // Read after the tool is touched, because the original is held only while an adjustment is
        // under way. That it is empty again after the key shows that the adjustment has ended.
        auto original = d.Editing().ImageOriginal();
        ASSERT_TRUE(original);
        // Moving the slider must put a new texture on the image. Without that difference the check
        // after the key could not tell keeping from restoring.
        d.Editing().ValueSlider()->SetValue(0.5f);
        h.Step();
        auto adjusted = Shown();
        ASSERT_NE(adjusted, before);
        h.Key(c.key);
        EXPECT_FALSE(d.Editing().ImageOriginal()) << KeyName(c.key);
        EXPECT_FALSE(d.Named("AdjustBar").ActiveSelf()) << KeyName(c.key);
        EXPECT_EQ(Shown(), c.kept ? adjusted : original) << KeyName(c.key);
    }
    EXPECT_EQ(State(), "EDITING");
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);
}

}

namespace {

// The send screen's questions about pairing: Escape answers No to sending
// unencrypted and leaves the pairing pop-up; Enter never says Yes.
TEST_F(ShortcutKeysTest, EscapeOnTheSendScreensPairingQuestionsSendsNothing)
{
    // All the kinds are filled, so the question about an incomplete set has no reason to come
    // before the one about pairing.
    for (auto type : allTypeViews) {
        d.Capture(type);
        d.Editing().SaveModifications();
        h.Step();
    }
    d.Touch(d.Named("Transfer"));
    auto& send = d.Named("Send");
    auto& search = *send.GetComponent<SearchServer>();
    // Any fingerprint will do, since the test never completes a pairing. Its suffix on the answer
    // is what makes this station one that can be paired with.
    secure::Fingerprint key {};
    key.fill(0x5A);
    std::string answer = "QuorvantelisStation;Room 2" + secure::AnswerSuffix(key, 7779);
    search.ReceiveData({ answer.begin(), answer.end() }, "127.0.0.1");
    h.Step(2);
    auto& row = search.objectList->Child(0);
    d.Touch(row);
    // A station and a name are both needed before the send button leads to the question.
    d.Touch(*qvtest::Under(send, "Name"));
    h.Type("Dupont");
    h.Step();

    auto& unpaired = *qvtest::Under(send, "PopUpUnpaired");
    d.Touch(*qvtest::Under(send, "SendButton"));
    ASSERT_TRUE(unpaired.ActiveSelf());
    h.Key(Key::Enter);
    EXPECT_TRUE(unpaired.ActiveSelf()) << "Enter must not answer yes to sending unencrypted";
    h.Key(Key::Escape);
    EXPECT_FALSE(unpaired.ActiveSelf());
    EXPECT_FALSE(qvtest::Under(send, "PopUpUploading")->ActiveSelf()) << "nothing is sent";
    EXPECT_FALSE(send.GetComponent<SendDataServer>()->IsSending());

    auto& pair = *qvtest::Under(send, "PopUpPair");
    // Pairing is started from the station's own row. Here Escape must close one layer only, so the
    // send screen is checked as well.
    d.Touch(*qvtest::Under(row, "Pair"));
    ASSERT_TRUE(pair.ActiveSelf());
    h.Key(Key::Escape);
    EXPECT_FALSE(pair.ActiveSelf());
    EXPECT_TRUE(send.ActiveSelf()) << "Escape left the pop-up, not the screen";
}

}
