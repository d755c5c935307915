/*
 * Builds the send screen once, as a hidden object under the canvas, and wires its parts together.
 * Small section functions lay out one area each and return raw pointers or references to what they
 * made; BuildSendScreen then hands these to the components that do the work. SearchServer fills
 * the station list, StationRows filters and dresses its rows, SendDataServer runs the transfer,
 * and its presenter drives the pop-ups. Button handlers capture raw pointers, so the components
 * and objects they name must live as long as the buttons. Sections are built in dependency order,
 * and links to later parts are filled in afterwards.
 */
#include "app/scene/SendScreen.h"

#include "app/network/SearchServer.h"
#include "app/network/SendDataServer.h"
#include "app/scene/ListStack.h"
#include "app/scene/MainSceneRefs.h"
#include "app/scene/Theme.h"
#include "app/slots/SlotKinds.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "app/scene/PairingPopUp.h"
#include "app/scene/ParameterTranslate.h"
#include "app/scene/StationRows.h"

#include <tuple>
#include "app/scene/PlaceholderTranslate.h"
#include "app/scene/SendSummary.h"
#include "app/scene/SideBySide.h"
#include "app/slots/ViewBehaviour.h"
#include "app/flow/HomeController.h"
#include "engine/core/Engine.h"
#include "lib/model/language/LanguageManager.h"
#include "lib/ui/TextTranslate.h"

using namespace engine;

// Swaps home for the send screen and starts a station search on each opening, so the list does not
// rest on an earlier visit. A send object without a SearchServer is still shown, just without a
// search.
void OpenSendScreen(SceneObject& home, SceneObject& send)
{
    home.SetActive(false);
    send.SetActive(true);
    if (auto* search = send.GetComponent<SearchServer>())
        search->InitServer();
}

