/*
 * Drives the main scene into one stage after another, takes the draw list of each and looks for
 * text that overflows its rect, collides with other text or contrasts too little with its
 * background. A stage is a named function that touches controls, types and feeds in station
 * answers or verdicts through MainSceneDriver; the parameterised test runs each one in a new scene
 * for each language and screen shape. Faults does the judging from the draw commands alone, with
 * sizes from Measure, so no pixels are needed unless screenshots are asked for. A last test proves
 * Faults itself on two small lists.
 */
#include <gtest/gtest.h>

#include "app/network/SendDataServer.h"
#include "app/slots/PhotoSet.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/slots/TypeView.h"
#include "app/slots/ViewBehaviour.h"
#include "app/editing/PhotoQualityNotes.h"
#include "engine/device/SyntheticCamera.h"
#include "app/network/SearchServer.h"
#include "app/network/StationPairing.h"
#include "app/network/PairedStations.h"
#include "app/scene/PairingPopUp.h"
#include "app/scene/StationRows.h"
#include "tests/support/TempDir.h"
#include "base/secure/SecureWire.h"
#include "engine/ui/Button.h"
#include "app/scene/MainScene.h"
#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/UiSystem.h"
#include "frontend/Offscreen.h"
#include "frontend/SdlLibrary.h"
#include "frontend/TextRenderer.h"
#include "tests/support/MainSceneDriver.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

// Every screen of the main scene, opened through its controls in each
// language and on each screen shape, is checked the way a reader sees it:
// each text measured in the font the front end draws with must fit its
// control, texts must not run into each other, and text must stand out
// from what it is drawn on (4.5:1). With QV_SHOT_DIR set, each screen is
// also saved there as a PNG for a look.
namespace {

// Measures text as TextRenderer draws it: DejaVu Sans at the command's
// rounded pixel size, lines broken at newlines only. The height is that of
// the glyphs, not of the line box.
class Measure {
public:
    // Finds the font file once; the font is opened at a given size when a text of that size is
    // first measured.
    Measure()
        : path_(frontend::TextRenderer::FindFont(frontend::TextRenderer::DefaultFontCandidates()))
    {
    }
    ~Measure()
    {
        for (auto& [size, font] : fonts_)
            TTF_CloseFont(font);
    }
    // A copy would hold the same TTF_Font pointers and close them a second time.
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    // Each string is measured once per size: the screens repeat them.
    Vec2 Size(const DrawCommand& c)
    {
        // The rounded size is both the size the font is opened at and part of the cache key, so
        // 19.6 and 20.2 share the entries of size 20.
        int size = int(std::lround(std::clamp(c.fontSize, 1.0f, 512.0f)));
        auto [at, added] = sizes_.try_emplace({ size, c.text });
        if (added)
            at->second = Measured(size, c.text);
        return at->second;
    }

private:
    // Width is that of the widest line; height is one line skip for each line after the first plus
    // the font size. With a line skip of 24, two lines at size 20 come to 24 + 20 = 44. Text
    // without lines still gets the height of one.
    Vec2 Measured(int size, const std::string& text)
    {
        TTF_Font* font = Font(size);
        int widest = 0, lines = 0;
        std::istringstream in(text);
        // A newline at the very end opens no further line, while a blank line between others is
        // counted and so adds its line skip to the height.
        for (std::string line; std::getline(in, line); ++lines) {
            int w = 0, h = 0;
            TTF_SizeUTF8(font, line.empty() ? " " : line.c_str(), &w, &h);
            widest = std::max(widest, w);
        }
        // Glyphs stand within the em square; the rest of a line's height is
        // leading that may overhang the rect unseen.
        return { float(widest), float(std::max(0, lines - 1) * TTF_FontLineSkip(font) + size) };
    }

