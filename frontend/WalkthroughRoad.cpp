/*
 * Plays one scripted session through the app with the test camera, from an empty home screen
 * through capture, editing, retake, deletion and language to sending, and returns 0 when no check
 * failed. RunWalkthrough() prepares the station, the engine and a Walkthrough, and Road then plays
 * its scenes. A scene starts from the screen and the slots that the one before left, so their
 * order matters. A failed check is recorded and the road goes on; an exception ends the road and
 * is recorded as one more failure. The report is written in both cases, before the engine quits.
 */
#include "frontend/WalkthroughRoad.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/editing/ProcessPhotoController.h"
#include "app/network/SendDataServer.h"
#include "app/network/SendOutcome.h"
#include "app/slots/TypeView.h"
#include "app/slots/ViewBehaviour.h"
#include "app/scene/MainScene.h"
#include "app/scene/PairingPopUp.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/device/CameraChoice.h"
#include "engine/device/DeviceServices.h"
#include "engine/device/Screen.h"
#include "engine/device/StoredSettings.h"
#include "engine/device/SyntheticCamera.h"
#include "engine/gfx/Material.h"
#include "engine/ui/Button.h"
#include "engine/ui/DropDown.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextureView.h"
#include "engine/ui/Toggle.h"
#include "frontend/BuiltInStation.h"
#include "frontend/Offscreen.h"
#include "frontend/Walkthrough.h"
#include "lib/model/language/LanguageManager.h"

using namespace engine;

namespace {
// Read through const: a writable Data() would give a shared buffer up for a copy.
bool Same(const Texture& a, const Texture& b)
{
    // The sizes are compared as well as the data, since a 2x3 and a 3x2 picture can hold the same
    // bytes.
    return a.Width() == b.Width() && a.Height() == b.Height() && std::ranges::equal(a.Data(), b.Data());
}
}

namespace frontend {

namespace {

// Letters outside ASCII, as a clinic's patients have them.
constexpr const char* patientName = "Zoë Ångström-Núñez";

std::string Tile(TypeView kind) { return std::string("Tile") + TypeViewName(kind); }

class Road {
public:
    // Keeps references to the walkthrough and the options, so both must outlive the road. The
    // station is null when the run uses an outside one; the checks that look into its stored sets
    // are then skipped.
    Road(Walkthrough& w, const WalkthroughOptions& options, BuiltInStation* station)
        : w_(w)
        , options_(options)
        , station_(station)
    {
    }

    // Later scenes count on earlier ones: the deletion expects three other filled slots, and
    // sending expects four photos, one of them the face with its blur warning. The scenes before
    // Send() end on the home screen, where the next one begins.
    void Run()
    {
        Home();
        CaptureBlurredAndKeep(TypeView::VISAGE, "face");
        CaptureEditAndSave(TypeView::GROSPLAN);
        CaptureAndSave(TypeView::ECARTEUR, "retractor");
        Retake(TypeView::ECARTEUR);
        CaptureAndSave(TypeView::ECARTEUR2, "retractor-2");
        DeleteAndTakeAgain(TypeView::ECARTEUR2);
        Language();
        Send();
    }

private:
    ViewBehaviour* Slot(TypeView kind) const
    {
        // Inactive objects are searched too, because the slots are also asked for while the home
        // screen is hidden behind the camera or the editing screen.
        for (auto* slot : w_.Engine().FindComponents<ViewBehaviour>(IncludeInactive::Yes))
            if (slot->TypeView() == kind)
                return slot;
        return nullptr;
    }

    bool Filled(TypeView kind) const
    {
        auto* slot = Slot(kind);
        return slot && slot->HoldsPhoto();
    }

    // False, not an exception, when the object is absent, inactive or no button, so it can serve
    // as a condition to wait on while a screen is still coming up.
    bool Interactable(std::string_view path) const
    {
        auto* o = w_.TryFind(path);
        auto* button = o ? o->GetComponent<Button>() : nullptr;
        return button && button->InteractableInHierarchy();
    }

    ProcessPhotoController* Editing() const
    {
        return w_.Engine().FindComponent<ProcessPhotoController>(IncludeInactive::Yes);
    }

    // Null when there is no editing controller or it has no image. The callers test for that, so a
    // missing photo becomes a failed check.
    TexturePtr ShownPhoto() const
    {
        auto* edit = Editing();
        return edit && edit->Image() ? edit->Image()->GetTexture() : nullptr;
    }

    // The editing screen's tool, on whichever tool bar the slot uses.
    std::string Tool(const char* name) const
    {
        // The path starts with the bar that is showing, so that the same tool name leads to the
        // right button in either layout.
        return w_.IsShown("ToolsVertical") ? std::string("ToolsVertical/") + name : std::string("Tools/") + name;
    }

