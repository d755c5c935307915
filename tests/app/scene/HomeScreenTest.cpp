/*
 * Checks the home screen against SLOT_KINDS, the table of photo kinds, so that a new row is tested
 * without a change here. The fixture loads the main scene in English at 1280 by 800 and finds each
 * slot by the tag that TypeViewName gives for its kind. From there the tests compare the tiles'
 * places, the slots' settings and the texts with what the table says.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/scene/MainScene.h"
#include "app/slots/SlotKinds.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiSystem.h"
#include "lib/model/language/LanguageManager.h"
#include "lib/ui/TextTranslate.h"
#include "tests/support/SceneHarness.h"

using namespace engine;
using Vardel::Lib::Model::LanguageManager::LanguageManager;

namespace {

class HomeScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language and screen size are set before the scene is built, and a frame is stepped
        // before a test measures anything.
        h.Engine().Device().application->SetDeviceLanguage("English");
        h.Engine().Ui().SetScreenSize({ 1280, 800 });
        h.Engine().LoadScene(BuildMainScene);
        h.Step();
    }
    // The tile of a kind: the slot's parent, which carries its name.
    SceneObject& Tile(TypeView type)
    {
        auto* slot = h.Engine().FindWithTag(TypeViewName(type));
        EXPECT_NE(slot, nullptr) << TypeViewName(type);
        return *slot->Parent();
    }
    // The tile's centre on the screen.
    Vec2 Centre(TypeView type)
    {
        // Halfway between two opposite corners: x values of 100 and 300 give 200.
        auto corners = Tile(type).GetComponent<LayoutRect>()->GetWorldCorners();
        return { (corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2 };
    }
    qvtest::SceneHarness h;
};

// Each kind's tile stands where its row of the table puts it: a later
// column to the right, a later row lower down (y grows upwards).
TEST_F(HomeScreenTest, EachKindsTileStandsAtItsGridPlace)
{
    // Every ordered pair is visited, so testing "less" and "equal" is enough: where a stands right
    // of or below b, the pair comes up again with the roles swapped. A kind paired with itself
    // passes trivially.
    for (const auto& a : SLOT_KINDS)
        for (const auto& b : SLOT_KINDS) {
            Vec2 ca = Centre(a.type), cb = Centre(b.type);
            std::string pair = std::string(TypeViewName(a.type)) + " / " + TypeViewName(b.type);
            if (a.place.column < b.place.column) {
                EXPECT_LT(ca.x, cb.x) << pair;
            } else if (a.place.column == b.place.column) {
                EXPECT_FLOAT_EQ(ca.x, cb.x) << pair;
            }
            // Row 0 against row 1 expects the larger y for row 0.
            if (a.place.row < b.place.row) {
                EXPECT_GT(ca.y, cb.y) << pair;
            } else if (a.place.row == b.place.row) {
                EXPECT_FLOAT_EQ(ca.y, cb.y) << pair;
            }
        }
}

TEST_F(HomeScreenTest, EachSlotTakesItsKindsOrientationAndName)
{
    for (const auto& kind : SLOT_KINDS) {
        auto* slot = h.Engine().FindWithTag(TypeViewName(kind.type))->GetComponent<ViewBehaviour>();
        ASSERT_NE(slot, nullptr) << TypeViewName(kind.type);
        EXPECT_EQ(slot->TypeView(), kind.type);
        EXPECT_EQ(slot->IsVertical(), kind.isVertical) << TypeViewName(kind.type);
        // The label sits in the tile's NameRow, beside the slot and not below it. One child with
        // the kind's label key is enough, whatever else the row holds.
        bool named = false;
        for (auto& child : Tile(kind.type).Children())
            if (child->Name() == "NameRow")
                for (auto& name : child->Children())
                    if (auto* t = name->GetComponent<TextTranslate>())
                        named = named || t->Label() == kind.labelKey;
        EXPECT_TRUE(named) << TypeViewName(kind.type);
    }
}

// A new row whose texts were not added to the catalogue shows its keys.
TEST_F(HomeScreenTest, EveryTextTheKindTableNamesIsInTheCatalogue)
{
    for (const auto& kind : SLOT_KINDS)
        for (const char* key : { kind.labelKey, kind.deleteQuestionKey, kind.captureHintKey }) {
            // A text that is empty or equal to its key counts as missing.
            std::string text = LanguageManager::STranslate("English", key);
            EXPECT_FALSE(text.empty() || text == key) << key;
        }
}

}