namespace {

Label& Caption(SceneObject& parent, std::string name, const std::string& key, Vec2 anchorMin, Vec2 anchorMax, Vec2 position)
{
    auto& o = parent.CreateChild(std::move(name));
    theme::Place(o,
        theme::Placement { .anchorMin = anchorMin, .anchorMax = anchorMax, .pivot = theme::topLeft,
            .position = position, .size = { 0, 32 } });
    return theme::Text(o, key, theme::captionSize, theme::inkMuted);
}

// Shared by the message pop-ups and the pairing one. Buttons are placed from the centre, so they
// have 360 on either side to fit in.
constexpr float popUpWidth = 720;


// A station name longer than this is cut in the finished message.
constexpr std::size_t stationNameShown = 28;

// A pop-up card wide enough for a station's name on a message line, with
// room for four lines of message.
theme::PopUp SendPopUp(SceneObject& screen, std::string name, const std::string& title, const std::string& message)
{
    auto p = theme::MakePopUp(screen, std::move(name), title, message);
    theme::Place(*p.card, theme::Pinned(theme::centre, { popUpWidth, 340 }));
    theme::Place(p.message->GetSceneObject(), theme::TopBand(18 * theme::grid, 10 * theme::grid, 3 * theme::grid));
    // SendTexts looks for this component on the message label when it words an outcome. Without it
    // showMessage returns early and the pop-up keeps its old text.
    p.message->GetSceneObject().AddComponent<ParameterTranslate>().SetLabel(message);
    return p;
}

// x is the distance of the button's middle from the middle of the button row, so two buttons side
// by side take opposite signs.
Button& PopUpButton(theme::PopUp& p, std::string name, const std::string& key, theme::ButtonStyle style, float x, float width)
{
    auto& b = theme::MakeButton(*p.buttons, std::move(name), key, style);
    theme::Place(b.GetSceneObject(), theme::Pinned(theme::centre, { width, theme::touch }, { x, 0 }));
    return b;
}

// A pop-up with one button that closes it.
theme::PopUp PopUpWithClose(SceneObject& screen, std::string name, const std::string& title, const std::string& message)
{
    auto p = SendPopUp(screen, std::move(name), title, message);
    auto& close = PopUpButton(p, "Close", "SEND_CLOSE", theme::ButtonStyle::Primary, 0, 240);
    SceneObject* root = p.root;
    close.onClick.Add([root] { root->SetActive(false); });
    return p;
}

// An action (the default, on the left) beside Close; the action's button is
// returned for its caller to wire.
Button& PopUpWithAction(SceneObject& screen, std::string name, const std::string& title, std::string action,
    const std::string& actionKey, SceneObject*& root)
{
    auto p = SendPopUp(screen, std::move(name), title, "");
    // At -140 and 140 with a width of 260 the buttons cover -270 to -10 and 10 to 270, which
    // leaves a gap of 20 between them.
    auto& go = PopUpButton(p, std::move(action), actionKey, theme::ButtonStyle::Primary, -140, 260);
    auto& close = PopUpButton(p, "Close", "SEND_CLOSE", theme::ButtonStyle::Secondary, 140, 260);
    close.onClick.Add([r = p.root] { r->SetActive(false); });
    // The root goes out through the parameter because the return value is the action button. Only
    // Close hides the pop-up here; the handler the caller adds to the action has to hide it
    // itself.
    root = p.root;
    return go;
}

// A question: No (the default, on the left) closes it, Yes goes on.
theme::PopUp Question(SceneObject& screen, std::string name, const std::string& title, const std::string& yesKey,
    std::function<void()> yes)
{
    auto p = SendPopUp(screen, std::move(name), title, "");
    auto& no = PopUpButton(p, "No", "SEND_NO", theme::ButtonStyle::Primary, -150, 280);
    auto& go = PopUpButton(p, "Yes", yesKey, theme::ButtonStyle::Secondary, 150, 280);
    SceneObject* root = p.root;
    no.onClick.Add([root] { root->SetActive(false); });
    // The question is hidden before yes runs, so a further pop-up that yes opens does not appear
    // together with this one. yes is called without a check and must hold a function: an empty
    // std::function throws when called.
    go.onClick.Add([root, yes = std::move(yes)] {
        root->SetActive(false);
        yes();
    });
    return p;
}

// Looks at direct children only and returns the first with that name. A null parent gives null, so
// lookups can be chained without a check between them.
SceneObject* NamedChild(SceneObject* parent, const std::string& name)
{
    if (parent)
        for (auto& child : parent->Children())
            if (child->Name() == name)
                return child.get();
    return nullptr;
}


// The height of the photo rows with their count line above: one row per kind.
float PhotosHeight(float rowHeight, float gap)
{
    constexpr float kinds = float(SLOT_KINDS.size());
    // Five grid steps for the count line, then the rows with a gap between neighbours but none
    // after the last. With three kinds, rows of 9 steps and gaps of 1, that is 5 + 27 + 2 = 34
    // steps.
    return 5 * theme::grid + kinds * rowHeight + (kinds - 1) * gap;
}

// What will be sent: the count, then one row per filled slot, a small
// preview beside its kind name.
SendSummary& PhotosSection(SceneObject& left, const std::vector<Ref<ViewBehaviour>>& slots, float rowHeight, float gap)
{
    const float g = theme::grid;
    auto& section = left.CreateChild("Photos");
    theme::Place(section, theme::TopBand(PhotosHeight(rowHeight, gap)));
    // Only the parts that exist by now are set here. BuildSendScreen adds the sender and the mark
    // for the kept photos once those have been made.
    auto& summary = section.AddComponent<SendSummary>();
    summary.slots = slots;
    summary.rowHeight = rowHeight;
    summary.gap = gap;

    auto& countObject = section.CreateChild("Count");
    theme::Place(countObject,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::topLeft,
            .size = { 0, 32 } });
    theme::Text(countObject, "", theme::captionSize, theme::inkMuted);
    summary.count = Ref<ParameterTranslate>(&countObject.AddComponent<ParameterTranslate>());
    // Where the last row would be: a set that lacks a kind has room there.
    auto& missingObject = section.CreateChild("Missing");
    theme::Place(missingObject,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::bottomRight, .pivot = theme::bottomLeft,
            .size = { 0, rowHeight } });
    theme::Text(missingObject, "", theme::captionSize, theme::danger);
    summary.missing = Ref<ParameterTranslate>(&missingObject.AddComponent<ParameterTranslate>());
    missingObject.SetActive(false);

    auto& list = section.CreateChild("Rows");
    // Moved down five steps and made five steps shorter, the list leaves the count line free and
    // ends at the section's bottom edge. These are the same five steps PhotosHeight adds, so
    // change both together.
    theme::Place(list,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, -5 * g }, .size = { 0, -5 * g } });
    // A 4:3 frame as high as the row: a row of 9 grid steps gets a frame 12 steps wide.
    const float thumb = rowHeight * 4 / 3;
    // One row per entry of SLOT_KINDS, and previews, previewImages and marks share that index. The
    // rows get no offset of their own here and start on top of one another, hidden; the summary
    // has rowHeight and gap to space them.
    for (std::size_t i = 0; i < SLOT_KINDS.size(); ++i) {
        auto& row = list.CreateChild(std::string("Preview") + TypeViewName(SLOT_KINDS[i].type));
        theme::Place(row, theme::TopBand(rowHeight));
        row.AddComponent<ImageView>().SetTint(theme::surface);
        auto& frame = row.CreateChild("Frame");
        theme::Place(frame,
            theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topLeft, .pivot = theme::left,
                .size = { thumb, 0 } });
        frame.AddComponent<ImageView>().SetTint(theme::primarySoft);
        auto& photo = frame.CreateChild("Photo");
        theme::Fill(photo, 2);
        auto& image = photo.AddComponent<ImageView>();
        // Keeps the photo's proportions within the frame, so one that is not 4:3 is not stretched.
        image.SetPreserveAspect(true);
        auto& kind = row.CreateChild("Kind");
        // The text begins two steps after the frame and ends two before the row's right edge. With
        // a frame of 12 steps it starts at 14 and is 16 steps narrower than the row.
        theme::Place(kind,
            theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::left,
                .position = { thumb + 2 * g, 0 }, .size = { -thumb - 4 * g, 0 } });
        theme::Text(kind, SLOT_KINDS[i].labelKey, theme::bodySize, theme::ink);
        auto& mark = row.CreateChild("Mark");
        // Same left edge and width as the kind name, but only the lowest markShare of the row's
        // height. That constant belongs to SendSummary, so the layout here and the component agree
        // on it.
        theme::Place(mark,
            theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = { 1, SendSummary::markShare }, .pivot = theme::left,
                .position = { thumb + 2 * g, 0 }, .size = { -thumb - 4 * g, 0 } });
        theme::Text(mark, "", theme::captionSize, theme::success);
        summary.marks[i] = Ref<ParameterTranslate>(&mark.AddComponent<ParameterTranslate>());
        mark.SetActive(false);
        row.SetActive(false);
        summary.previews[i] = Ref<SceneObject>(row);
        summary.previewImages[i] = Ref<ImageView>(image);
    }
    return summary;
}