    void Home()
    {
        // RunWalkthrough() ticks no frame after loading the scene; these are the first ones before
        // the checks look at it.
        w_.Frames(3);
        bool empty = std::none_of(allTypeViews.begin(), allTypeViews.end(), [&](TypeView k) { return Filled(k); });
        w_.Check(empty, "the four slots start empty");
        w_.Check(w_.IsShown("Home") && !w_.IsShown("Capture") && !w_.IsShown("Edit"), "the home screen is shown alone");
        w_.Check(!Interactable("Transfer"), "the transfer control waits for a photo");
        auto* title = w_.Find("Home/Header/Title").GetComponent<Label>();
        // The expected title comes from the app's own translations for the run's language, so the
        // check is not tied to one language.
        w_.Check(title && title->Text() == Vardel::Lib::Model::LanguageManager::LanguageManager::STranslate(options_.language, "HOME_TITLE"),
            "the screens speak " + options_.language);
        w_.SetField("language", options_.language);
        w_.Step("home");
    }

    // Touches an empty slot and waits for the live preview.
    void OpenCapture(TypeView kind)
    {
        w_.Tap(Tile(kind) + "/Slot");
        w_.Check(w_.IsShown("Capture"), std::string("touching the empty slot ") + TypeViewName(kind) + " opens the camera");
        // Ten seconds of frame-loop time, about 600 ticks. The shutter has to be usable before
        // Shoot() taps it, or the tap would take no photo.
        bool ready = w_.WaitUntil([&] { return Interactable("Shutter"); }, 10);
        w_.Check(ready, "the shutter becomes usable once the camera runs");
        auto* slot = Slot(kind);
        // A missing slot counts as landscape here.
        bool portrait = slot && slot->IsVertical();
        w_.Check(w_.IsShown(portrait ? "TakeVertical" : "TakeHorizontal"),
            std::string("the capture shows the ") + (portrait ? "portrait" : "landscape") + " layout");
    }

    // Needs the camera open and the shutter usable, as OpenCapture() leaves them, and ends on the
    // editing screen, where SaveEdit() or the editing steps go on.
    void Shoot(TypeView kind)
    {
        w_.Tap("Shutter");
        w_.Frames(2);
        w_.Check(Filled(kind), std::string("the shutter fills the slot ") + TypeViewName(kind));
        w_.Check(w_.IsShown("Edit") && !w_.IsShown("Capture"), "the photo opens on the editing screen");
    }

    // Starts on the editing screen and ends at home, so the next scene can touch a tile.
    void SaveEdit(TypeView kind)
    {
        w_.Tap("Save");
        w_.Frames(2);
        w_.Check(w_.IsShown("Home") && !w_.IsShown("Edit"), "saving goes back home");
        w_.Check(Filled(kind), "the slot keeps its photo");
    }

    void CaptureAndSave(TypeView kind, const std::string& name)
    {
        OpenCapture(kind);
        w_.Step("capture-" + name);
        if (kind == TypeView::VISAGE)
            TurnTheTablet();
        Shoot(kind);
        SaveEdit(kind);
    }

    // The face taken out of focus: the editing screen warns above the
    // photo, Keep keeps it, and its tile carries the warning's words.
    void CaptureBlurredAndKeep(TypeView kind, const std::string& name)
    {
        // The cast gives null for another kind of camera. That fails the check below, and the
        // scene goes on without changing the focus.
        auto* cameras = dynamic_cast<SyntheticCameras*>(w_.Engine().Device().cameras.get());
        w_.Check(cameras != nullptr, "the walkthrough's camera is the test camera");
        if (cameras)
            cameras->Options().focus = TestPatternFocus::Soft;
        OpenCapture(kind);
        w_.Step("capture-" + name);
        Shoot(kind);
        // Set back right after the shot, so that the photos taken later are sharp and the face
        // stays the one that was taken out of focus.
        if (cameras)
            cameras->Options().focus = TestPatternFocus::Sharp;
        // TryFind() and not Find(): a missing warning should fail this check, not break off the
        // road.
        auto* words = w_.TryFind("QualityBand/QualityWords");
        auto* label = words ? words->GetComponent<Label>() : nullptr;
        w_.Check(label && label->Text() == Vardel::Lib::Model::LanguageManager::LanguageManager::STranslate(options_.language, "QUALITY_BLURRED"), "a blurred photo is warned about above it");
        w_.Step("quality-warning");
        // Keep only answers the warning; the photo is still open for editing and has to be saved
        // afterwards.
        w_.Tap("QualityKeep");
        w_.Frames(2);
        w_.Check(!w_.IsShown("QualityBand"), "Keep hides the warning");
        SaveEdit(kind);
        w_.Check(w_.IsShown(Tile(kind) + "/Slot/QualityMark/Words"), "the kept photo's tile carries the warning");
    }

