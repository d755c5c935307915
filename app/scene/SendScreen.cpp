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
#include "lib/ui/TextTranslate.h"

using namespace engine;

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
    theme::Place(o, anchorMin, anchorMax, { 0, 1 }, position, { 0, 32 });
    return theme::Text(o, key, theme::captionSize, theme::inkMuted);
}

// The kinds in sending order, each with the name its home slot shows.
constexpr const char* kindLabels[] { "HOME_SLOT_FACE", "HOME_SLOT_CLOSEUP", "HOME_SLOT_RETRACTOR_1",
    "HOME_SLOT_RETRACTOR_2" };
static_assert(std::size(kindLabels) == base::PHOTO_KINDS.size(), "a label for every kind");

constexpr float popUpWidth = 720;

// A station name longer than this is cut in the finished message.
constexpr std::size_t stationNameShown = 28;

// A pop-up with one button that closes it; its message has room for
// three lines.
theme::PopUp PopUpWithClose(SceneObject& screen, std::string name, const std::string& title, const std::string& message)
{
    auto p = theme::MakePopUp(screen, std::move(name), title, message);
    // Wider than the theme's card: a station's name shares the message line.
    theme::Place(*p.card, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0, 0 }, { popUpWidth, 280 });
    theme::Place(p.message->GetSceneObject(), { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, -10 * theme::grid },
        { -6 * theme::grid, 14 * theme::grid });
    auto& close = theme::MakeButton(*p.buttons, "Close", "SEND_CLOSE", theme::ButtonStyle::Primary);
    theme::Place(close.GetSceneObject(), { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0, 0 }, { 240, theme::touch });
    SceneObject* root = p.root;
    close.onClick.Add([root] { root->SetActive(false); });
    return p;
}

// What will be sent: the count, then one row per filled slot, a small
// preview beside its kind name.
SendSummary& PhotosSection(SceneObject& left, SceneObject* home, float rowHeight, float gap)
{
    const float g = theme::grid;
    auto& section = left.CreateChild("Photos");
    theme::Place(section, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, 0 }, { 0, 5 * g + 4 * rowHeight + 3 * gap });
    auto& summary = section.AddComponent<SendSummary>();
    summary.canvasHome = Ref<SceneObject>(home);
    summary.rowHeight = rowHeight;
    summary.gap = gap;

    auto& countObject = section.CreateChild("Count");
    theme::Place(countObject, { 0, 1 }, { 1, 1 }, { 0, 1 }, { 0, 0 }, { 0, 32 });
    theme::Text(countObject, "", theme::captionSize, theme::inkMuted);
    summary.count = Ref<ParameterTranslate>(&countObject.AddComponent<ParameterTranslate>());

    auto& list = section.CreateChild("Rows");
    theme::Place(list, { 0, 0 }, { 1, 1 }, { 0.5f, 1 }, { 0, -5 * g }, { 0, -5 * g });
    const float thumb = rowHeight * 4 / 3;
    for (std::size_t i = 0; i < SendDataServer::KINDS.size(); ++i) {
        auto& row = list.CreateChild(std::string("Preview") + SendDataServer::KINDS[i]);
        theme::Place(row, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, 0 }, { 0, rowHeight });
        row.AddComponent<ImageView>().SetTint(theme::surface);
        auto& frame = row.CreateChild("Frame");
        theme::Place(frame, { 0, 0 }, { 0, 1 }, { 0, 0.5f }, { 0, 0 }, { thumb, 0 });
        frame.AddComponent<ImageView>().SetTint(theme::primarySoft);
        auto& photo = frame.CreateChild("Photo");
        theme::Fill(photo, 2);
        auto& image = photo.AddComponent<ImageView>();
        image.SetPreserveAspect(true);
        auto& kind = row.CreateChild("Kind");
        theme::Place(kind, { 0, 0 }, { 1, 1 }, { 0, 0.5f }, { thumb + 2 * g, 0 }, { -thumb - 4 * g, 0 });
        theme::Text(kind, kindLabels[i], theme::bodySize, theme::ink);
        row.SetActive(false);
        summary.previews[i] = Ref<SceneObject>(row);
        summary.previewImages[i] = Ref<ImageView>(image);
    }
    return summary;
}

}