// Back to home, in the title bar.
Button& HeaderSection(SceneObject& screen)
{
    auto& header = theme::Header(screen, "SEND_TITLE");
    auto& back = theme::MakeButton(header, "Back", "SEND_BACK", theme::ButtonStyle::Secondary);
    theme::Place(back.GetSceneObject(), theme::Pinned(theme::right, { 200, theme::touch }, { -3 * theme::grid, 0 }));
    return back;
}

// Under the title bar: the patient's column; the stations' column comes beside it.
struct Columns {
    SceneObject* body { nullptr };
    SceneObject* left { nullptr };
};

Columns BodySection(SceneObject& screen)
{
    const float g = theme::grid;
    Columns c;
    auto& body = screen.CreateChild("Body");
    // The body gives up the header's height and moves down by half of it, so the loss comes off
    // the top. The further six steps each way are the margin around the content.
    theme::Place(body,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight,
            .position = { 0, -theme::headerHeight / 2 }, .size = { -6 * g, -theme::headerHeight - 6 * g } });
    auto& left = body.CreateChild("Patient");
    // The left half of the body less three steps. StationsSection takes the right half less three,
    // so the columns stand six steps apart.
    theme::Place(left,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::top, .pivot = theme::left,
            .size = { -3 * g, 0 } });
    c.body = &body;
    c.left = &left;
    return c;
}

// Who the photos are for, the send control and why it waits, and where the
// kept photos went.
struct Patient {
    TextField* name { nullptr };
    Button* send { nullptr };
    Label* hint { nullptr };
    ParameterTranslate* hintText { nullptr };
    SceneObject* sentMark { nullptr };
    float height { 0 }; // what the column needs when the stations go under it
};

// Lays out name, Send, hint and mark downwards from top, which is the offset from the column's
// upper edge and so is negative. The offsets are fixed: moving one item means checking those below
// it and the height at the end.
Patient PatientSection(SceneObject& left, float top)
{
    const float g = theme::grid;
    Patient p;
    Caption(left, "NameCaption", "SEND_PATIENT_NAME", { 0, 1 }, { 1, 1 }, { 0, top });
    auto& nameObject = left.CreateChild("Name");
    theme::Place(nameObject,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, top - 5 * g }, .size = { 0, 64 } });
    auto& name = nameObject.AddComponent<TextField>();
    name.SetFontSize(theme::bodySize);
    name.SetTextColor(theme::ink);
    name.SetBackgroundColor(theme::surface);
    // Limits what can be typed. Messages shorten the name further, to stationNameShown, when they
    // show it.
    name.SetMaxLength(120);
    name.SetPlaceholderColor(theme::inkMuted);
    // The default text is empty: a hint shows instead, so what the nurse
    // types is the name alone.
    nameObject.AddComponent<PlaceholderTranslate>().SetLabel("SEND_PATIENT_NAME_DEFAULT");
    auto& sendButton = theme::MakeButton(left, "SendButton", "SEND_SEND", theme::ButtonStyle::Primary);
    theme::Place(sendButton.GetSceneObject(),
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, top - 15 * g }, .size = { 0, 72 } });
    // Send starts disabled, as nothing has been chosen or typed yet. The button goes to
    // SendDataServer, and the hint below it to the presenter.
    sendButton.SetInteractable(false);
    // Why Send cannot be used yet, under it.
    auto& hintObject = left.CreateChild("SendHint");
    theme::Place(hintObject,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, top - 15 * g - 72 - g }, .size = { 0, 32 } });
    // The label and the translating component sit on the same object and are passed on separately:
    // the presenter takes the label as sendHint, while SendTexts writes words through the
    // component.
    p.hint = &theme::Text(hintObject, "", theme::captionSize, theme::inkMuted, TextAlign::Center);
    p.hintText = &hintObject.AddComponent<ParameterTranslate>();
    // Where the kept photos went, below.
    auto& setMarkObject = left.CreateChild("SentMark");
    theme::Place(setMarkObject,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, top - 15 * g - 72 - 5 * g }, .size = { 0, 32 } });
    theme::Text(setMarkObject, "", theme::captionSize, theme::success, TextAlign::Center);
    setMarkObject.SetActive(false);
    p.name = &name;
    p.send = &sendButton;
    p.sentMark = &setMarkObject;
    // The sign is turned because top is negative. With top at -37 steps this is 37 + 15 + 9 = 61
    // steps plus the 72 of the button, which leaves four steps below the start of the mark line.
    p.height = -(top - 15 * g - 72 - 9 * g);
    return p;
}