    // Opens the font at this size on first use and keeps it until the destructor. A failed open
    // leaves a null entry, so a later call tries again; the exception keeps a null font from
    // reaching the measuring calls.
    TTF_Font* Font(int size)
    {
        auto& f = fonts_[size];
        if (!f)
            f = TTF_OpenFont(path_.c_str(), size);
        if (!f)
            throw std::runtime_error(std::string("cannot open font: ") + TTF_GetError());
        return f;
    }
    // Declared first, so it is built before the other members and destroyed after them. The
    // destructor's body closes the fonts earlier still, while the library is up.
    frontend::SdlLibrary library_ { 0 };
    std::filesystem::path path_;
    std::map<int, TTF_Font*> fonts_;
    std::map<std::pair<int, std::string>, Vec2> sizes_;
};

// Where the text's pixels land inside its rect.
Rect Ink(const DrawCommand& c, Vec2 size)
{
    // Text 60 wide centred in a rect at x 10 and 100 wide starts at 10 + 20 = 30. Text wider than
    // its rect gets a negative offset and sticks out on both sides, which lets the clash check see
    // the overhang. Vertically the text is placed in the middle whatever its alignment.
    float x = c.rect.x;
    if (c.align == TextAlign::Center)
        x += (c.rect.width - size.x) / 2;
    else if (c.align == TextAlign::Right)
        x += c.rect.width - size.x;
    return { x, c.rect.y + (c.rect.height - size.y) / 2, size.x, size.y };
}

// The edges count as inside, so a bar of exactly the text's size still contains both of its
// corners.
bool Contains(const Rect& r, Vec2 p) { return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height; }

// A translucent layer counts too, so the dimming behind a pop-up starts a new top layer; a fully
// transparent one does not. Half a pixel of tolerance allows for rounded layouts, and rotated
// rects are left out because c.rect is the box before turning.
bool CoversScreen(const DrawCommand& c, Vec2 screen)
{
    return c.kind == DrawCommand::Kind::Rect && c.rotation == 0 && c.rect.x <= 0.5f && c.rect.y <= 0.5f
        && c.rect.x + c.rect.width >= screen.x - 0.5f && c.rect.y + c.rect.height >= screen.y - 0.5f && c.color.a > 0;
}

// Decodes an sRGB channel in the range 0 to 1 to linear light. The luminance weights apply to
// linear values, so skipping this would distort the ratios.
float Linear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float Luminance(Color c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }
// Lays a colour over an opaque one, which is why the result has alpha 1: white at half alpha over
// black gives 0.5 in each channel.
Color Over(Color top, Color below)
{
    float a = top.a;
    return { top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a), top.b * a + below.b * (1 - a), 1 };
}
// The WCAG ratio, the same whichever colour comes first: black and white give 1.05 / 0.05 = 21,
// equal colours give 1.
float Contrast(Color a, Color b)
{
    float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The faults of one drawn screen, one line each.
std::vector<std::string> Faults(const DrawList& list, Measure& measure)
{
    // The first pass over the commands checks size and contrast for texts of all layers and
    // gathers the ones on top; the second compares those in pairs. Texts under a pop-up's layer
    // are thus still measured, but not reported for running into the pop-up's own.
    std::vector<std::string> faults;
    constexpr float slack = 1;
    // What is on top: everything after the last layer that covers the screen.
    std::size_t top = 0;
    for (std::size_t i = 0; i < list.commands.size(); ++i)
        if (CoversScreen(list.commands[i], list.screenSize))
            top = i;
    // Entries are added in draw order, so in the pair loop a is always drawn before b. The index
    // leads back to the command for its text and for what was drawn between the two.
    struct Placed {
        std::size_t index;
        Rect ink;
    };
    std::vector<Placed> shown;
    for (std::size_t i = 0; i < list.commands.size(); ++i) {
        const auto& c = list.commands[i];
        if (c.kind != DrawCommand::Kind::Text || c.text.empty())
            continue;
        Vec2 size = measure.Size(c);
        // A field being typed in keeps its end in view by design.
        if (!c.caret && (size.x > c.rect.width + slack || size.y > c.rect.height + slack))
            faults.push_back("'" + c.text + "' needs " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y))
                + ", has " + std::to_string(int(c.rect.width)) + "x" + std::to_string(int(c.rect.height)));
        // The size check above still applies to these. Beyond it, the ink box would be wrong for
        // rotated text and might reach past what a clip lets through; a clip width of 0 means no
        // clip.
        if (c.clip.width > 0 || c.rotation != 0)
            continue;
        Rect ink = Ink(c, size);
        if (i > top)
            shown.push_back({ i, ink });

        // Contrast with what lies under the middle of the text; text on a
        // photo or the camera, and dimmed text of a disabled control, are
        // not judged.
        if (c.color.a < 1)
            continue;
        Vec2 mid { ink.x + ink.width / 2, ink.y + ink.height / 2 };
        // Rebuilds the colour under the text by laying the earlier commands over opaque black in
        // draw order. An opaque rect replaces whatever was there, so it also ends the picture
        // state: text on a solid panel over a photo is judged, text on a translucent panel over
        // the same photo is not.
        Color below { 0, 0, 0, 1 };
        bool onPicture = false;
        for (std::size_t j = 0; j < i; ++j) {
            const auto& b = list.commands[j];
            if (b.kind == DrawCommand::Kind::Text || b.rotation != 0 || !Contains(b.rect, mid))
                continue;
            if (b.kind == DrawCommand::Kind::Texture) {
                onPicture = true;
                continue;
            }
            if (b.color.a >= 1)
                onPicture = false;
            below = Over(b.color, below);
        }
        if (onPicture)
            continue;
        // The message cuts the ratio instead of rounding it, so 4.497 reads 4.49 and not a
        // puzzling 4.50.
        float ratio = Contrast(c.color, below);
        if (ratio < 4.5f)
            faults.push_back("'" + c.text + "' has contrast " + std::to_string(ratio).substr(0, 4) + ":1");
    }
    for (std::size_t a = 0; a < shown.size(); ++a)
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
            const Rect& p = shown[a].ink;
            const Rect& q = shown[b].ink;
            // A bar laid over the first text hides it: no clash.
            bool hidden = false;
            // Looks only at what is drawn after the first text and before the second. The cover
            // has to be opaque and hold two opposite corners of the ink, hence all of it; a
            // texture counts as well as a rect.
            for (std::size_t j = shown[a].index + 1; j < shown[b].index && !hidden; ++j) {
                const auto& c = list.commands[j];
                hidden = c.kind != DrawCommand::Kind::Text && c.rotation == 0 && c.color.a >= 1
                    && Contains(c.rect, { p.x, p.y }) && Contains(c.rect, { p.x + p.width, p.y + p.height });
            }
            if (hidden)
                continue;
            // Overlap along each axis, negative when the boxes are apart. Ink from x 10 to 60
            // against ink from 50 to 90 gives 60 - 50 = 10. Both conditions below must hold, so
            // texts side by side or stacked are no clash.
            float w = std::min(p.x + p.width, q.x + q.width) - std::max(p.x, q.x);
            float h = std::min(p.y + p.height, q.y + q.height) - std::max(p.y, q.y);
            // Line boxes include leading: a little vertical contact is no clash.
            if (w > slack && h > 4)
                faults.push_back("'" + list.commands[shown[a].index].text + "' runs into '"
                    + list.commands[shown[b].index].text + "'");
        }
    return faults;
}