    // The face is taken with the tablet upright: held the other way, the
    // capture says to turn it, and stops once it is turned, though the
    // screen keeps its rotation. Then back as it was.
    void TurnTheTablet()
    {
        auto* screen = w_.Engine().Device().screen.get();
        if (!screen)
            return;
        auto held = screen->DeviceOrientation();
        auto shown = screen->CurrentOrientation();
        bool upright = !IsLandscape(held);
        w_.Check(w_.IsShown("TakeVertical/TurnHint") != upright, "the capture says to hold the tablet upright only when it is not");
        screen->SetDeviceOrientation(upright ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait);
        w_.Frames(2);
        w_.Check(screen->CurrentOrientation() == shown, "the screen keeps its rotation while the camera runs");
        w_.Check(w_.IsShown("TakeVertical/TurnHint") == upright, "turned, the hint follows how the tablet is held");
        w_.Step(upright ? "capture-face-held-sideways" : "capture-face-held-upright");
        screen->SetDeviceOrientation(held);
        w_.Frames(2);
    }

    // The value is a share of half the track, counted from its middle, with 1 at the right end and
    // -1 at the left. On a track from x 100 to 500, 0.3 drags from 300 to 300 + 200 * 0.3 = 360.
    void Slide(float value)
    {
        auto& track = w_.Find("AdjustBar/Slider");
        auto c = track.GetComponent<LayoutRect>()->GetWorldCorners();
        float mid = (c[0].x + c[2].x) / 2;
        float y = (c[0].y + c[2].y) / 2;
        float half = (c[2].x - c[0].x) / 2;
        w_.DragAt({ mid, y }, { mid + half * value, y });
    }

    void CaptureEditAndSave(TypeView kind)
    {
        OpenCapture(kind);
        w_.Step("capture-closeup");
        Shoot(kind);
        // Held for the whole scene: the brightness preview is compared with it, and its width is
        // what the saved crop must stay below.
        auto original = ShownPhoto();
        w_.Frames(2);

        w_.Tap(Tool("Crop"));
        w_.Check(w_.IsShown("ButtonCropLeft"), "Crop shows the four handles");
        // The drags are measured against the photo as shown, so they cut the same share at any
        // screen size. On a photo 1000 pixels wide the left handle moves 150 pixels inwards; y
        // grows upwards, so the top handle moves down by a negative amount.
        auto photo = Editing()->Image()->Layout()->GetWorldCorners();
        float width = photo[2].x - photo[0].x;
        float height = photo[2].y - photo[0].y;
        w_.Drag("ButtonCropLeft", { width * 0.15f, 0 });
        w_.Drag("ButtonCropTop", { 0, -height * 0.12f });
        w_.Frames(1);
        // The crop is read from the bounds the image is drawn with. Drags of 15% and 12% would put
        // them near 0.15 and 0.88, so the limits of 0.1 and 0.92 leave some slack.
        auto* material = Editing()->Image()->GetMaterial().get();
        w_.Check(material && material->GetFloat("_MinX") > 0.1f && material->GetFloat("_MaxY") < 0.92f,
            "dragging the handles moves the crop bounds");
        w_.Step("crop");
        w_.Tap("CropBar/Confirm");
        w_.Check(!w_.IsShown("ButtonCropLeft"), "confirming the crop hides the handles");

        w_.Tap(Tool("Brightness"));
        w_.Check(w_.IsShown("AdjustBar/Slider"), "Brightness opens the slider");
        Slide(0.3f);
        // Kept as the picture that Undo has to bring back after the contrast step.
        auto brightened = ShownPhoto();
        w_.Check(brightened && brightened != original, "moving the slider previews a brighter photo");
        w_.Step("brightness");
        w_.Tap("AdjustBar/Confirm");

        w_.Tap(Tool("Contrast"));
        Slide(0.25f);
        auto contrasted = ShownPhoto();
        w_.Check(contrasted && contrasted != brightened, "moving the slider previews more contrast");
        w_.Step("contrast");
        w_.Tap("AdjustBar/Confirm");

        w_.Tap(Tool("Undo"));
        auto undone = ShownPhoto();
        // Compared by size and pixels, because Undo may show the same picture in another texture
        // object.
        w_.Check(undone && Same(*undone, *brightened),
            "Undo brings back the photo before the contrast");
        w_.Step("undo");
        w_.Tap(Tool("Redo"));
        auto redone = ShownPhoto();
        w_.Check(redone && Same(*redone, *contrasted),
            "Redo brings the contrast back");
        w_.Step("redo");

        // Without an original the width is 0, which no saved width is below, so the check after
        // saving fails instead of reading a null texture.
        int fullWidth = original ? original->Width() : 0;
        SaveEdit(kind);
        auto saved = Slot(kind)->View().Texture();
        w_.Check(saved && saved->Width() < fullWidth, "the saved photo is cut to the crop");
        w_.Step("home-edited");
    }