// The stations that answered: one row per station, the whole row its
// toggle, and the refresh control under the list.
struct Stations {
    SceneObject* column { nullptr };
    SceneObject* list { nullptr };
    Label* noResult { nullptr };
    Label* searching { nullptr };
    SceneObject* item { nullptr };
    Button* refresh { nullptr };
};

Stations StationsSection(SceneObject& body)
{
    const float g = theme::grid;
    Stations s;
    auto& right = body.CreateChild("Stations");
    theme::Place(right,
        theme::Placement { .anchorMin = theme::bottom, .anchorMax = theme::topRight, .pivot = theme::right,
            .size = { -3 * g, 0 } });
    Caption(right, "StationsCaption", "SEND_STATIONS", { 0, 1 }, { 1, 1 }, { 0, 0 });
    auto& panel = right.CreateChild("ListPanel");
    // The lower edge sits three steps above the Refresh button, and the upper edge five steps
    // below the column's top, where the caption is. The height therefore loses the button and
    // eight steps in total.
    theme::Place(panel,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::bottom,
            .position = { 0, theme::touch + 3 * g }, .size = { 0, -5 * g - theme::touch - 3 * g } });
    panel.AddComponent<ImageView>().SetTint(theme::surface);
    auto& list = panel.CreateChild("List");
    theme::Fill(list, 2 * g);
    list.AddComponent<ToggleGroup>();
    // Must be the height the row template is given below, or the stacked rows would overlap or
    // leave gaps; both read StationRows::rowHeight.
    list.AddComponent<ListStack>().rowHeight = StationRows::rowHeight;
    auto& noResultObject = panel.CreateChild("NoResult");
    theme::Fill(noResultObject, 3 * g);
    s.noResult = &theme::Text(noResultObject, "SEND_NO_STATION", theme::bodySize, theme::inkMuted, TextAlign::Center);
    auto& searchingObject = panel.CreateChild("Searching");
    theme::Fill(searchingObject, 3 * g);
    s.searching = &theme::Text(searchingObject, "SEND_SEARCHING", theme::bodySize, theme::inkMuted, TextAlign::Center);
    searchingObject.SetActive(false);

    // A row: the name across it over what the station is to this tablet
    // ("Paired" with a lock, or the warning that photos would go
    // unencrypted beside Pair), the whole row the toggle that chooses it.
    constexpr float pairWidth = StationRows::pairWidth, left = StationRows::textLeft;
    // The pattern for station rows, handed to SearchServer as itemServerTemplate. It hangs under
    // the panel rather than the list, so it does not take a place among the real rows, and it
    // stays hidden.
    auto& item = panel.CreateChild("StationTemplate");
    theme::Place(item, theme::TopBand(StationRows::rowHeight));
    auto& toggle = item.AddComponent<Toggle>();
    toggle.SetBoxColor(theme::primarySoft);
    toggle.SetCheckColor(theme::primary);
    auto& itemLabel = item.CreateChild("Name");
    theme::Place(itemLabel,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::topLeft,
            .position = { left, -g / 2 }, .size = { -left - g, 36 } });
    theme::Text(itemLabel, "", theme::bodySize, theme::ink);
    auto& status = item.CreateChild("Status");
    // Ends one grid step before the Pair button: the button covers pairWidth and stands one step
    // from the right edge, and this text stops pairWidth plus two steps from it.
    theme::Place(status,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::bottomRight, .pivot = theme::bottomLeft,
            .position = { left, 6 }, .size = { -left - pairWidth - 2 * g, 44 } });
    theme::Text(status, "", theme::captionSize, theme::danger);
    // A row starts out with the unpaired wording, in the danger colour; StationRows::Decorate gets
    // each row with its station to adapt it.
    status.AddComponent<ParameterTranslate>().SetLabel("SEND_STATION_UNPAIRED");
    // A closed padlock drawn in pieces: the shackle's sides and top, the body.
    auto& lock = item.CreateChild("Lock");
    // Centred on the status line: the lock reaches from 17 to 39, middle 28, and the status from 6
    // to 50, middle 28 as well.
    theme::Place(lock,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::bottomLeft, .pivot = theme::bottomLeft,
            .position = { left, 6 + 11 }, .size = { 18, 22 } });
    // Corners are shares of the 18 by 22 box. The pieces overlap so that no seam shows: the sides
    // start at 0.45 while the body reaches 0.55, and the top starts at 0.85 while the sides reach
    // 0.95. The names decay to const char*, which gives the four tuples the one type the loop
    // needs.
    for (auto [name, min, max] : { std::tuple { "Left", Vec2 { 0.1f, 0.45f }, Vec2 { 0.3f, 0.95f } },
             std::tuple { "Right", Vec2 { 0.7f, 0.45f }, Vec2 { 0.9f, 0.95f } },
             std::tuple { "Top", Vec2 { 0.1f, 0.85f }, Vec2 { 0.9f, 1.0f } },
             std::tuple { "Body", Vec2 { 0, 0 }, Vec2 { 1, 0.55f } } }) {
        auto& piece = lock.CreateChild(name);
        theme::Place(piece, theme::Placement { .anchorMin = min, .anchorMax = max });
        piece.AddComponent<ImageView>().SetTint(theme::success);
    }
    lock.SetActive(false);
    auto& pair = theme::MakeButton(item, "Pair", "SEND_PAIR", theme::ButtonStyle::Secondary);
    theme::Place(pair.GetSceneObject(), theme::Pinned(theme::bottomRight, { pairWidth, 48 }, { -g, 4 }));
    pair.GetSceneObject().SetActive(false);
    item.SetActive(false);

    auto& refresh = theme::MakeButton(right, "Refresh", "SEND_REFRESH", theme::ButtonStyle::Secondary);
    theme::Place(refresh.GetSceneObject(), theme::BottomBand(theme::touch));
    s.column = &right;
    s.list = &list;
    s.item = &item;
    s.refresh = &refresh;
    return s;
}

