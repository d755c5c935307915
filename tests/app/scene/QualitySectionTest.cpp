/*
 * Follows the photo quality warning through the app: the band on the edit screen, the mark on the
 * home tile and the count on the send screen. Most tests set the synthetic camera's focus, take a
 * shot through the real controls and read the words that are showing. The send test writes
 * verdicts into PhotoQualityNotes instead, so that it can mix kinds of warning. The focus has to
 * be set before the camera opens. Tests that loop over a table build a new harness for each entry,
 * so no photo or verdict carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/editing/PhotoQualityNotes.h"
#include "app/scene/QualityBanner.h"
#include "app/scene/QualityMark.h"
#include "app/scene/QualitySummary.h"
#include "app/network/SearchServer.h"
#include "engine/core/Engine.h"
#include "engine/device/SyntheticCamera.h"
#include "engine/ui/DropDown.h"
#include "engine/ui/Label.h"
#include "tests/support/MainSceneDriver.h"

using namespace engine;

namespace {

using qvtest::Under;

// Takes the box from two opposite corners of the laid-out rectangle, so it is only right once a
// frame has placed the object.
Rect Box(const SceneObject& o)
{
    auto c = o.GetComponent<LayoutRect>()->GetWorldCorners();
    return { c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y };
}

// What a person sees of the check on each screen, driven through the
// controls; the test camera is asked for a soft or a sharp shot.
class QualitySection : public ::testing::Test {
protected:
    void SetUp() override { d.Load(); }

    void Shoot(TypeView type, TestPatternFocus focus)
    {
        h.Camera().Options().focus = focus;
        d.Capture(type);
        h.Step();
    }
    SceneObject& Edit() { return d.Named("Edit"); }
    bool BandShown() { return Under(Edit(), "QualityBand")->ActiveInHierarchy(); }
    std::string BandWords() { return Under(Edit(), "QualityWords")->GetComponent<Label>()->Text(); }
    // Searches the whole edit screen, so it suits only names that are unique there. Tools such as
    // Mirror are looked up within their bar.
    void Touch(std::string_view name) { d.Touch(*Under(Edit(), name)); }
    // The words of the mark on the slot's home tile, "" when none shows.
    std::string HomeMark(TypeView type)
    {
        // The words are looked up below the slot, and a hidden mark counts as no words.
        auto* words = Under(d.Slot(type).GetSceneObject(), "Words");
        return words->ActiveInHierarchy() ? words->GetComponent<Label>()->Text() : "";
    }

    // The driver works on the harness, so the harness is declared first and destroyed last.
    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d { h };
};

}

// The band stands above the photo, never over it, on either screen shape
// and tool bar; the photo goes back up when the band goes.
TEST(QualityBand, StandsAboveThePhotoOnEveryShape)
{
    struct Shape {
        int width, height;
        ScreenOrientation orientation;
        TypeView slot;
    };
    const Shape shapes[] = {
        { 1280, 800, ScreenOrientation::LandscapeLeft, TypeView::GROSPLAN },
        { 1280, 800, ScreenOrientation::LandscapeLeft, TypeView::VISAGE },
        { 800, 1280, ScreenOrientation::Portrait, TypeView::GROSPLAN },
        { 800, 1280, ScreenOrientation::Portrait, TypeView::VISAGE },
    };
    for (const Shape& s : shapes) {
        // Names the shape in each failure, since all four share the same checks.
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " + TypeViewName(s.slot));
        qvtest::SceneHarness h;
        qvtest::MainSceneDriver d { h };
        d.Load(s.width, s.height, s.orientation);
        auto& edit = d.Named("Edit");
        // Measures the image's parent anew on each call, because the photo moves when the band
        // comes and goes.
        auto photoBox = [&] { return Box(*d.Editing().Image()->GetSceneObject().Parent()); };
        h.Camera().Options().focus = TestPatternFocus::Sharp;
        d.Capture(s.slot);
        h.Step();
        // The place of the photo without a warning, compared with its place after Keep at the end.
        Rect unwarned = photoBox();
        ASSERT_FALSE(Under(edit, "QualityBand")->ActiveInHierarchy());
        // The camera opens on Retake: its focus is asked for first.
        h.Camera().Options().focus = TestPatternFocus::Soft;
        d.Touch(*Under(edit, "Retake"));
        ASSERT_TRUE(d.WaitForPreview());
        d.TakePhoto().TakePhotoAndSave();
        h.Step(2);
        auto& band = *Under(edit, "QualityBand");
        ASSERT_TRUE(band.ActiveInHierarchy());
        Rect b = Box(band), p = photoBox();
        // y grows upwards, so this compares the photo's top edge with the band's bottom edge and
        // allows half a unit for rounding.
        EXPECT_LE(p.y + p.height, b.y + 0.5f) << "the photo reaches into the band";
        // The words and both buttons must lie within the band on all four sides, which a narrow
        // portrait screen makes hardest.
        for (const char* name : { "QualityWords", "QualityRetake", "QualityKeep" }) {
            Rect r = Box(*Under(band, name));
            EXPECT_GE(r.x, b.x - 0.5f) << name;
            EXPECT_LE(r.x + r.width, b.x + b.width + 0.5f) << name;
            EXPECT_GE(r.y, b.y - 0.5f) << name;
            EXPECT_LE(r.y + r.height, b.y + b.height + 0.5f) << name;
        }
        Rect retake = Box(*Under(band, "QualityRetake")), keep = Box(*Under(band, "QualityKeep"));
        EXPECT_LE(retake.x + retake.width, keep.x) << "Retake and Keep overlap";
        d.Touch(*Under(band, "QualityKeep"));
        h.Step();
        Rect after = photoBox();
        // Top edges are compared, as the band takes its room from above.
        EXPECT_NEAR(after.y + after.height, unwarned.y + unwarned.height, 0.5f) << "the photo stays lowered";
    }
}

TEST_F(QualitySection, ASoftShotWarnsUntilKeptAndEditingDoesNotBringItBack)
{
    Shoot(TypeView::GROSPLAN, TestPatternFocus::Soft);
    ASSERT_TRUE(BandShown());
    EXPECT_EQ(BandWords(), "This photo looks blurred");
    // Keep dismisses the band for this shot but does not withdraw the verdict: the home tile still
    // carries the mark below.
    Touch("QualityKeep");
    h.Step();
    EXPECT_FALSE(BandShown());
    // Edits of the kept shot, a crop, saving and opening it again.
    d.Touch(*Under(*Under(Edit(), "Tools"), "Mirror"));
    d.Touch(*Under(*Under(Edit(), "Tools"), "Crop"));
    // Confirms the crop without moving its frame; what matters is that the band stays away when
    // the crop is applied.
    d.Touch(*Under(*Under(Edit(), "CropBar"), "Confirm"));
    h.Step();
    EXPECT_FALSE(BandShown());
    Touch("Save");
    h.Step();
    EXPECT_EQ(HomeMark(TypeView::GROSPLAN), "This photo looks blurred");
    EXPECT_EQ(HomeMark(TypeView::VISAGE), "");
    // Opening the saved photo again must not bring the band back either, although the slot is
    // still marked.
    d.TouchSlot(TypeView::GROSPLAN);
    h.Step();
    EXPECT_EQ(d.ScreenShown(), "EDITING");
    EXPECT_FALSE(BandShown());
}

TEST_F(QualitySection, RetakeIsTheScreensOwnAndASharpShotClearsTheWarning)
{
    // With an edit, Retake asks first, as the screen's own does.
    Shoot(TypeView::ECARTEUR, TestPatternFocus::Soft);
    d.Touch(*Under(*Under(Edit(), "Tools"), "Mirror"));
    Touch("QualityRetake");
    h.Step();
    EXPECT_TRUE(Under(Edit(), "RetakePopUp")->ActiveInHierarchy());
    EXPECT_EQ(d.ScreenShown(), "EDITING");
    // Yes opens the camera, so the sharp focus has to be chosen before it is touched.
    h.Camera().Options().focus = TestPatternFocus::Sharp;
    d.Touch(*Under(*Under(Edit(), "RetakePopUp"), "Yes"));
    ASSERT_TRUE(d.WaitForPreview());
    d.TakePhoto().TakePhotoAndSave();
    h.Step();
    EXPECT_FALSE(BandShown());
    // Without one it goes straight to the camera; the slot's mark goes
    // with the soft shot.
    Touch("Save");
    h.Step();
    EXPECT_EQ(HomeMark(TypeView::ECARTEUR), "");
    // Another slot gives a soft shot without edits, so Retake has nothing to ask about.
    Shoot(TypeView::ECARTEUR2, TestPatternFocus::Soft);
    Touch("QualityRetake");
    h.Step();
    EXPECT_EQ(d.ScreenShown(), "CAPTURE");
}

TEST_F(QualitySection, AnEmptiedSlotLosesItsMark)
{
    Shoot(TypeView::VISAGE, TestPatternFocus::Soft);
    Touch("Save");
    h.Step();
    // Makes sure there was a mark to lose, or the last check would pass without proving anything.
    ASSERT_NE(HomeMark(TypeView::VISAGE), "");
    d.TouchCross(TypeView::VISAGE);
    // The cross only asks; the photo goes when Yes is touched.
    d.Touch(*Under(d.Home(), "Yes"));
    h.Step();
    EXPECT_EQ(HomeMark(TypeView::VISAGE), "");
}

// The send screen says how many photos were warned about, in the number
// of each language, and still lets the set go.
TEST_F(QualitySection, TheSendScreenCountsTheWarningsWithoutStoppingSend)
{
    // The shots to take with the verdict each is given, and the line expected in both languages;
    // an empty text means that no line shows.
    struct Case {
        std::vector<std::pair<TypeView, PhotoVerdict>> shots;
        const char* english;
        const char* french;
    };
    // OK photos are not counted. Warnings of one kind are named, with singular and plural apart,
    // and mixed kinds fall back to a general wording: BRIGHT, OK and UNIFORM make "2 photos may
    // not be usable".
    const Case cases[] = {
        { { { TypeView::VISAGE, PhotoVerdict::OK } }, "", "" },
        { { { TypeView::VISAGE, PhotoVerdict::BLURRED } }, "1 photo may be blurred", "1 photo est peut-être floue" },
        { { { TypeView::VISAGE, PhotoVerdict::DARK }, { TypeView::GROSPLAN, PhotoVerdict::DARK } },
            "2 photos may be too dark", "2 photos sont peut-être trop sombres" },
        { { { TypeView::VISAGE, PhotoVerdict::BRIGHT }, { TypeView::GROSPLAN, PhotoVerdict::OK },
              { TypeView::ECARTEUR, PhotoVerdict::UNIFORM } },
            "2 photos may not be usable", "2 photos peut-être inutilisables" },
    };
    for (const Case& c : cases) {
        qvtest::SceneHarness h;
        qvtest::MainSceneDriver d { h };
        d.Load();
        auto& notes = *d.Controller().GetSceneObject().GetComponent<PhotoQualityNotes>();
        for (auto [type, verdict] : c.shots) {
            d.Capture(type);
            // Sets the verdict directly after the capture and before Save, so the case does not
            // depend on what the camera's picture would be judged to be.
            notes.Note(d.Slot(type), verdict);
            d.Touch(*Under(d.Named("Edit"), "Save"));
            h.Step();
        }
        d.Touch(*Under(d.Home(), "Transfer"));
        h.Step();
        auto& send = d.Named("Send");
        // Looks the words up on each call, so the same lambda reads the line before and after the
        // change of language.
        auto line = [&] {
            auto* words = Under(*Under(send, "QualitySummary"), "Words");
            return words->ActiveInHierarchy() ? words->GetComponent<Label>()->Text() : "";
        };
        EXPECT_EQ(line(), c.english);
        // Each row marks its own photo only.
        for (auto [type, verdict] : c.shots) {
            auto* row = Under(send, std::string("Preview") + TypeViewName(type));
            auto* mark = Under(*row, "QualityMark")->GetComponent<QualityMark>();
            // The first check counts the whole set; this one shows that each verdict reached the
            // row of its own photo, OK included.
            EXPECT_EQ(mark->Shown(), verdict) << TypeViewName(type);
        }
        auto* chooser = Under(d.Home(), "LanguageChooser")->GetComponent<DropDown>();
        // The language changes after the line has been written, so the line has to be translated
        // again.
        chooser->Pick(chooser->IndexOf("French"));
        h.Step();
        EXPECT_EQ(line(), c.french);
        // A station and a name make Send usable whatever the warnings.
        auto& search = *send.GetComponent<SearchServer>();
        // A station's answer to the search, with its name after the semicolon. It is handed
        // straight to ReceiveData, so no network is needed.
        std::string answer = "QuorvantelisStation;Room 2";
        search.ReceiveData({ answer.begin(), answer.end() }, "127.0.0.1");
        h.Step(2);
        // The list may hold inactive rows, so the first active one is touched.
        for (auto& row : search.objectList->Children())
            if (row->ActiveSelf()) {
                d.Touch(*row);
                break;
            }
        d.Touch(*Under(send, "Name"));
        h.Type("Ada");
        h.Step(2);
        // Station and name are now both given, so a button still off could only be held back by
        // the warnings.
        EXPECT_TRUE(Under(send, "SendButton")->GetComponent<Button>()->InteractableInHierarchy()) << c.english;
    }
}