    void Retake(TypeView kind)
    {
        // Held until the end of the scene. While this pointer keeps the old bytes alive, new bytes
        // cannot get the same address, so comparing pointers is enough to tell a kept photo from a
        // replaced one.
        auto before = Slot(kind)->View().DataImage();
        w_.Tap(Tile(kind) + "/Slot");
        w_.Check(w_.IsShown("Edit") && !w_.IsShown("Capture"), "touching a filled slot opens it for editing, not the camera");
        w_.Frames(2);
        w_.Step("edit-again");
        w_.Tap("Retake");
        w_.Check(w_.IsShown("Capture"), "Retake opens the camera again");
        w_.Check(Slot(kind)->View().DataImage() == before, "the slot keeps its photo until the new shot");
        // OpenCapture() is not used here, as the camera was opened from the editing screen and not
        // from an empty slot; the wait for the shutter is still needed before Shoot().
        w_.Check(w_.WaitUntil([&] { return Interactable("Shutter"); }, 10), "the camera runs again");
        Shoot(kind);
        w_.Check(Slot(kind)->View().DataImage() != before, "the new shot replaces the photo");
        SaveEdit(kind);
    }

    void DeleteAndTakeAgain(TypeView kind)
    {
        w_.Tap(Tile(kind) + "/Croix");
        // The slot must still be full while the question is open: touching the cross alone deletes
        // nothing.
        w_.Check(Filled(kind) && w_.IsShown("DeletePopUp"), "Delete asks before it empties the slot");
        w_.Step("delete-question");
        w_.Tap("DeletePopUp/Yes");
        w_.Frames(2);
        w_.Check(!Filled(kind), "the cross empties that slot");
        // Three slots were filled by the scenes before, so this shows that the deletion reached
        // just the one.
        w_.Check(Filled(TypeView::VISAGE) && Filled(TypeView::GROSPLAN) && Filled(TypeView::ECARTEUR),
            "the other slots keep their photos");
        w_.Step("deleted");
        // The slot is filled again because Send() needs a photo in all four.
        OpenCapture(kind);
        Shoot(kind);
        SaveEdit(kind);
        bool all = std::all_of(allTypeViews.begin(), allTypeViews.end(), [&](TypeView k) { return Filled(k); });
        w_.Check(all, "all four slots hold a photo");
        w_.Check(Interactable("Transfer"), "the transfer control is usable");
        w_.Step("home-complete");
    }

    // The screen point of an item of the open drop-down list.
    std::optional<Vec2> ItemPoint(DropDown& list, int index) const
    {
        // Goes up the middle of the list in steps of 4 pixels and asks which item lies there, so
        // the result is the first such point inside the item. Items need to be at least 4 pixels
        // high to be sure of being hit.
        auto c = list.Layout()->GetWorldCorners();
        float x = (c[0].x + c[2].x) / 2;
        for (float y = 0; y < w_.ScreenSize().y; y += 4)
            if (list.ItemAt({ x, y }) == index)
                return Vec2 { x, y };
        return std::nullopt;
    }

    // False when the list does not open, when no point of the item is found, or when the tap
    // leaves another value chosen. The list has to be open before its items have points to look
    // for.
    bool Pick(const char* language, bool shoot = false)
    {
        auto* list = w_.Find("LanguageChooser").GetComponent<DropDown>();
        w_.Tap("LanguageChooser");
        if (shoot && list->IsOpen())
            w_.Step("language-list");
        auto point = list->IsOpen() ? ItemPoint(*list, list->IndexOf(language)) : std::nullopt;
        if (!point)
            return false;
        w_.TapAt(*point);
        return list->Value() == list->IndexOf(language);
    }

    // Another language and back to the run's own.
    void Language()
    {
        // Has to differ from the run's own language: a German run switches to French, while a
        // French or English run switches to German.
        std::string other = options_.language == "German" ? "French" : "German";
        w_.Check(Pick(other.c_str(), true), "the chooser offers " + other);
        w_.Check(w_.Engine().Device().settings->GetString("Lang", "") == other, "the choice is kept");
        w_.Step("language-" + Lower(other));
        // The switch back matters for what follows: the pairing checks compare the station row's
        // texts with the run's language.
        w_.Check(Pick(options_.language.c_str()), "and back to " + options_.language);
    }