struct ScreenShape {
    const char* name;
    int width, height;
    ScreenOrientation orientation;
};

const ScreenShape shapes[] = {
    { "landscape", 1280, 800, ScreenOrientation::LandscapeLeft },
    { "portrait", 800, 1280, ScreenOrientation::Portrait },
    { "wide", 1920, 1080, ScreenOrientation::LandscapeLeft },
};

const char* const languages[] = { "English", "French", "German", "Spanish", "Italian", "Portuguese" };

// A screen of the application, reached through its controls.
struct Stage {
    // Appears in failure messages and in the screenshot's file name, so it should stay unique and
    // fit for a path.
    const char* name;
    std::function<void(qvtest::MainSceneDriver&)> open;
    // The capture marked as the test camera's.
    bool testCamera { false };
};

// Searches depth first and skips inactive branches whole, so an object of the same name on a
// hidden screen is passed over. The first match wins. It throws instead of returning null, which
// lets TouchShown dereference the result directly.
SceneObject* Shown(qvtest::SceneHarness& h, std::string_view name)
{
    // Held in a std::function because a plain lambda cannot name itself to recurse into the
    // children.
    std::function<SceneObject*(SceneObject&)> find = [&](SceneObject& o) -> SceneObject* {
        if (!o.ActiveInHierarchy())
            return nullptr;
        if (o.Name() == name)
            return &o;
        for (auto& c : o.Children())
            if (auto* f = find(*c))
                return f;
        return nullptr;
    };
    for (auto& root : h.Engine().Roots())
        if (auto* o = find(*root))
            return o;
    throw std::logic_error("nothing shown is named " + std::string(name));
}

