/*
 * Builds the screen for sending photos to a station and connects its controls to the components
 * that do the work. BuildSendScreen creates the visible objects first, then adds SearchServer and
 * SendDataServer and hands them references to what it made. Button clicks go to those two
 * components, and SendDataServer gets the showMessage and showHint callbacks to put text on the
 * screen. The questions and summaries need the sender, so they are completed only after it exists.
 */
#include "app/scene/SendScreen.h"

#include <iterator>

#include "app/network/SearchServer.h"
#include "app/network/SendDataServer.h"
#include "app/scene/ListStack.h"
#include "app/scene/MainSceneRefs.h"
#include "app/scene/Theme.h"
#include "base/PhotoKinds.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "app/scene/ParameterTranslate.h"
#include "app/scene/PlaceholderTranslate.h"
#include "app/scene/SendSummary.h"
#include "app/scene/SideBySide.h"
#include "app/flow/HomeController.h"
#include "engine/core/Engine.h"
#include "lib/model/language/LanguageManager.h"
#include "lib/ui/TextTranslate.h"

using namespace engine;

// InitServer comes last, once the screen that holds SearchServer has been activated. A screen
// without that component still opens.
void OpenSendScreen(SceneObject& home, SceneObject& send)
{
    home.SetActive(false);
    send.SetActive(true);
    if (auto* search = send.GetComponent<SearchServer>())
        search->InitServer();
}

namespace {

// A size of 0 across means the width comes from the anchors alone: both calls pass { 0, 1 } to {
// 1, 1 }, so the caption spans its parent.
Label& Caption(SceneObject& parent, std::string name, const std::string& key, Vec2 anchorMin, Vec2 anchorMax, Vec2 position)
{
    auto& o = parent.CreateChild(std::move(name));
    theme::Place(o,
        theme::Placement { .anchorMin = anchorMin, .anchorMax = anchorMax, .pivot = theme::topLeft,
            .position = position, .size = { 0, 32 } });
    return theme::Text(o, key, theme::captionSize, theme::inkMuted);
}

// The kinds in sending order, each with the name its home slot shows.
constexpr const char* kindLabels[] { "HOME_SLOT_FACE", "HOME_SLOT_CLOSEUP", "HOME_SLOT_RETRACTOR_1",
    "HOME_SLOT_RETRACTOR_2" };
// Only the number is checked here. PhotosSection gives label i to SendDataServer::KINDS[i], so a
// kind that moves in that array needs its label moved by hand.
static_assert(std::size(kindLabels) == base::PHOTO_KINDS.size(), "a label for every kind");

// Half of this is 360. The widest button pair sits at -150 and 150, each 280 wide, so it reaches
// 290 to either side and leaves 20 between the buttons.
constexpr float popUpWidth = 720;

// A station name longer than this is cut in the finished message.
constexpr std::size_t stationNameShown = 28;

// A pop-up card wide enough for a station's name on a message line, with
// room for four lines of message.
theme::PopUp SendPopUp(SceneObject& screen, std::string name, const std::string& title, const std::string& message)
{
    // The card and message are placed again below with this screen's own sizes. ParameterTranslate
    // must sit on the message object, since showMessage looks it up there; an empty message suits
    // a pop-up whose text arrives that way.
    auto p = theme::MakePopUp(screen, std::move(name), title, message);
    theme::Place(*p.card, theme::Pinned(theme::centre, { popUpWidth, 340 }));
    theme::Place(p.message->GetSceneObject(), theme::TopBand(18 * theme::grid, 10 * theme::grid, 3 * theme::grid));
    p.message->GetSceneObject().AddComponent<ParameterTranslate>().SetLabel(message);
    return p;
}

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
    // The handler copies this pointer because p is a local returned by value, and the handler
    // outlives it.
    SceneObject* root = p.root;
    close.onClick.Add([root] { root->SetActive(false); });
    return p;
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
    // The question is hidden before yes runs. The other way round, an answer that brings up the
    // same pop-up again would be hidden at once by its own click.
    go.onClick.Add([root, yes = std::move(yes)] {
        root->SetActive(false);
        yes();
    });
    return p;
}