// The transfer under way: it cannot be closed, only cancelled.
struct Uploading {
    SceneObject* root { nullptr };
    LayoutRect* fill { nullptr };
    Label* percent { nullptr };
    Button* cancel { nullptr };
};

Uploading UploadingPopUp(SceneObject& screen)
{
    const float g = theme::grid;
    Uploading u;
    auto popUp = SendPopUp(screen, "PopUpUploading", "SEND_UPLOADING", "SEND_UPLOADING_MESSAGE");
    // The message, three lines at most, ends a grid step and a half above
    // the bar rather than on it.
    theme::Place(popUp.message->GetSceneObject(), theme::TopBand(13 * g, 10 * g, 3 * g));
    auto& track = popUp.card->CreateChild("Progress");
    // Leaves room for the percentage on the right. The bar is 18 steps narrower than the card and
    // shifted 6 to the left, so its margins are 9 - 6 = 3 steps on the left and 9 + 6 = 15 on the
    // right. The percentage covers 13 to 3 steps from the right edge, two clear of the bar.
    theme::Place(track,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::bottomRight, .pivot = theme::bottom,
            .position = { -6 * g, 3 * g + theme::touch + 5 * g }, .size = { -18 * g, 3 * g } });
    track.AddComponent<ImageView>().SetTint(theme::primarySoft);
    auto& fill = track.CreateChild("Fill");
    // Fixed to the track's left edge over its full height, so it grows to the right as it is
    // widened. The presenter receives this rectangle as progressFill.
    u.fill = &theme::Place(fill,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topLeft, .pivot = theme::left });
    fill.AddComponent<ImageView>().SetTint(theme::primary);
    auto& percentObject = popUp.card->CreateChild("Percent");
    theme::Place(percentObject,
        theme::Pinned(theme::bottomRight, { 10 * g, 40 }, { -3 * g, 3 * g + theme::touch + 4 * g }));
    u.percent = &theme::Text(percentObject, "", theme::bodySize, theme::ink, TextAlign::Right);
    // No handler is added here and none that hides the pop-up; BuildSendScreen wires it to
    // SendDataServer::Cancel, and the presenter holds the root.
    u.cancel = &PopUpButton(popUp, "Cancel", "SEND_CANCEL", theme::ButtonStyle::Secondary, 0, 240);
    u.root = popUp.root;
    return u;
}

// One pop-up per outcome, each naming the station.
struct Outcomes {
    SceneObject* finished { nullptr };
    Button* nextPatient { nullptr };
    SceneObject* refused { nullptr };
    SceneObject* error { nullptr };
    SceneObject* unconfirmed { nullptr };
    SceneObject* identity { nullptr };
    Button* sendAgain { nullptr };
};

Outcomes OutcomePopUps(SceneObject& screen)
{
    Outcomes o;
    // The pop-ups are made without a message. The presenter's showMessage fills it in when the
    // outcome is known, with the station and other values of that transfer.
    o.nextPatient = &PopUpWithAction(screen, "PopUpFinish", "SEND_STORED_TITLE", "NextPatient", "SEND_NEXT_PATIENT", o.finished);
    o.refused = PopUpWithClose(screen, "PopUpRefused", "SEND_REFUSED_TITLE", "").root;
    o.error = PopUpWithClose(screen, "PopUpError", "SEND_FAILED_TITLE", "").root;
    // Not confirmed: sending again is safe, the station keeps one copy.
    o.sendAgain = &PopUpWithAction(screen, "PopUpUnconfirmed", "SEND_UNCONFIRMED_TITLE", "SendAgain", "SEND_SEND_AGAIN", o.unconfirmed);
    o.identity = PopUpWithClose(screen, "PopUpIdentity", "SEND_IDENTITY_TITLE", "").root;
    return o;
}