void TouchShown(qvtest::MainSceneDriver& d, std::string_view name) { d.Touch(*Shown(d.h, name)); }

// Editing a photo of this slot, opened from home as a person does.
void Edit(qvtest::MainSceneDriver& d, TypeView type) { d.Capture(type); }

// The send screen with the first photos of the home filled and, when a
// station is named, that station answering, chosen and a name typed.
void OpenSend(qvtest::MainSceneDriver& d, int photos, const std::string& station = "", const std::string& suffix = "")
{
    // With photos at 0 nothing is captured, for stages that have already filled the slots
    // themselves. The number indexes allTypeViews, so it must not exceed that array's length.
    for (int i = 0; i < photos; ++i) {
        d.Capture(allTypeViews[i]);
        TouchShown(d, "Save");
    }
    TouchShown(d, "Transfer");
    if (station.empty()) {
        // No answer is fed in, so the search runs for 2.5 seconds of scene time without a station.
        d.h.StepSeconds(2.5);
        return;
    }
    auto& search = *d.Named("Send").GetComponent<SearchServer>();
    std::string answer = "QuorvantelisStation;" + station + suffix;
    // The answer goes straight to the receiver as if it had come over the network. An empty suffix
    // gives a station without a key; one from secure::AnswerSuffix gives a station that can pair.
    search.ReceiveData({ answer.begin(), answer.end() }, "127.0.0.1");
    d.h.Step(2);
    // The list may also hold inactive rows, so the first active one is taken as the station that
    // just answered.
    for (auto& row : search.objectList->Children())
        if (row->ActiveSelf()) {
            d.Touch(*row);
            break;
        }
    TouchShown(d, "Name");
    d.h.Type("Zoë Ångström-Núñez");
    d.h.Step();
}

void Show(qvtest::MainSceneDriver& d, const char* popUp, bool shown)
{
    d.Named(popUp).SetActive(shown);
    d.h.Step();
}

// A photo of the slot taken and the check's verdict on it as given, the
// editing screen then warning about it; saved to home when asked.
void Warned(qvtest::MainSceneDriver& d, TypeView type, PhotoVerdict verdict, bool save = false)
{
    d.Capture(type);
    // The verdict is noted directly, so no picture has to be produced that would earn it. It has
    // to follow the capture, which supplies the photo it is about, and the step after it lets the
    // screen pick it up.
    d.Controller().GetSceneObject().GetComponent<PhotoQualityNotes>()->Note(d.Slot(type), verdict);
    d.h.Step();
    if (save)
        TouchShown(d, "Save");
}

// A made-up fingerprint with all its bytes equal to b: the same b stands for the same station key,
// another b for a different one.
secure::Fingerprint Key(std::uint8_t b)
{
    secure::Fingerprint f {};
    f.fill(b);
    return f;
}

// The send screen with a station that can pair, its pairing pop-up open
// and showing how a pairing ended (the code typed as given).
void PairingEnded(qvtest::MainSceneDriver& d, const std::string& station, StationPairing::PairResult::Ending ending,
    const std::string& detail = "", const std::string& typed = "")
{
    OpenSend(d, 4, station, secure::AnswerSuffix(Key(3), 7779));
    TouchShown(d, "Pair");
    auto& popUp = *d.Named("Send").GetComponent<PairingPopUp>();
    if (!typed.empty()) {
        TouchShown(d, "Code");
        d.h.Type(typed);
        d.h.Step();
    }
    // A bad code is recognised from what was typed, so the pop-up's own attempt is run and words
    // the message. The other endings are handed to ShowEnding as results, with no pairing carried
    // out.
    if (ending == StationPairing::PairResult::Ending::BadCode)
        popUp.TryPair();
    else
        popUp.ShowEnding({ ending, detail, {} });
    d.h.Step();
}

// A long station name, as a clinic may give its rooms.
const char* const longStation = "Radiologie Untersuchungsraum 12 EG";