// Looks at direct children only and returns the first match, or null. A null parent is accepted,
// so showMessage can chain two lookups and test just the last result.
SceneObject* NamedChild(SceneObject* parent, const std::string& name)
{
    if (parent)
        for (auto& child : parent->Children())
            if (child->Name() == name)
                return child.get();
    return nullptr;
}


// What will be sent: the count, then one row per filled slot, a small
// preview beside its kind name.
SendSummary& PhotosSection(SceneObject& left, SceneObject* home, float rowHeight, float gap)
{
    const float g = theme::grid;
    auto& section = left.CreateChild("Photos");
    // The height is a 5g band for the count plus four rows and three gaps. With rowHeight 9g and
    // gap g, as BuildSendScreen passes, that is 5g + 36g + 3g = 44g.
    theme::Place(section, theme::TopBand(5 * g + 4 * rowHeight + 3 * gap));
    // Returned to the caller half filled: sender and anyMark need objects that BuildSendScreen
    // creates later, and it sets them there.
    auto& summary = section.AddComponent<SendSummary>();
    summary.canvasHome = Ref<SceneObject>(home);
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
    // The anchors cover the whole section. The top edge is lowered by 5g and the height cut by the
    // same 5g, so the bottom edge stays put and the rows begin under the count.
    theme::Place(list,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, -5 * g }, .size = { 0, -5 * g } });
    // Gives the frame a 4:3 shape: a row of 9g has a frame 12g wide.
    const float thumb = rowHeight * 4 / 3;
    // One index ties together kind i, its label, row, image and mark. Each row gets the same top
    // band, with no offset for i; rowHeight and gap were given to the summary above.
    for (std::size_t i = 0; i < SendDataServer::KINDS.size(); ++i) {
        auto& row = list.CreateChild(std::string("Preview") + SendDataServer::KINDS[i]);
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
        image.SetPreserveAspect(true);
        auto& kind = row.CreateChild("Kind");
        // The name takes the upper 60% of the row and the mark the lower 40%. Both start 2g after
        // the frame and end 2g before the row's right edge: with a 12g frame they begin at 14g.
        theme::Place(kind,
            theme::Placement { .anchorMin = { 0, 0.4f }, .anchorMax = theme::topRight, .pivot = theme::left,
                .position = { thumb + 2 * g, 0 }, .size = { -thumb - 4 * g, 0 } });
        theme::Text(kind, kindLabels[i], theme::bodySize, theme::ink);
        auto& mark = row.CreateChild("Mark");
        theme::Place(mark,
            theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = { 1, 0.4f }, .pivot = theme::left,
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

}

// Runs after BuildHomeScreen, since refs.home and refs.transferButton are read here and not looked
// up again. Without a home the screen is still built, but the home mark and the handler that opens
// this screen are left out.
void BuildSendScreen(MainSceneRefs& refs)
{
    const float g = theme::grid;
    auto& screen = refs.canvas->CreateChild("Send");
    theme::Fill(screen);
    screen.SetActive(false);
    refs.send = &screen;

    auto& header = theme::Header(screen, "SEND_TITLE");
    auto& back = theme::MakeButton(header, "Back", "SEND_BACK", theme::ButtonStyle::Secondary);
    theme::Place(back.GetSceneObject(), theme::Pinned(theme::right, { 200, theme::touch }, { -3 * g, 0 }));

    auto& body = screen.CreateChild("Body");
    theme::Place(body,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight,
            .position = { 0, -theme::headerHeight / 2 }, .size = { -6 * g, -theme::headerHeight - 6 * g } });

    // Left: what will be sent, who the photos are for, and the send control.
    auto& left = body.CreateChild("Patient");
    // Left half of the body, held at its left edge and 3g narrower than the half. The right column
    // mirrors this, which leaves 6g between them.
    theme::Place(left,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::top, .pivot = theme::left,
            .size = { -3 * g, 0 } });
    const float rowHeight = 9 * g, rowGap = g;
    auto& summary = PhotosSection(left, refs.home, rowHeight, rowGap);
    // Negative because it is measured down from the column's top: 44g of photos plus a 3g space
    // gives -47g. The first three terms repeat the height set in PhotosSection and must change
    // with it; the field, button, hint and mark below all hang from this value.
    const float nameTop = -(5 * g + 4 * rowHeight + 3 * rowGap + 3 * g);
    Caption(left, "NameCaption", "SEND_PATIENT_NAME", { 0, 1 }, { 1, 1 }, { 0, nameTop });
    auto& nameObject = left.CreateChild("Name");
    theme::Place(nameObject,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, nameTop - 5 * g }, .size = { 0, 64 } });
    auto& name = nameObject.AddComponent<TextField>();
    name.SetFontSize(theme::bodySize);
    name.SetTextColor(theme::ink);
    name.SetBackgroundColor(theme::surface);
    name.SetMaxLength(120);
    name.SetPlaceholderColor(theme::inkMuted);
    // The default text is empty: a hint shows instead, so what the nurse
    // types is the name alone.
    nameObject.AddComponent<PlaceholderTranslate>().SetLabel("SEND_PATIENT_NAME_DEFAULT");
    auto& sendButton = theme::MakeButton(left, "SendButton", "SEND_SEND", theme::ButtonStyle::Primary);
    theme::Place(sendButton.GetSceneObject(),
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, nameTop - 15 * g }, .size = { 0, 72 } });
    sendButton.SetInteractable(false);
    // Why Send cannot be used yet, under it.
    auto& hintObject = left.CreateChild("SendHint");
    theme::Place(hintObject,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, nameTop - 15 * g - 72 - g }, .size = { 0, 32 } });
    auto& hint = theme::Text(hintObject, "", theme::captionSize, theme::inkMuted, TextAlign::Center);
    auto& hintText = hintObject.AddComponent<ParameterTranslate>();
    // Where the kept photos went, below.
    auto& setMarkObject = left.CreateChild("SentMark");
    theme::Place(setMarkObject,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, nameTop - 15 * g - 72 - 5 * g }, .size = { 0, 32 } });
    theme::Text(setMarkObject, "", theme::captionSize, theme::success, TextAlign::Center);
    setMarkObject.SetActive(false);

    // Right: the stations that answered.
    auto& right = body.CreateChild("Stations");
    theme::Place(right,
        theme::Placement { .anchorMin = theme::bottom, .anchorMax = theme::topRight, .pivot = theme::right,
            .size = { -3 * g, 0 } });
    Caption(right, "StationsCaption", "SEND_STATIONS", { 0, 1 }, { 1, 1 }, { 0, 0 });
    auto& panel = right.CreateChild("ListPanel");
    // Lifting the bottom edge by touch + 3g leaves room for the refresh button. The height is cut
    // by that and 5g more, which is the strip for the caption above.
    theme::Place(panel,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::bottom,
            .position = { 0, theme::touch + 3 * g }, .size = { 0, -5 * g - theme::touch - 3 * g } });
    panel.AddComponent<ImageView>().SetTint(theme::surface);
    // Only station rows belong under List. ListStack gives each active child with a LayoutRect a
    // row, so the notices and the template are children of the panel instead.
    auto& list = panel.CreateChild("List");
    theme::Fill(list, 2 * g);
    list.AddComponent<ToggleGroup>();
    list.AddComponent<ListStack>();
    auto& noResultObject = panel.CreateChild("NoResult");
    theme::Fill(noResultObject, 3 * g);
    auto& noResult = theme::Text(noResultObject, "SEND_NO_STATION", theme::bodySize, theme::inkMuted, TextAlign::Center);
    auto& searchingObject = panel.CreateChild("Searching");
    theme::Fill(searchingObject, 3 * g);
    auto& searchingText = theme::Text(searchingObject, "SEND_SEARCHING", theme::bodySize, theme::inkMuted, TextAlign::Center);
    searchingObject.SetActive(false);

    // One row per station: the whole row is the toggle, its name beside the box.
    auto& item = panel.CreateChild("StationTemplate");
    // The same 64 as the default ListStack::rowHeight, which is applied again to active rows at
    // each update; a new height has to be set in both places.
    theme::Place(item, theme::TopBand(64));
    auto& toggle = item.AddComponent<Toggle>();
    toggle.SetBoxColor(theme::primarySoft);
    toggle.SetCheckColor(theme::primary);
    auto& itemLabel = item.CreateChild("Name");
    theme::Place(itemLabel,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .position = { 40, 0 },
            .size = { -80, 0 } });
    theme::Text(itemLabel, "", theme::bodySize, theme::ink);
    item.SetActive(false);

    auto& refresh = theme::MakeButton(right, "Refresh", "SEND_REFRESH", theme::ButtonStyle::Secondary);
    theme::Place(refresh.GetSceneObject(), theme::BottomBand(theme::touch));

    // The transfer under way: it cannot be closed, only cancelled.
    auto uploadingPopUp = SendPopUp(screen, "PopUpUploading", "SEND_UPLOADING", "SEND_UPLOADING_MESSAGE");
    auto& uploading = *uploadingPopUp.root;
    auto& track = uploadingPopUp.card->CreateChild("Progress");
    // The track is 18g narrower than the card and its centre is moved 6g left, so 3g stays free on
    // the left and 15g on the right. The percentage, 10g wide and 3g from the edge, fits there
    // with 2g to spare.
    theme::Place(track,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::bottomRight, .pivot = theme::bottom,
            .position = { -6 * g, 3 * g + theme::touch + 5 * g }, .size = { -18 * g, 3 * g } });
    track.AddComponent<ImageView>().SetTint(theme::primarySoft);
    auto& fill = track.CreateChild("Fill");
    auto& fillRect = theme::Place(fill,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topLeft, .pivot = theme::left });
    fill.AddComponent<ImageView>().SetTint(theme::primary);
    auto& percentObject = uploadingPopUp.card->CreateChild("Percent");
    theme::Place(percentObject,
        theme::Pinned(theme::bottomRight, { 10 * g, 40 }, { -3 * g, 3 * g + theme::touch + 4 * g }));
    auto& percent = theme::Text(percentObject, "", theme::bodySize, theme::ink, TextAlign::Right);
    auto& cancel = PopUpButton(uploadingPopUp, "Cancel", "SEND_CANCEL", theme::ButtonStyle::Secondary, 0, 240);

    // One pop-up per outcome, each naming the station.
    auto finishedPopUp = SendPopUp(screen, "PopUpFinish", "SEND_STORED_TITLE", "");
    auto& finished = *finishedPopUp.root;
    auto& nextPatient = PopUpButton(finishedPopUp, "NextPatient", "SEND_NEXT_PATIENT", theme::ButtonStyle::Primary, -140, 260);
    auto& keep = PopUpButton(finishedPopUp, "Close", "SEND_CLOSE", theme::ButtonStyle::Secondary, 140, 260);
    keep.onClick.Add([root = &finished] { root->SetActive(false); });
    // The returned PopUp is a temporary, but root points to an object that is part of the screen,
    // so the reference stays usable after the statement.
    auto& refused = *PopUpWithClose(screen, "PopUpRefused", "SEND_REFUSED_TITLE", "").root;
    auto& error = *PopUpWithClose(screen, "PopUpError", "SEND_FAILED_TITLE", "").root;
    auto& unconfirmed = *PopUpWithClose(screen, "PopUpUnconfirmed", "SEND_UNCONFIRMED_TITLE", "").root;

    auto& search = screen.AddComponent<SearchServer>();
    search.noResult = Ref<Label>(noResult);
    search.dataBegin = refs.values.dataBegin;
    search.dataSend = refs.values.dataSend;
    search.objectList = Ref<SceneObject>(list);
    search.itemServerTemplate = Ref<SceneObject>(item);
    search.buttonActualize = Ref<SceneObject>(refresh.GetSceneObject());
    search.discoveryAddress = refs.values.discoveryAddress;
    // The value has to lie between 0 and 65535, since the cast keeps 16 bits.
    search.discoveryPort = static_cast<std::uint16_t>(refs.values.discoveryPort);

    search.searching = Ref<Label>(searchingText);

    // Added before the two questions, because their Yes handlers capture a pointer to it to pass
    // on the answer.
    auto& send = screen.AddComponent<SendDataServer>();
    SendDataServer* sendPtr = &send;
    auto& resend = *Question(screen, "PopUpResend", "SEND_RESEND_TITLE", "SEND_RESEND_YES",
        [sendPtr] { sendPtr->Answer(SendDataServer::Question::Resend); }).root;
    auto& incomplete = *Question(screen, "PopUpIncomplete", "SEND_INCOMPLETE_TITLE", "SEND_INCOMPLETE_YES",
        [sendPtr] { sendPtr->Answer(SendDataServer::Question::Incomplete); }).root;
    summary.sender = Ref<SendDataServer>(send);
    summary.anyMark = Ref<ParameterTranslate>(&setMarkObject.AddComponent<ParameterTranslate>());
    if (refs.home) {
        // Home says where the kept photos went, between the tiles and its
        // bottom bar.
        auto& markObject = refs.home->CreateChild("SentMark");
        theme::Place(markObject,
            theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::bottomRight, .pivot = theme::bottom,
                .position = { 0, 3 * g + theme::touch + 2 }, .size = { -6 * g, 28 } });
        theme::Text(markObject, "", theme::captionSize, theme::success, TextAlign::Center);
        auto& homeMark = refs.home->AddComponent<SendSummary>();
        homeMark.canvasHome = Ref<SceneObject>(refs.home);
        homeMark.sender = Ref<SendDataServer>(send);
        homeMark.anyMark = Ref<ParameterTranslate>(&markObject.AddComponent<ParameterTranslate>());
        markObject.SetActive(false);
    }
    send.inputName = Ref<TextField>(name);
    send.buttonSend = Ref<Button>(sendButton);
    send.sendHint = Ref<Label>(hint);
    send.popUpFinish = Ref<SceneObject>(finished);
    send.popUpUploading = Ref<SceneObject>(uploading);
    send.popUpError = Ref<SceneObject>(error);
    send.popUpRefused = Ref<SceneObject>(refused);
    send.popUpUnconfirmed = Ref<SceneObject>(unconfirmed);
    send.popUpResend = Ref<SceneObject>(resend);
    send.popUpIncomplete = Ref<SceneObject>(incomplete);
    send.progressFill = Ref<LayoutRect>(fillRect);
    send.progressPercent = Ref<Label>(percent);
    send.searchServer = Ref<SearchServer>(search);
    send.canvasHome = Ref<SceneObject>(refs.home);
    // The fraction is dropped here: 2.5 becomes 2.
    send.sendTimeout = static_cast<std::int32_t>(refs.values.sendTimeout);
    send.confirmTimeout = refs.values.confirmTimeout;
    send.transferPort = refs.values.transferPort;
    // Finds the message's ParameterTranslate, turns the raw values into readable ones, then shows
    // the label with them. The lookup goes by the object names, so renaming "Card" or "Message"
    // makes this return without showing anything.
    send.showMessage = [](SceneObject& popUp, const std::string& label, const SendDataServer::Parameters& given) {
        auto* card = NamedChild(&popUp, "Card");
        auto* message = NamedChild(card, "Message");
        auto* shown = message ? message->GetComponent<ParameterTranslate>() : nullptr;
        if (!shown)
            return;
        // The language as it is now: the pop-up may not have been shown yet.
        shown->CheckLanguage();
        // A copy, since given is const and values are rewritten below. CheckLanguage had to come
        // first: the reason and the missing kinds are worded through shown, whereas Show refreshes
        // its language only at the end.
        auto values = given;
        if (auto it = values.find("station"); it != values.end())
            it->second = SendSummary::ShortName(SearchServer::DisplayName(it->second), stationNameShown);
        // ReasonLabel picks the text for the reason, and the raw reason goes in as a value, so a
        // text may quote it.
        if (auto it = values.find("reason"); it != values.end())
            it->second = Vardel::Lib::Model::LanguageManager::LanguageManager::STranslate(
                Vardel::Lib::Utils::ToString(shown->Lang()), SendDataServer::ReasonLabel(it->second), { { "reason", it->second } });
        for (const char* key : { "name", "new" })
            if (auto it = values.find(key); it != values.end())
                it->second = SendSummary::ShortName(it->second, stationNameShown);
        if (auto it = values.find("missing"); it != values.end())
            it->second = SendSummary::KindWords(it->second, *shown);
        auto count = values.find("count");
        // Plural unless the count is exactly "1": "3" and "0" both give plural, and a message
        // without a count is singular.
        shown->Show(label, values, count != values.end() && count->second != "1");
    };
    Ref<ParameterTranslate> hintRef(&hintText);
    // Calling this again with the label already held does nothing, so the text is not translated
    // and set anew.
    send.showHint = [hintRef](const std::string& label) {
        if (auto* h = hintRef.Get(); h && h->Label() != label)
            h->Show(label, {}, false);
    };

    // A portrait screen puts the stations under the photos and the name.
    auto& columns = body.AddComponent<SideBySide>();
    columns.first = Ref<LayoutRect>(left.GetComponent<LayoutRect>());
    columns.second = Ref<LayoutRect>(right.GetComponent<LayoutRect>());
    columns.gap = 3 * g;
    // nameTop is negative, so the outer minus yields a height: 47g + 15g + 72 + 9g = 71g + 72. The
    // lowest item, SentMark, has its top at 67g + 72, which leaves 4g for it.
    columns.firstHeight = -(nameTop - 15 * g - 72 - 9 * g);

    SearchServer* searchPtr = &search;
    refresh.onClick.Add([searchPtr] { searchPtr->StartSearchServer(); });
    sendButton.onClick.Add([sendPtr] { sendPtr->SendImg(); });
    cancel.onClick.Add([sendPtr] { sendPtr->Cancel(); });
    // The handlers copy plain pointers because refs is a local of the scene's Build function and
    // is gone by the time a button is clicked.
    SceneObject* home = refs.home;
    SceneObject* sendScreen = &screen;
    back.onClick.Add([home, sendScreen] {
        sendScreen->SetActive(false);
        if (home)
            home->SetActive(true);
    });
    // Next patient: the set is done; the slots are emptied (their bytes
    // wiped) and home is shown, with no further question.
    nextPatient.onClick.Add([home, sendScreen, sendPtr, root = &finished] {
        // With no home, the pop-up still closes, NextPatient still runs and the send screen still
        // hides; only the reset and the return to home are skipped.
        root->SetActive(false);
        sendPtr->NextPatient();
        if (auto* controller = home ? home->GetComponent<HomeController>() : nullptr)
            controller->ReInitialize();
        sendScreen->SetActive(false);
        if (home)
            home->SetActive(true);
    });
    // OpenSendScreen takes references, so home is tested before the handler that dereferences it
    // is added.
    if (refs.transferButton && home)
        refs.transferButton->onClick.Add([home, sendScreen] { OpenSendScreen(*home, *sendScreen); });
}