// Pair: the code typed into a field, what went wrong under it, Cancel and Pair.
PairingPopUp& PairingSection(SceneObject& screen, const SceneValues& values)
{
    const float g = theme::grid;
    // Made directly rather than through SendPopUp, because the card is 480 high instead of 340 to
    // hold the code field and the problem line, and it needs its own message band.
    auto p = theme::MakePopUp(screen, "PopUpPair", "PAIR_TITLE", "");
    theme::Place(*p.card, theme::Pinned(theme::centre, { popUpWidth, 480 }));
    theme::Place(p.message->GetSceneObject(), theme::TopBand(11 * g, 10 * g, 3 * g));
    auto& message = p.message->GetSceneObject().AddComponent<ParameterTranslate>();
    message.SetLabel("PAIR_MESSAGE");
    auto& fieldObject = p.card->CreateChild("Code");
    theme::Place(fieldObject, theme::TopBand(64, 22 * g, 3 * g));
    auto& field = fieldObject.AddComponent<TextField>();
    field.SetFontSize(theme::bodySize);
    field.SetTextColor(theme::ink);
    field.SetBackgroundColor(theme::primarySoft);
    field.SetPlaceholderColor(theme::inkMuted);
    field.SetMaxLength(64);
    fieldObject.AddComponent<PlaceholderTranslate>().SetLabel("PAIR_CODE_HINT");
    auto& statusObject = p.card->CreateChild("Status");
    theme::Place(statusObject, theme::TopBand(8 * g, 31 * g, 3 * g));
    auto& statusLabel = theme::Text(statusObject, "", theme::captionSize, theme::danger);
    auto& status = statusObject.AddComponent<ParameterTranslate>();
    statusObject.SetActive(false);
    // Here the primary button is on the right and Cancel on the left, the reverse of the pop-ups
    // above that pair an action with Close.
    auto& cancel = PopUpButton(p, "Cancel", "SEND_CANCEL", theme::ButtonStyle::Secondary, -150, 280);
    auto& pair = PopUpButton(p, "Pair", "SEND_PAIR", theme::ButtonStyle::Primary, 150, 280);
    // The component lives on the screen, not on the pop-up's root, which is the object that gets
    // shown and hidden.
    auto& popUp = screen.AddComponent<PairingPopUp>();
    popUp.root = Ref<SceneObject>(p.root);
    popUp.code = Ref<TextField>(field);
    popUp.message = Ref<ParameterTranslate>(message);
    popUp.status = Ref<ParameterTranslate>(status);
    popUp.statusLabel = Ref<Label>(statusLabel);
    popUp.pairButton = Ref<Button>(pair);
    popUp.cancelButton = Ref<Button>(cancel);
    popUp.pairedFolder = values.pairedFolder;
    popUp.deviceName = values.deviceName;
    PairingPopUp* popUpPtr = &popUp;
    cancel.onClick.Add([popUpPtr] { popUpPtr->Close(); });
    pair.onClick.Add([popUpPtr] { popUpPtr->TryPair(); });
    // Typing clears the problem shown for the code entered before, so an old message does not
    // stand beside a new code.
    field.onValueChanged.Add([popUpPtr](const std::string&) { popUpPtr->ClearProblem(); });
    return popUp;
}

// Adds both SearchServer and StationRows to the screen but returns only the first; BuildSendScreen
// fetches the other with GetComponent, so this must run before it does.
SearchServer& SearchSection(SceneObject& screen, const Stations& stations, const SceneValues& values)
{
    auto& search = screen.AddComponent<SearchServer>();
    search.noResult = Ref<Label>(stations.noResult);
    search.dataBegin = values.dataBegin;
    search.dataSend = values.dataSend;
    search.objectList = Ref<SceneObject>(stations.list);
    search.itemServerTemplate = Ref<SceneObject>(stations.item);
    search.buttonActualize = Ref<SceneObject>(stations.refresh->GetSceneObject());
    search.discoveryAddress = values.discoveryAddress;
    // The setting is an int and has to lie within 0 to 65535. The cast keeps the low 16 bits:
    // 70000 would become 4464.
    search.discoveryPort = static_cast<std::uint16_t>(values.discoveryPort);
    search.searching = Ref<Label>(stations.searching);
    auto& rows = screen.AddComponent<StationRows>();
    rows.pairedFolder = values.pairedFolder;
    rows.requirePaired = values.requirePaired;
    StationRows* rowsPtr = &rows;
    // The two hooks keep pairing out of the search: SearchServer asks showStation whether a
    // station that answered is listed, and passes its row to onRow to be dressed.
    search.showStation = [rowsPtr](const Server& station) { return rowsPtr->Shows(station); };
    search.onRow = [rowsPtr](SceneObject& row, const Server& station) { rowsPtr->Decorate(row, station); };
    return search;
}

// The questions a press may ask before it sends.
struct Questions {
    SceneObject* resend { nullptr };
    SceneObject* incomplete { nullptr };
    SceneObject* unpaired { nullptr };
};

// Yes passes the kind of question back to SendDataServer::Answer, which carries on with the press
// that raised it. The sender must therefore exist before these pop-ups, and the presenter gets
// their roots later.
Questions QuestionPopUps(SceneObject& screen, SendDataServer& send)
{
    SendDataServer* sendPtr = &send;
    Questions q;
    q.resend = Question(screen, "PopUpResend", "SEND_RESEND_TITLE", "SEND_RESEND_YES",
        [sendPtr] { sendPtr->Answer(SendDataServer::Question::Resend); }).root;
    q.incomplete = Question(screen, "PopUpIncomplete", "SEND_INCOMPLETE_TITLE", "SEND_INCOMPLETE_YES",
        [sendPtr] { sendPtr->Answer(SendDataServer::Question::Incomplete); }).root;
    q.unpaired = Question(screen, "PopUpUnpaired", "SEND_UNPAIRED_TITLE", "SEND_UNPAIRED_YES",
        [sendPtr] { sendPtr->Answer(SendDataServer::Question::Unpaired); }).root;
    return q;
}