// The send screen with four photos and a pop-up showing the message given,
// as the transfer shows it.
void Outcome(qvtest::MainSceneDriver& d, const char* popUp, const std::string& label, const SendDataServer::Parameters& values)
{
    // Puts the message into the pop-up and then activates it by hand; no transfer is run. Room 2
    // is merely the station chosen underneath, while the names in the message come from values.
    OpenSend(d, 4, "Room 2");
    auto* send = d.Named("Send").GetComponent<SendDataServer>();
    send->Presenter().showMessage(d.Named(popUp), label, values);
    Show(d, popUp, true);
}


// The test gives each stage a scene of its own, so a stage has to take all the steps it needs from
// home and may not count on an earlier one.
const Stage stages[] = {
    { "home", [](auto&) {} },
    { "home-filled",
        [](auto& d) {
            for (auto type : { TypeView::VISAGE, TypeView::GROSPLAN, TypeView::ECARTEUR, TypeView::ECARTEUR2 }) {
                d.Capture(type);
                TouchShown(d, "Save");
            }
        } },
    { "reset-popup",
        [](auto& d) {
            d.Capture(TypeView::GROSPLAN);
            TouchShown(d, "Save");
            TouchShown(d, "Reset");
        } },
    { "capture-face",
        [](auto& d) {
            d.TouchSlot(TypeView::VISAGE);
            d.WaitForPreview();
        } },
    { "capture-closeup",
        [](auto& d) {
            d.TouchSlot(TypeView::GROSPLAN);
            d.WaitForPreview();
        } },
    { "capture-retractor",
        [](auto& d) {
            d.TouchSlot(TypeView::ECARTEUR);
            d.WaitForPreview();
        } },
    { "capture-test-camera-landscape",
        [](auto& d) {
            d.TouchSlot(TypeView::ECARTEUR);
            d.WaitForPreview();
        },
        true },
    { "capture-test-camera-face",
        [](auto& d) {
            d.TouchSlot(TypeView::VISAGE);
            d.WaitForPreview();
        },
        true },
    { "delete-popup",
        [](auto& d) {
            d.Capture(TypeView::ECARTEUR);
            TouchShown(d, "Save");
            TouchShown(d, "Croix");
        } },
    { "retake-popup",
        [](auto& d) {
            Edit(d, TypeView::GROSPLAN);
            TouchShown(d, "Mirror");
            TouchShown(d, "Retake");
        } },
    { "capture-no-camera",
        [](auto& d) {
            // The test has already set up the synthetic camera, so it has to be taken away before
            // the slot is touched.
            d.h.UseNoCamera();
            d.TouchSlot(TypeView::ECARTEUR2);
            d.h.Step(5);
        } },
    { "edit-landscape", [](auto& d) { Edit(d, TypeView::GROSPLAN); } },
    { "edit-portrait", [](auto& d) { Edit(d, TypeView::VISAGE); } },
    { "edit-crop",
        [](auto& d) {
            Edit(d, TypeView::ECARTEUR);
            TouchShown(d, "Crop");
        } },
    { "edit-brightness",
        [](auto& d) {
            Edit(d, TypeView::VISAGE);
            TouchShown(d, "Brightness");
        } },
    { "edit-contrast",
        [](auto& d) {
            Edit(d, TypeView::GROSPLAN);
            TouchShown(d, "Contrast");
        } },
    { "edit-quality-blurred",
        [](auto& d) {
            // Unlike the stages after it, this one hands in no verdict: the camera is set to soft
            // focus before the shot and the warning is left to the check itself.
            d.h.Camera().Options().focus = TestPatternFocus::Soft;
            d.Capture(TypeView::GROSPLAN);
        } },
    { "edit-quality-dark-face", [](auto& d) { Warned(d, TypeView::VISAGE, PhotoVerdict::DARK); } },
    { "edit-quality-bright", [](auto& d) { Warned(d, TypeView::ECARTEUR, PhotoVerdict::BRIGHT); } },
    { "edit-quality-uniform-face", [](auto& d) { Warned(d, TypeView::VISAGE, PhotoVerdict::UNIFORM); } },
    { "home-quality-marks",
        [](auto& d) {
            Warned(d, TypeView::VISAGE, PhotoVerdict::DARK, true);
            Warned(d, TypeView::GROSPLAN, PhotoVerdict::BRIGHT, true);
            Warned(d, TypeView::ECARTEUR, PhotoVerdict::BLURRED, true);
            Warned(d, TypeView::ECARTEUR2, PhotoVerdict::UNIFORM, true);
        } },
    { "send-quality-marks",
        [](auto& d) {
            Warned(d, TypeView::VISAGE, PhotoVerdict::DARK, true);
            Warned(d, TypeView::GROSPLAN, PhotoVerdict::BRIGHT, true);
            Warned(d, TypeView::ECARTEUR, PhotoVerdict::BLURRED, true);
            Warned(d, TypeView::ECARTEUR2, PhotoVerdict::UNIFORM, true);
            // No further photos: the four saved above are the ones the send screen shows.
            OpenSend(d, 0, "Room 2");
        } },
    { "send-quality-one-dark",
        [](auto& d) {
            Warned(d, TypeView::VISAGE, PhotoVerdict::DARK, true);
            OpenSend(d, 0, longStation);
        } },
    { "send-one-no-station", [](auto& d) { OpenSend(d, 1); } },
    { "send-two", [](auto& d) { OpenSend(d, 2, "Room 2"); } },
    { "send-four-long-station", [](auto& d) { OpenSend(d, 4, longStation); } },
    { "send-incomplete-question",
        [](auto& d) {
            OpenSend(d, 1, "Room 2");
            TouchShown(d, "SendButton");
        } },
    { "send-unpaired-question",
        [](auto& d) {
            OpenSend(d, 4, longStation);
            TouchShown(d, "SendButton");
        } },
    { "send-uploading",
        [](auto& d) {
            OpenSend(d, 4, longStation);
            TouchShown(d, "SendButton");
            // Goes one step beyond the stage before it by answering its question, so the screen is
            // caught with the upload begun.
            TouchShown(d, "Yes");
        } },
    { "send-identity-changed", [](auto& d) { Outcome(d, "PopUpIdentity", "SEND_IDENTITY_MESSAGE", { { "station", longStation } }); } },
    { "send-pair-row", [](auto& d) { OpenSend(d, 4, longStation, secure::AnswerSuffix(Key(3), 7779)); } },
    { "send-rows-paired-changed-unpaired",
        [](auto& d) {
            qvtest::TempDir tablet;
            // Stores one station with Key(1) as paired. The rows are pointed at this folder before
            // the send screen opens and the answers arrive.
            PairedStations(tablet.Path()).Add({ Key(1), 7779, longStation });
            d.Named("Send").template GetComponent<StationRows>()->pairedFolder = tablet.Path().string();
            for (int i = 0; i < 4; ++i) {
                d.Capture(allTypeViews[i]);
                TouchShown(d, "Save");
            }
            TouchShown(d, "Transfer");
            auto& search = *d.Named("Send").template GetComponent<SearchServer>();
            // The first answer matches the stored key and is the paired row; the second has the
            // same name but Key(2), so it is the changed one; the third has a key and name not
            // stored and is unpaired.
            for (std::string answer : { std::string(longStation) + secure::AnswerSuffix(Key(1), 7779),
                     std::string(longStation) + secure::AnswerSuffix(Key(2), 7779), "Room 2" + secure::AnswerSuffix(Key(3), 7779) }) {
                answer = "QuorvantelisStation;" + answer;
                search.ReceiveData({ answer.begin(), answer.end() }, "127.0.0.1");
            }
            d.h.Step(2);
        } },
    { "pair-code-typed", [](auto& d) { PairingEnded(d, longStation, StationPairing::PairResult::Ending::NotReached, "", "p6k3 7m4x hzdd s26h kp6z k0ee 8hfm"); } },
    { "pair-mistyped", [](auto& d) { PairingEnded(d, longStation, StationPairing::PairResult::Ending::BadCode, "", "p6k3 7m4x hzdd s26h kp6z k0ee 8hfn"); } },
    { "pair-too-short", [](auto& d) { PairingEnded(d, longStation, StationPairing::PairResult::Ending::BadCode, "", "p6k3 7m4x"); } },
    { "pair-bad-character", [](auto& d) { PairingEnded(d, longStation, StationPairing::PairResult::Ending::BadCode, "", "p6k3 7m4u"); } },
    { "pair-wrong-code", [](auto& d) { PairingEnded(d, longStation, StationPairing::PairResult::Ending::CodeRefused, "QuorvantelisRefused;pairing-wrong;;"); } },
    { "pair-code-closed", [](auto& d) { PairingEnded(d, longStation, StationPairing::PairResult::Ending::CodeRefused, "QuorvantelisRefused;pairing-closed;;"); } },
    { "pair-wrong-station", [](auto& d) { PairingEnded(d, longStation, StationPairing::PairResult::Ending::WrongStation); } },
    { "pair-not-reached", [](auto& d) { PairingEnded(d, longStation, StationPairing::PairResult::Ending::NotReached); } },
    { "send-waiting-long-station", [](auto& d) { Outcome(d, "PopUpUploading", "SEND_WAITING_FOR", { { "station", longStation } }); } },
    { "send-stored-long-station",
        [](auto& d) { Outcome(d, "PopUpFinish", "SEND_STORED_MESSAGE", { { "station", longStation }, { "count", "4" } }); } },
    { "send-refused",
        [](auto& d) {
            Outcome(d, "PopUpRefused", "SEND_REFUSED_MESSAGE", { { "station", longStation }, { "reason", "cannot-store" } });
        } },
    { "send-refused-busy",
        [](auto& d) { Outcome(d, "PopUpRefused", "SEND_REFUSED_MESSAGE", { { "station", longStation }, { "reason", "too-large" } }); } },
    { "send-not-sent", [](auto& d) { Outcome(d, "PopUpError", "SEND_NOT_SENT_MESSAGE", { { "station", longStation } }); } },
    { "send-cancelled", [](auto& d) { Outcome(d, "PopUpError", "SEND_CANCELLED_MESSAGE", { { "station", longStation } }); } },
    { "send-unconfirmed", [](auto& d) { Outcome(d, "PopUpUnconfirmed", "SEND_UNCONFIRMED_MESSAGE", { { "station", longStation } }); } },
    // Home's sent line when only some of the photos shown went, with the
    // longest names it shows.
    { "home-sent-some-long-names",
        [](auto& d) {
            std::vector<ViewBehaviour*> sent;
            for (auto type : { TypeView::VISAGE, TypeView::GROSPLAN }) {
                d.Capture(type);
                TouchShown(d, "Save");
                sent.push_back(&d.Slot(type));
            }
            auto& presenter = d.Named("Send").template GetComponent<SendDataServer>()->Presenter();
            // ShowOutcome is not given the station, so the name has to come in through
            // ShowUploading first.
            presenter.ShowUploading(longStation);
            presenter.ShowOutcome({ SendOutcome::Stored, "" }, PhotoSet::OfSlots(sent), "Maximilian Oberhauser-Wendling");
            d.Named("PopUpFinish").SetActive(false);
            // This third photo is taken after the outcome and is not in the sent set, so home has
            // three photos of which two went.
            d.Capture(TypeView::ECARTEUR);
            TouchShown(d, "Save");
        } },
    { "send-resend-question",
        [](auto& d) {
            Outcome(d, "PopUpResend", "SEND_RESEND_QUESTION",
                { { "name", "Maximilian Oberhauser-Wendling" }, { "time", "23:59" }, { "new", "Bartholomew Featherstonehaugh" } });
        } },
};