void BuildSendScreen(MainSceneRefs& refs)
{
    const float g = theme::grid;
    auto& screen = refs.canvas->CreateChild("Send");
    theme::Fill(screen);
    screen.SetActive(false);
    refs.send = &screen;

    auto& header = theme::Header(screen, "SEND_TITLE");
    auto& back = theme::MakeButton(header, "Back", "SEND_BACK", theme::ButtonStyle::Secondary);
    theme::Place(back.GetSceneObject(), { 1, 0.5f }, { 1, 0.5f }, { 1, 0.5f }, { -3 * g, 0 }, { 200, theme::touch });

    auto& body = screen.CreateChild("Body");
    theme::Place(body, { 0, 0 }, { 1, 1 }, { 0.5f, 0.5f }, { 0, -theme::headerHeight / 2 }, { -6 * g, -theme::headerHeight - 6 * g });

    // Left: what will be sent, who the photos are for, and the send control.
    auto& left = body.CreateChild("Patient");
    theme::Place(left, { 0, 0 }, { 0.5f, 1 }, { 0, 0.5f }, { 0, 0 }, { -3 * g, 0 });
    const float rowHeight = 9 * g, rowGap = g;
    PhotosSection(left, refs.home, rowHeight, rowGap);
    const float nameTop = -(5 * g + 4 * rowHeight + 3 * rowGap + 3 * g);
    Caption(left, "NameCaption", "SEND_PATIENT_NAME", { 0, 1 }, { 1, 1 }, { 0, nameTop });
    auto& nameObject = left.CreateChild("Name");
    theme::Place(nameObject, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, nameTop - 5 * g }, { 0, 64 });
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
    theme::Place(sendButton.GetSceneObject(), { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, nameTop - 15 * g }, { 0, 72 });
    sendButton.SetInteractable(false);

    // Right: the stations that answered.
    auto& right = body.CreateChild("Stations");
    theme::Place(right, { 0.5f, 0 }, { 1, 1 }, { 1, 0.5f }, { 0, 0 }, { -3 * g, 0 });
    Caption(right, "StationsCaption", "SEND_STATIONS", { 0, 1 }, { 1, 1 }, { 0, 0 });
    auto& panel = right.CreateChild("ListPanel");
    theme::Place(panel, { 0, 0 }, { 1, 1 }, { 0.5f, 0 }, { 0, theme::touch + 3 * g }, { 0, -5 * g - theme::touch - 3 * g });
    panel.AddComponent<ImageView>().SetTint(theme::surface);
    auto& list = panel.CreateChild("List");
    theme::Fill(list, 2 * g);
    list.AddComponent<ToggleGroup>();
    list.AddComponent<ListStack>();
    auto& noResultObject = panel.CreateChild("NoResult");
    theme::Fill(noResultObject, 3 * g);
    auto& noResult = theme::Text(noResultObject, "SEND_NO_STATION", theme::bodySize, theme::inkMuted, TextAlign::Center);

    // One row per station: the whole row is the toggle, its name beside the box.
    auto& item = panel.CreateChild("StationTemplate");
    theme::Place(item, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, 0 }, { 0, 64 });
    auto& toggle = item.AddComponent<Toggle>();
    toggle.SetBoxColor(theme::primarySoft);
    toggle.SetCheckColor(theme::primary);
    auto& itemLabel = item.CreateChild("Name");
    theme::Place(itemLabel, { 0, 0 }, { 1, 1 }, { 0.5f, 0.5f }, { 40, 0 }, { -80, 0 });
    theme::Text(itemLabel, "", theme::bodySize, theme::ink);
    item.SetActive(false);

    auto& refresh = theme::MakeButton(right, "Refresh", "SEND_REFRESH", theme::ButtonStyle::Secondary);
    theme::Place(refresh.GetSceneObject(), { 0, 0 }, { 1, 0 }, { 0.5f, 0 }, { 0, 0 }, { 0, theme::touch });

    auto& uploading = *PopUpWithClose(screen, "PopUpUploading", "SEND_UPLOADING", "SEND_UPLOADING_MESSAGE").root;
    // The finished message names the station and the count, filled in at
    // the press.
    auto finishedPopUp = PopUpWithClose(screen, "PopUpFinish", "SEND_SENT", "");
    auto& finished = *finishedPopUp.root;
    auto& finishedText = finishedPopUp.message->GetSceneObject().AddComponent<ParameterTranslate>();
    finishedText.SetLabel("SEND_SENT_MESSAGE");
    auto& error = *PopUpWithClose(screen, "PopUpError", "SEND_FAILED_TITLE", "SEND_FAILED").root;

    auto& search = screen.AddComponent<SearchServer>();
    search.noResult = Ref<Label>(noResult);
    search.dataBegin = refs.values.dataBegin;
    search.dataSend = refs.values.dataSend;
    search.objectList = Ref<SceneObject>(list);
    search.itemServerTemplate = Ref<SceneObject>(item);
    search.buttonActualize = Ref<SceneObject>(refresh.GetSceneObject());
    search.discoveryAddress = refs.values.discoveryAddress;
    search.discoveryPort = static_cast<std::uint16_t>(refs.values.discoveryPort);

    auto& send = screen.AddComponent<SendDataServer>();
    send.inputName = Ref<TextField>(name);
    send.buttonSend = Ref<Button>(sendButton);
    send.popUpFinish = Ref<SceneObject>(finished);
    send.popUpUploading = Ref<SceneObject>(uploading);
    send.popUpError = Ref<SceneObject>(error);
    send.searchServer = Ref<SearchServer>(search);
    send.canvasHome = Ref<SceneObject>(refs.home);
    send.sendTimeout = static_cast<std::int32_t>(refs.values.sendTimeout);
    send.transferPort = refs.values.transferPort;

    // A portrait screen puts the stations under the photos and the name.
    auto& columns = body.AddComponent<SideBySide>();
    columns.first = Ref<LayoutRect>(left.GetComponent<LayoutRect>());
    columns.second = Ref<LayoutRect>(right.GetComponent<LayoutRect>());
    columns.gap = 3 * g;
    columns.firstHeight = -(nameTop - 15 * g - 72);

    SearchServer* searchPtr = &search;
    SendDataServer* sendPtr = &send;
    refresh.onClick.Add([searchPtr] { searchPtr->StartSearchServer(); });
    sendButton.onClick.Add([sendPtr] { sendPtr->SendImg(); });
    // After the send has collected its photos, on this same press: the
    // station and the count are those of this send, whatever comes later.
    Ref<ParameterTranslate> finishedMessage(&finishedText);
    sendButton.onClick.Add([sendPtr, searchPtr, finishedMessage] {
        auto chosen = searchPtr->GetServerActive();
        auto* message = finishedMessage.Get();
        if (!chosen || !message)
            return;
        std::size_t n = sendPtr->ListView().size();
        message->Show("SEND_SENT_TO",
            { { "count", std::to_string(n) }, { "station", SendSummary::ShortName(chosen->Name(), stationNameShown) } },
            SendSummary::IsPlural(n));
    });
    SceneObject* home = refs.home;
    SceneObject* sendScreen = &screen;
    back.onClick.Add([home, sendScreen] {
        sendScreen->SetActive(false);
        if (home)
            home->SetActive(true);
    });
    if (refs.transferButton && home)
        refs.transferButton->onClick.Add([home, sendScreen] { OpenSendScreen(*home, *sendScreen); });
}