// Home says where the kept photos went, between the tiles and its bottom bar.
void HomeSentLine(SceneObject& home, const std::vector<Ref<ViewBehaviour>>& slots, SendDataServer& send)
{
    const float g = theme::grid;
    auto& markObject = home.CreateChild("SentMark");
    theme::Place(markObject,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::bottomRight, .pivot = theme::bottom,
            .position = { 0, 3 * g + theme::touch + 2 }, .size = { -6 * g, 28 } });
    theme::Text(markObject, "", theme::captionSize, theme::success, TextAlign::Center);
    // A second SendSummary, used for its mark alone. Count, rows and missing line stay unset, so
    // SendSummary has to cope with empty references for them.
    auto& homeMark = home.AddComponent<SendSummary>();
    homeMark.slots = slots;
    homeMark.sender = Ref<SendDataServer>(send);
    homeMark.anyMark = Ref<ParameterTranslate>(&markObject.AddComponent<ParameterTranslate>());
    markObject.SetActive(false);
}

// The texts the transfer puts on its pop-ups and its hint, with the values
// shortened and put in words as the message line needs them.
void SendTexts(SendPresenter& presenter, ParameterTranslate& hintText)
{
    presenter.showMessage = [](SceneObject& popUp, const std::string& label, const SendPresenter::Parameters& given) {
        // Found by name, so these strings must match the names theme::MakePopUp gives its objects.
        // If either is absent, the text is left as it was.
        auto* card = NamedChild(&popUp, "Card");
        auto* message = NamedChild(card, "Message");
        auto* shown = message ? message->GetComponent<ParameterTranslate>() : nullptr;
        if (!shown)
            return;
        // The language as it is now: the pop-up may not have been shown yet.
        shown->CheckLanguage();
        // A copy, because the raw values given are const and several are replaced by display text
        // below.
        auto values = given;
        // The name is first put in its display form and then cut to stationNameShown, so the limit
        // applies to what is read.
        if (auto it = values.find("station"); it != values.end())
            it->second = SendSummary::ShortName(SearchServer::DisplayName(it->second), stationNameShown);
        // The reason is turned into a sentence in the pop-up's language. The raw reason goes along
        // as a parameter, for wording that quotes it; it is read before the assignment replaces
        // it.
        if (auto it = values.find("reason"); it != values.end())
            it->second = Vardel::Lib::Model::LanguageManager::LanguageManager::STranslate(
                Vardel::Lib::Utils::ToString(shown->Lang()), SendDataServer::ReasonLabel(it->second), { { "reason", it->second } });
        for (const char* key : { "name", "new" })
            if (auto it = values.find(key); it != values.end())
                it->second = SendSummary::ShortName(it->second, stationNameShown);
        // More than one photo, counted or missing, takes the plural.
        bool plural = false;
        // The comma is looked for in the raw list, before KindWords puts words in its place. One
        // kind has no comma and stays singular; two, as in "a,b", make it plural.
        if (auto it = values.find("missing"); it != values.end()) {
            plural = it->second.find(',') != std::string::npos;
            it->second = SendSummary::KindWords(it->second, *shown);
        }
        // Comes last, so a count outweighs the missing kinds: "1" gives the singular even with two
        // missing, and "0" takes the plural like "2". With neither value the text is singular.
        if (auto count = values.find("count"); count != values.end())
            plural = count->second != "1";
        shown->Show(label, values, plural);
    };
    // Held as a Ref, not a bare pointer, so the hook can test for null before it uses the hint.
    Ref<ParameterTranslate> hintRef(&hintText);
    presenter.showHint = [hintRef](const std::string& label) {
        // A label already on show is left alone, so the presenter may call this as often as it
        // likes without the text being worded again.
        if (auto* h = hintRef.Get(); h && h->Label() != label)
            h->Show(label, {}, false);
    };
}

}