    static std::string Lower(std::string s)
    {
        for (auto& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    void Send()
    {
        w_.Tap("Transfer");
        w_.Check(w_.IsShown("Send") && !w_.IsShown("Home"), "Transfer opens the send screen");
        // The search runs on the real clock; frames here run faster than it.
        bool found = w_.WaitUntilReal([&] { return FirstStation() != nullptr; }, 3);
        w_.Check(found, "a station answers the search within 2 seconds");
        // Rests on the face photo, which was kept in spite of its blur warning.
        w_.Check(w_.IsShown("QualitySummary/Words"), "the send screen counts the photo warned about");
        w_.Step("send-search");
        // What follows uses the station's row without testing it for null.
        if (!found)
            return;
        // The built-in station opens pairing and gives its own code; an outside one can be paired
        // only with a code from the options. Without either, the road goes on unpaired, and
        // Press() deals with the question that brings.
        if (station_ || !options_.pairCode.empty())
            Pair(station_ ? station_->OpenPairing() : options_.pairCode);
        // Pairing may have chosen the station already, so the row is tapped only when its toggle
        // is off.
        if (auto* toggle = FirstStation()->GetComponent<Toggle>(); !toggle || !toggle->IsOn())
            w_.TapAt(CentreOf(*FirstStation()));
        w_.Tap("Patient/Name");
        w_.Type(patientName);
        w_.Key(Key::Enter);
        w_.Frames(2);
        w_.Check(Interactable("SendButton"), "with a station chosen and a name typed, Send is usable");
        w_.Step("send-ready");
        auto* sender = w_.Find("Send").GetComponent<SendDataServer>();
        auto outcome = Press(*sender);
        w_.Check(outcome == SendOutcome::Stored, "the station's verdict: stored, with the SHA-256 of what was sent");
        w_.Step(outcome ? std::string("outcome-") + SendOutcomeName(*outcome) : std::string("outcome-none"));
        // The rest of the scene is about photos that arrived, so it is played only after a stored
        // set.
        if (outcome != SendOutcome::Stored) {
            // Whatever it was, the pop-up it showed is closed before the road ends.
            for (const char* popUp : { "PopUpRefused/Close", "PopUpError/Close", "PopUpUnconfirmed/Close" })
                if (w_.TryFind(popUp))
                    w_.Tap(popUp);
            return;
        }
        if (station_)
            CheckStation();
        // Counted after the first set has arrived, so that the refused resend can be shown to have
        // added nothing.
        std::size_t storedBefore = station_ ? station_->StoredSets().size() : 0;

        // Close keeps the photos, marked with where they went.
        w_.Tap("PopUpFinish/Close");
        w_.Frames(2);
        w_.Check(w_.IsShown("PreviewVISAGE/Mark") && w_.IsShown("Patient/SentMark"),
            "the kept photos carry the sent mark on the send screen");
        w_.Step("send-sent-mark");
        w_.Tap("Send/Header/Back");
        w_.Frames(2);
        w_.Check(w_.IsShown("Home/SentMark"), "and on home");
        w_.Step("home-sent-mark");

        // The same photos under another name: a question first, No sends nothing.
        w_.Tap("Transfer");
        w_.Frames(2);
        w_.Tap("Patient/Name");
        w_.Type("Martin Paul");
        w_.Key(Key::Enter);
        // On the real clock, like the first search, because the button cannot be used until a
        // station is chosen.
        w_.Check(w_.WaitUntilReal([&] { return Interactable("SendButton"); }, 3), "the station chosen before is chosen again");
        w_.Tap("SendButton");
        w_.Check(w_.IsShown("PopUpResend"), "sending marked photos under another name asks first");
        w_.Step("send-resend-question");
        w_.Key(Key::Escape);
        // Gives an upload that was started in spite of Escape some frames in which to show its
        // pop-up.
        w_.Frames(3);
        w_.Check(!w_.IsShown("PopUpResend") && !w_.IsShown("PopUpUploading"), "Escape answers No: nothing is sent");
        if (station_)
            w_.Check(station_->StoredSets().size() == storedBefore, "the station still has the one set");

        // The set under its own name again, then Next patient.
        auto* field = w_.Find("Patient/Name").GetComponent<TextField>();
        // Set and not typed, so the field holds exactly the first name, whatever it held before. A
        // name different from the one sent would bring the question back.
        field->SetText(patientName);
        w_.Frames(2);
        outcome = Press(*sender);
        w_.Check(outcome == SendOutcome::Stored, "sent again under the same name, no question, stored");
        if (outcome != SendOutcome::Stored)
            return;
        // Shared pointers to the photo bytes, taken before Next patient empties the slots. They
        // keep the buffers alive so that the wipe can be read from them afterwards.
        std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> held;
        for (TypeView kind : allTypeViews)
            if (auto bytes = Slot(kind)->View().DataImage())
                held.push_back(bytes);
        w_.Tap("PopUpFinish/NextPatient");
        w_.Frames(2);
        w_.Check(w_.IsShown("Home") && !w_.IsShown("Send"), "Next patient goes back to home");
        bool empty = std::none_of(allTypeViews.begin(), allTypeViews.end(), [&](TypeView k) { return Filled(k); });
        w_.Check(empty, "the four slots are empty");
        // Four buffers are required first, because all_of over an empty list is true and would
        // pass with nothing looked at.
        bool wiped = held.size() == 4 && std::all_of(held.begin(), held.end(), [](const auto& b) {
            return std::all_of(b->begin(), b->end(), [](std::uint8_t v) { return v == 0; });
        });
        w_.Check(wiped, "the photos' bytes are wiped");
        w_.Check(!w_.IsShown("Home/SentMark"), "no mark is left");
        w_.Step("next-patient");
    }

    // Looks at the row's own children and passes over inactive ones. Empty when there is no active
    // child of that name with a label, so a comparison with a real text then fails.
    std::string Shown(SceneObject& row, const char* child) const
    {
        for (auto& c : row.Children())
            if (c->Name() == child && c->ActiveSelf())
                if (auto* l = c->GetComponent<Label>())
                    return l->Text();
        return {};
    }

    std::string Words(const char* label) const
    {
        return Vardel::Lib::Model::LanguageManager::LanguageManager::STranslate(options_.language, label);
    }

    // The first child of that name decides. Asking the row itself matters, since a search by name
    // over the whole screen could land in another station's row.
    bool RowShows(SceneObject& row, const char* child) const
    {
        for (auto& c : row.Children())
            if (c->Name() == child)
                return c->ActiveSelf();
        return false;
    }

    // Pair on the station's row: the code typed into the pop-up, a
    // mistyped one first, which the check character catches before
    // anything goes out; then the row says "Paired" with its lock.
    void Pair(const std::string& code)
    {
        // The same row is read again after pairing, to see its status and buttons change.
        auto& row = *FirstStation();
        w_.Check(Shown(row, "Status") == Words("SEND_STATION_UNPAIRED") && RowShows(row, "Pair"),
            "an unpaired station's row warns that photos would go unencrypted and offers Pair");
        SceneObject* pair = nullptr;
        for (auto& c : row.Children())
            if (c->Name() == "Pair")
                pair = c.get();
        if (!pair)
            return;
        w_.TapAt(CentreOf(*pair));
        w_.Check(w_.IsShown("PopUpPair"), "Pair asks for the pairing code");
        // The component sits on the send screen and not on the pop-up, so its ending can still be
        // read once the pop-up has closed.
        auto* popUp = w_.Find("Send").GetComponent<PairingPopUp>();
        // The code as a person may type it: lower case, spaces for dashes.
        std::string typed;
        // A code such as "AB12-CD34" becomes "ab12 cd34".
        for (char c : code)
            typed += c == '-' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
        std::string mistyped = typed;
        // Changes the first character of the set from index 5 on to 7, or to 8 if it is 7 already,
        // so the result does differ: "ab12 cd34" becomes "ab12 7d34". The set is lower case, which
        // is why the lowered code is searched. A code without such a character stays as it was.
        if (auto at = mistyped.find_first_of("0123456789abcdefghjkmnpqrstvwxyz", 5); at != std::string::npos)
            mistyped[at] = mistyped[at] == '7' ? '8' : '7';
        w_.Tap("PopUpPair/Code");
        w_.Type(mistyped);
        w_.Tap("PopUpPair/Pair");
        w_.Frames(2);
        w_.Check(popUp->LastEnding() == PairingPopUp::Ending::BadCode && w_.IsShown("PopUpPair/Status"),
            "a mistyped code is caught by its check character, before anything goes to the station");
        w_.Step("pair-code-mistyped");
        // Emptied first, so that the right code does not join the mistyped one.
        w_.Find("PopUpPair/Code").GetComponent<TextField>()->SetText("");
        w_.Tap("PopUpPair/Code");
        w_.Type(typed);
        w_.Frames(2);
        w_.Step("pair-code");
        w_.Tap("PopUpPair/Pair");
        bool ended = w_.WaitUntilReal([&] { return !popUp->Busy(); }, 10);
        w_.Frames(2);
        // A pairing still busy when the 10 real seconds are over counts as failed, whatever ending
        // was recorded last.
        bool paired = ended && popUp->LastEnding() == PairingPopUp::Ending::Paired;
        w_.Check(paired, "the station takes the code: paired");
        w_.SetField("paired", paired ? "yes" : "no");
        if (!paired) {
            w_.Step("pair-failed");
            // Cancelled so that the pop-up does not cover the send screen; Send() then goes on
            // with an unpaired station.
            w_.Tap("PopUpPair/Cancel");
            return;
        }
        w_.Check(!w_.IsShown("PopUpPair"), "pairing closes the pop-up");
        w_.Check(Shown(row, "Status") == Words("SEND_STATION_PAIRED") && RowShows(row, "Lock") && !RowShows(row, "Pair"),
            "the row turns Paired, with its lock");
        auto* toggle = row.GetComponent<Toggle>();
        w_.Check(toggle && toggle->IsOn(), "the station just paired is the one chosen");
        w_.Step("send-paired");
    }

    // Presses Send and waits, on the real clock the time-outs run on, for
    // the press's one outcome; screenshots of its progress on the way.
    std::optional<SendOutcome> Press(SendDataServer& sender)
    {
        // Needs a chosen station and a name. It is called twice in Send(), and the fields set here
        // are replaced by the second press, so the report tells of the later one.
        w_.Tap("SendButton");
        // Whether this question appears decides which transport is reported. If unpaired sending
        // was not allowed, the check fails and the question is answered No.
        if (w_.IsShown("PopUpUnpaired")) {
            w_.Check(options_.allowUnpaired, "only a station chosen unpaired asks before sending unencrypted");
            w_.StepIfChanged("send-unpaired-question");
            w_.Tap(options_.allowUnpaired ? "PopUpUnpaired/Yes" : "PopUpUnpaired/No");
            w_.SetField("transport", "plaintext");
        } else {
            w_.SetField("transport", "tls");
        }
        w_.Check(w_.IsShown("PopUpUploading"), "sending shows the uploading pop-up");
        w_.Check(!w_.TryFind("PopUpUploading/Close"), "the uploading pop-up cannot be closed");
        w_.StepIfChanged("uploading");
        // Both of the app's time-outs and 5 seconds over: 20 and 10 would give 35. The app should
        // thus reach its own time-out before the walkthrough stops waiting. Each of the two waits
        // below gets the full limit.
        double limit = options_.values.sendTimeout + options_.values.confirmTimeout + 5;
        // Also ends when sending is already over, since a quick station can give its verdict
        // before the waiting state is seen.
        bool waiting = w_.WaitUntilReal([&] { return sender.Session().AwaitingVerdict() || !sender.IsSending(); }, limit);
        // A quick station may have taken every byte before the first shot.
        if (waiting && sender.IsSending())
            w_.StepIfChanged("uploading-waiting");
        bool ended = w_.WaitUntilReal([&] { return !sender.IsSending(); }, limit);
        w_.Check(ended, "the press ends in one outcome");
        w_.Frames(2);
        auto outcome = sender.LastOutcome();
        // Counted rather than looked for, so that no pop-up (0) and two at once (2) both fail.
        int shown = 0;
        for (const char* popUp : { "PopUpFinish", "PopUpRefused", "PopUpError", "PopUpUnconfirmed" })
            shown += w_.IsShown(popUp) ? 1 : 0;
        w_.Check(shown == 1, "exactly one outcome pop-up shows");
        if (outcome) {
            // Left unset when there was no outcome, so the first press adds no such field to the
            // report then.
            w_.SetField("send_outcome", SendOutcomeName(*outcome));
            if (*outcome == SendOutcome::Refused)
                w_.SetField("refusal_reason", sender.LastRefusalReason());
        }
        return outcome;
    }

    // Null while the list is hidden or has no active child with a toggle; other children are
    // passed over. This makes it usable as the condition of the search.
    SceneObject* FirstStation() const
    {
        auto* list = w_.TryFind("Stations/List");
        if (!list)
            return nullptr;
        for (const auto& item : list->Children())
            if (item->ActiveSelf() && item->GetComponent<Toggle>())
                return item.get();
        return nullptr;
    }

    // Takes the object itself, where Walkthrough::CentreOf() takes a name: rows and their buttons
    // may share names. The object must have a LayoutRect.
    static Vec2 CentreOf(const SceneObject& o)
    {
        auto c = o.GetComponent<LayoutRect>()->GetWorldCorners();
        return { (c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2 };
    }

    // A file that cannot be opened reads as empty, so the comparison with the photo fails and the
    // road goes on.
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // Must run before Next patient, because the stored files are compared with the photos still in
    // the slots.
    void CheckStation()
    {
        bool stored = w_.WaitUntilReal([&] { return !station_->StoredSets().empty(); }, 5);
        w_.Check(stored, "the station stored the set");
        if (!stored)
            return;
        auto set = station_->StoredSets().back();
        // Called before the files are read, so what it does to the set is seen by the checks
        // below.
        if (options_.beforeCheck)
            options_.beforeCheck(set);
        for (TypeView kind : allTypeViews) {
            auto bytes = Slot(kind)->View().DataImage();
            auto file = ReadFile(set / (std::string(TypeViewName(kind)) + ".jpg"));
            // The null and size tests come first; they keep memcmp() inside both buffers.
            bool same = bytes && file.size() == bytes->size() && std::memcmp(file.data(), bytes->data(), file.size()) == 0;
            w_.Check(same, std::string("the station's ") + TypeViewName(kind) + ".jpg is byte for byte the slot's photo");
        }
        auto manifest = ReadFile(set / "manifest.json");
        // The quotes belong to the search, so a longer name that merely contains this one does not
        // match. The letters outside ASCII must stand in the file as they are, not as escapes.
        w_.Check(manifest.find(std::string("\"") + patientName + "\"") != std::string::npos,
            "the station has the patient's name exactly");
        // Searched as text, spacing included: writing the manifest without the space after the
        // colon would fail this check.
        w_.Check(manifest.find("\"transport\": \"tls\"") != std::string::npos,
            "the set came over TLS from the paired tablet");
    }

    Walkthrough& w_;
    const WalkthroughOptions& options_;
    BuiltInStation* station_;
};

}

WalkthroughOptions WalkthroughOptionsFrom(const LaunchOptions& options)
{
    WalkthroughOptions w;
    w.dir = options.walkthroughDir;
    w.width = options.width;
    w.height = options.height;
    w.testCameraWidth = options.testCameraWidth;
    w.testCameraHeight = options.testCameraHeight;
    w.values = options.values;
    w.outsideStation = options.outsideStation;
    w.pairCode = options.pairCode;
    w.allowUnpaired = options.allowUnpaired;
    // An empty language leaves the default of WalkthroughOptions in place.
    if (!options.language.empty())
        w.language = options.language;
    return w;
}

int RunWalkthrough(const WalkthroughOptions& options, std::ostream& out)
{
    std::filesystem::create_directories(options.dir);
    out << "Walkthrough: " << std::filesystem::absolute(options.dir).string() << std::endl;
    SceneValues values = options.values;
    std::unique_ptr<BuiltInStation> station;
    if (!options.outsideStation) {
        station = std::make_unique<BuiltInStation>(options.dir / "station", values, "Walkthrough station");
        // Done on the local copy of the values and before the scene is built from them; the
        // options stay as they were given.
        station->Adopt(values);
    }
    values.camera = "test";
    values.showTestCameraBadge = true;
    // The walkthrough's tablet starts unpaired, in a data folder of its own.
    auto tablet = options.dir / "tablet";
    // A pairing left in this folder by an earlier run would make the station's row start as paired
    // and fail the checks in Pair().
    std::filesystem::remove_all(tablet);
    values.pairedFolder = tablet.string();

    // Declared outside the block, since they are read after the engine and the walkthrough are
    // gone.
    int failures = 0;
    std::string summary;
    std::filesystem::path first;
    {
        Engine engine;
        // The walkthrough leaves the user's settings alone: they live in memory.
        engine.Device().settings = std::make_unique<StoredSettings>();
        engine.Device().settings->SetString("Lang", options.language);
        // Settings and cameras are put in place before the scene is loaded, so that it starts with
        // the run's language and the test camera.
        engine.Device().cameras = MakeCameras(values.camera, {}, TestCameraMode(options.testCameraWidth, options.testCameraHeight));
        engine.LoadScene(MainSceneBuilder(values));
        Offscreen offscreen(options.width, options.height);
        // Declared after the engine and the offscreen target it refers to, and so destroyed before
        // them.
        Walkthrough w(engine, offscreen, options.dir);
        try {
            Road(w, options, station.get()).Run();
        } catch (const std::exception& e) {
            // Recorded as a check, so a broken road counts as failed and the reason is in the
            // report; the step after it saves what was drawn at that moment.
            w.Check(false, std::string("the road broke off: ") + e.what());
            w.Step("broken");
        }
        // Read after the catch, so that a broken road is counted too.
        failures = w.Failures();
        summary = w.Passed() ? "every check passed" : std::to_string(failures) + " checks failed";
        for (const auto& f : w.FailedChecks())
            out << "Walkthrough check failed: " << f << std::endl;
        w.WriteReport(summary);
        first = w.FirstShot();
        engine.Quit();
    }
    // Ended after the block above, so the station outlives the engine that talks to it.
    station.reset();
    out << "Walkthrough " << (failures == 0 ? "passed" : "FAILED") << ": " << summary << std::endl;
    if (!first.empty())
        out << "Rendered frame: " << first.string() << std::endl;
    return failures == 0 ? 0 : 1;
}

}