class TextFit : public ::testing::TestWithParam<ScreenShape> {
protected:
    // GoogleTest builds one fixture per shape, so fonts and measured sizes are shared by all
    // languages and stages of that shape.
    Measure measure;
};

TEST_P(TextFit, EveryTextFitsItsControlReadsClearlyAndRunsIntoNoOther)
{
    const auto& shape = GetParam();
    const char* shots = std::getenv("QV_SHOT_DIR");
    for (const char* language : languages)
        for (const auto& stage : stages) {
            // A new harness for each pair of language and stage, so photos, typed names and logged
            // errors do not carry over into the next.
            qvtest::SceneHarness h;
            h.SetScreen(shape.width, shape.height, shape.orientation);
            h.Engine().Ui().SetScreenSize({ float(shape.width), float(shape.height) });
            // Set before the scene is loaded, so the scene starts in this language.
            h.Engine().Device().application->SetDeviceLanguage(language);
            // A small camera of the usual shape: only where the photos stand
            // matters here, not their pixels (every draw command is the same
            // as with a 1920x1080 camera), and encoding full-size photos took
            // a fifth of the run.
            engine::SyntheticCameraOptions camera;
            camera.devices = { { "Synthetic camera", false, { { 480, 270, 30 } } } };
            h.UseSyntheticCamera(camera);
            // Discovery and transfers stay on loopback, on ports nothing
            // listens on.
            SceneValues values;
            values.discoveryAddress = "127.0.0.1";
            values.discoveryPort = 9;
            values.transferPort = "9";
            values.showTestCameraBadge = stage.testCamera;
            h.Engine().LoadScene(MainSceneBuilder(values));
            h.Step();
            qvtest::MainSceneDriver d(h);
            stage.open(d);
            // Lets the effects of the stage's last action reach the screen before it is drawn.
            h.Step(2);

            DrawList list;
            // CoversScreen compares against this size, so it must equal the one given to the UI
            // above, or full-screen layers would go unnoticed.
            list.screenSize = { float(shape.width), float(shape.height) };
            h.Engine().Ui().BuildDrawList(list);
            // ADD_FAILURE does not leave the test, so one run lists the faults of all screens.
            for (const auto& fault : Faults(list, measure))
                ADD_FAILURE() << shape.name << " " << language << " " << stage.name << ": " << fault;
            EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u) << language << " " << stage.name;

            // The picture is rendered from the very list that was checked. A file is named like
            // portrait-edit-crop-German.png.
            if (shots) {
                frontend::Offscreen offscreen(shape.width, shape.height);
                offscreen.Render(list);
                offscreen.SavePng(std::filesystem::path(shots)
                    / (std::string(shape.name) + "-" + stage.name + "-" + language + ".png"));
            }
        }
}