void BuildSendScreen(MainSceneRefs& refs)
{
    const float g = theme::grid;
    auto& screen = refs.canvas->CreateChild("Send");
    theme::Fill(screen);
    // Hidden while it is built; OpenSendScreen is what shows it.
    screen.SetActive(false);
    refs.send = &screen;

    auto& back = HeaderSection(screen);
    Columns columns = BodySection(screen);
    const float rowHeight = 9 * g, rowGap = g;
    // The slots whose photos go, as home holds them.
    std::vector<Ref<ViewBehaviour>> slots;
    // Read once, while building, so home must already have its controller and slots. Without a
    // home or controller the list stays empty. The same list goes to the photo rows, to home's
    // line and to the sender, so the three speak of the same photos.
    if (auto* homeController = refs.home ? refs.home->GetComponent<HomeController>() : nullptr)
        for (auto* slot : homeController->ViewsBehaviour())
            slots.emplace_back(slot);
    auto& summary = PhotosSection(*columns.left, slots, rowHeight, rowGap);
    // Starts three steps below the photo section. The row height and gap must be the ones given to
    // PhotosSection, or the name would overlap the rows or drift away from them; with three kinds
    // the start is 34 + 3 = 37 steps down.
    Patient patient = PatientSection(*columns.left, -(PhotosHeight(rowHeight, rowGap) + 3 * g));
    Stations stations = StationsSection(*columns.body);
    Uploading uploading = UploadingPopUp(screen);
    Outcomes outcomes = OutcomePopUps(screen);

    auto& search = SearchSection(screen, stations, refs.values);
    auto& pairing = PairingSection(screen, refs.values);
    auto* rows = screen.GetComponent<StationRows>();
    // The rows were made before the pairing pop-up, so the link is closed here. It runs both ways:
    // a row can open the pop-up, and a finished pairing refreshes the rows by the station's key.
    rows->pairing = Ref<PairingPopUp>(pairing);
    pairing.onPaired = [rows](const PairedStations::Station& paired) { rows->Refresh(paired.key); };
    auto& send = screen.AddComponent<SendDataServer>();
    // The same folder goes to StationRows, PairingPopUp and the sender. If they differed, a
    // station paired in one would be unknown to the others.
    send.pairedFolder = refs.values.pairedFolder;
    Questions questions = QuestionPopUps(screen, send);
    summary.sender = Ref<SendDataServer>(send);
    summary.anyMark = Ref<ParameterTranslate>(&patient.sentMark->AddComponent<ParameterTranslate>());
    if (refs.home)
        HomeSentLine(*refs.home, slots, send);
    send.inputName = Ref<TextField>(patient.name);
    send.buttonSend = Ref<Button>(patient.send);
    send.searchServer = Ref<SearchServer>(search);
    send.slots = slots;
    // Taken by reference, so what is set here reaches the presenter the sender uses; a copy would
    // leave the sender's own without pop-ups.
    auto& presenter = send.Presenter();
    presenter.sendHint = Ref<Label>(patient.hint);
    presenter.popUpFinish = Ref<SceneObject>(outcomes.finished);
    presenter.popUpUploading = Ref<SceneObject>(uploading.root);
    presenter.popUpError = Ref<SceneObject>(outcomes.error);
    presenter.popUpRefused = Ref<SceneObject>(outcomes.refused);
    presenter.popUpUnconfirmed = Ref<SceneObject>(outcomes.unconfirmed);
    presenter.popUpResend = Ref<SceneObject>(questions.resend);
    presenter.popUpIncomplete = Ref<SceneObject>(questions.incomplete);
    presenter.popUpUnpaired = Ref<SceneObject>(questions.unpaired);
    presenter.popUpIdentity = Ref<SceneObject>(outcomes.identity);
    presenter.progressFill = Ref<LayoutRect>(uploading.fill);
    presenter.progressPercent = Ref<Label>(uploading.percent);
    // Becomes a whole number with the fraction dropped, so 2.9 counts as 2. The confirm timeout
    // below keeps its fraction.
    send.sendTimeout = static_cast<std::int32_t>(refs.values.sendTimeout);
    send.confirmTimeout = refs.values.confirmTimeout;
    send.transferPort = refs.values.transferPort;
    send.deviceName = refs.values.deviceName;
    SendTexts(presenter, *patient.hintText);

    // A portrait screen puts the stations under the photos and the name.
    auto& sideBySide = columns.body->AddComponent<SideBySide>();
    sideBySide.first = Ref<LayoutRect>(columns.left->GetComponent<LayoutRect>());
    sideBySide.second = Ref<LayoutRect>(stations.column->GetComponent<LayoutRect>());
    sideBySide.gap = 3 * g;
    // The column normally takes its height from the body. Stacked, it needs one of its own: the
    // height PatientSection worked out from photos, name, button and mark.
    sideBySide.firstHeight = patient.height;

    SearchServer* searchPtr = &search;
    SendDataServer* sendPtr = &send;
    stations.refresh->onClick.Add([searchPtr] { searchPtr->StartSearchServer(); });
    patient.send->onClick.Add([sendPtr] { sendPtr->SendImg(); });
    uploading.cancel->onClick.Add([sendPtr] { sendPtr->Cancel(); });
    // Hidden before the new attempt starts. The other way round, it could close the same pop-up
    // just shown for a second unconfirmed result.
    outcomes.sendAgain->onClick.Add([sendPtr, root = outcomes.unconfirmed] {
        root->SetActive(false);
        sendPtr->SendAgain();
    });
    SceneObject* home = refs.home;
    SceneObject* sendScreen = &screen;
    // The handler changes only which screen is visible. It does not cancel a transfer or empty the
    // slots, unlike the one for the next patient.
    back.onClick.Add([home, sendScreen] {
        sendScreen->SetActive(false);
        if (home)
            home->SetActive(true);
    });
    // Next patient: the set is done; the slots are emptied (their bytes
    // wiped) and home is shown, with no further question.
    outcomes.nextPatient->onClick.Add([home, sendScreen, sendPtr, root = outcomes.finished] {
        // The pop-up is closed as well as the screen. Hiding the screen alone would leave it
        // active underneath, and it would be there again at the next opening.
        root->SetActive(false);
        sendPtr->NextPatient();
        if (auto* controller = home ? home->GetComponent<HomeController>() : nullptr)
            controller->ReInitialize();
        sendScreen->SetActive(false);
        if (home)
            home->SetActive(true);
    });
    // Needs both the button and home, as OpenSendScreen takes home by reference. Without either
    // the screen is still built and can be reached through refs.send.
    if (refs.transferButton && home)
        refs.transferButton->onClick.Add([home, sendScreen] { OpenSendScreen(*home, *sendScreen); });
}