// The shape's name becomes the end of the test's name, where GoogleTest accepts letters, digits
// and underscores, so a shape cannot be called "extra-wide".
INSTANTIATE_TEST_SUITE_P(Screens, TextFit, ::testing::ValuesIn(shapes),
    [](const auto& info) { return std::string(info.param.name); });

// The checks themselves, on small literal draw lists.
TEST(TextFitChecks, FindOverflowClashAndPoorContrast)
{
    Measure measure;
    DrawList list;
    list.screenSize = { 400, 200 };
    // The white rect covers the screen at index 0, so the texts after it all count as on top and
    // are compared with each other.
    list.AddRect({ 0, 0, 400, 200 }, Color::White());
    list.AddText({ 10, 10, 30, 30 }, "A caption far too long", 20, Color::Black());
    list.AddText({ 10, 100, 200, 30 }, "Left", 20, Color::Black(), TextAlign::Left);
    list.AddText({ 10, 100, 200, 30 }, "Lefty", 20, Color::Black(), TextAlign::Left);
    // A grey of 0.8 on white has a ratio of about 1.6, far under 4.5.
    list.AddText({ 250, 100, 140, 30 }, "Pale", 20, Color { 0.8f, 0.8f, 0.8f, 1 });
    auto faults = Faults(list, measure);
    auto has = [&](const std::string& part) {
        return std::any_of(faults.begin(), faults.end(), [&](auto& f) { return f.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("'A caption far too long' needs"));
    EXPECT_TRUE(has("'Left' runs into 'Lefty'"));
    EXPECT_TRUE(has("'Pale' has contrast"));
    // The exact count shows that each planted fault is reported once and that none of the texts
    // sets off a second check.
    EXPECT_EQ(faults.size(), 3u) << ::testing::PrintToString(faults);

    DrawList clean;
    clean.screenSize = { 400, 200 };
    // White on this blue has a ratio of about 7.2. The two rects leave a gap from x 190 to 210, so
    // texts that fit them cannot meet.
    clean.AddRect({ 0, 0, 400, 200 }, Color { 0.043f, 0.369f, 0.494f, 1 });
    clean.AddText({ 10, 10, 180, 40 }, "Fits", 20, Color::White());
    clean.AddText({ 210, 10, 180, 40 }, "Also fits", 20, Color::White(), TextAlign::Right);
    EXPECT_TRUE(Faults(clean, measure).empty()) << ::testing::PrintToString(Faults(clean, measure));
}

}
