/*
 * Runs the station search behind a list of toggle rows and tells which station is chosen.
 * InitServer opens the discovery and must come before StartSearchServer; each frame then polls it,
 * turns new answers into rows and, while there are none, shows one of two labels. A row object's
 * name, its entry in shownNames_ and its key in rows_ are the same id, which is how an active
 * toggle leads back to its Server. ClearListServer empties the rows, both indexes and the
 * discovery together.
 */
#include "app/network/SearchServer.h"

#include "base/secure/Fingerprint.h"

#include <chrono>

#include "app/network/Udp.h"
#include "base/Utf8.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/net/NetworkThreads.h"
#include "engine/ui/Label.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

using namespace engine;

SearchServer::SearchServer()
    : discovery_([this] { return Now(); })
{
}

SearchServer::~SearchServer() = default;

double SearchServer::Now() const
{
    if (monotonic)
        return monotonic();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs again at each search start and each handed-in answer, so scene values changed after
// InitServer still take effect.
void SearchServer::Configure()
{
    discovery_.request = dataSend;
    discovery_.SetAnswerPrefix(dataBegin);
    discovery_.address = discoveryAddress;
    discovery_.port = discoveryPort;
    discovery_.searchSeconds = searchSeconds;
    discovery_.repeatSeconds = repeatSeconds;
}

void SearchServer::InitServer()
{
    Configure();
    discovery_.Open(GetEngine().Network().Context());
    StartSearchServer();
}

void SearchServer::StartSearchServer()
{
    if (!discovery_.IsOpen())
        throw std::logic_error("SearchServer: InitServer has not run");
    // Read before the list is cleared, because the choice exists only in the rows' toggles. With
    // nothing chosen now, a name remembered from an earlier search that has not answered yet is
    // kept.
    if (auto chosen = GetServerActive())
        chosenBefore_ = chosen->Name();
    // Only the stations that answer this search are shown.
    ClearListServer();
    if (auto* b = buttonActualize.Get())
        b->SetActive(false);
    chooseSingle_ = true;
    Configure();
    // A request that cannot be sent leaves the refresh control hidden: the
    // failure goes to the caller, and the next search start begins afresh.
    discovery_.Start();
}

void SearchServer::EndSearch()
{
    discovery_.Stop();
    if (auto* b = buttonActualize.Get())
        b->SetActive(true);
}

void SearchServer::ClearListServer()
{
    if (auto* list = objectList.Get())
        for (std::size_t i = 0; i < list->ChildCount(); ++i)
            GetEngine().Destroy(list->Child(i));
    shownNames_.clear();
    rows_.clear();
    discovery_.Clear();
}

std::optional<Server> SearchServer::GetServerActive() const
{
    auto* list = objectList.Get();
    auto* group = list ? list->GetComponent<ToggleGroup>() : nullptr;
    if (!group)
        return std::nullopt;
    auto on = group->ActiveToggles();
    if (on.empty())
        return std::nullopt;
    // The object's name is the row id, not the shortened label, so rows_ gives the exact station
    // even when two keys share a name. The discovery is asked only for an id that has no entry
    // there.
    auto& id = on.front()->GetSceneObject().Name();
    if (auto row = rows_.find(id); row != rows_.end())
        return row->second;
    return discovery_.Find(id);
}

void SearchServer::ReceiveData(std::vector<std::uint8_t> data, std::string remoteAddress)
{
    // Called on the frame loop (the socket's answers go to the discovery
    // itself), so the scene values can be taken over here.
    Configure();
    discovery_.ReceiveData(std::move(data), std::move(remoteAddress));
}

void SearchServer::OnUpdate()
{
    // Handled before running is read, so in the frame that ends the search the labels and the
    // automatic choice already see it as over.
    if (discovery_.Poll())
        EndSearch();
    bool running = discovery_.IsSearching();
    CreateListServer();
    bool empty = shownNames_.empty();
    // With no rows, exactly one of the two conditions holds: "searching" during a search, "no
    // result" after it. With a row, neither does. Comparing with ActiveSelf first avoids setting a
    // state that is already right.
    if (auto* label = noResult.Get(); label && label->GetSceneObject().ActiveSelf() != (empty && !running))
        label->GetSceneObject().SetActive(empty && !running);
    if (auto* label = searching.Get(); label && label->GetSceneObject().ActiveSelf() != (empty && running))
        label->GetSceneObject().SetActive(empty && running);
}

void SearchServer::CreateListServer()
{
    auto* list = objectList.Get();
    if (!list)
        return;
    // Only the answers that came since the last frame are looked at.
    for (auto& server : discovery_.TakeNew()) {
        if (showStation && !showStation(server))
            continue;
        std::string id = server.Name();
        // The first station called "Room" gets the id "Room". Another "Room" with a different key
        // gets "Room", a line break and its key in hex, or its address when it has no key. A
        // repeated answer yields an id already in shownNames_ and adds no row.
        auto same = rows_.find(id);
        if (same != rows_.end() && same->second.Key() != server.Key())
            id += "\n" + (server.Key() ? secure::Hex(*server.Key()) : server.Address());
        if (shownNames_.insert(id).second) {
            rows_.emplace(id, server);
            InstantiateItemServer(id, server);
        }
    }
    auto* group = list->GetComponent<ToggleGroup>();
    // A choice already made is left alone, whoever made it.
    if (!group || !group->ActiveToggles().empty())
        return;
    // The station chosen before a refresh stays chosen when it answers it;
    // a single station is chosen once per search.
    for (std::size_t i = 0; i < list->ChildCount(); ++i) {
        auto& item = list->Child(i);
        // Rows removed by ClearListServer may still be among the children, so destroyed ones are
        // passed over.
        if (item.IsDestroyed() || item.Name() != chosenBefore_ || chosenBefore_.empty())
            continue;
        if (auto* toggle = item.GetComponentInChildren<Toggle>(IncludeInactive::Yes))
            toggle->SetIsOn(true);
        chosenBefore_.clear();
        chooseSingle_ = false;
        return;
    }
    // Waits for the end of the search, since a second station could still answer; with two rows
    // nothing is chosen. The flag is cleared first, so a user who turns the toggle off is not
    // overruled in the next frame.
    if (chooseSingle_ && !discovery_.IsSearching() && shownNames_.size() == 1) {
        chooseSingle_ = false;
        for (std::size_t i = 0; i < list->ChildCount(); ++i)
            if (!list->Child(i).IsDestroyed())
                if (auto* toggle = list->Child(i).GetComponentInChildren<Toggle>(IncludeInactive::Yes))
                    toggle->SetIsOn(true);
    }
}

void SearchServer::InstantiateItemServer(const std::string& name) { InstantiateItemServer(name, Server(name, {})); }

void SearchServer::InstantiateItemServer(const std::string& rowId, const Server& server)
{
    auto* list = objectList.Get();
    auto* templ = itemServerTemplate.Get();
    if (!list || !templ)
        return;
    auto& item = GetEngine().Instantiate(*templ, templ->Parent());
    // The object carries the full id for lookup, while the label gets only the display form; marks
    // and cuts in the label do not affect which station is found.
    item.SetName(rowId);
    if (auto* label = item.GetComponentInChildren<Label>(IncludeInactive::Yes))
        label->SetText(DisplayName(server.Name()));
    item.SetParent(list, KeepWorld::Yes);
    // Moving the item while keeping its world transform can alter its local scale, so the scale is
    // set back to 1.
    item.SetLocalScale({ 1, 1, 1 });
    // The template waits hidden in the scene; its items are shown.
    item.SetActive(true);
    if (auto* toggle = item.GetComponentInChildren<Toggle>(IncludeInactive::Yes))
        toggle->SetGroup(list->GetComponent<ToggleGroup>());
    if (onRow)
        onRow(item, server);
}

namespace {

// Covers control characters, the soft hyphen, zero-width and direction marks, line and paragraph
// separators, bidirectional embeddings and isolates, and the byte order mark. Left as they are,
// they could make two different names look alike or reorder the text of a row.
bool IsHidden(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || c == 0x061C || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

}

std::string SearchServer::DisplayName(std::string_view name)
{
    static constexpr std::string_view mark = "\xEF\xBF\xBD"; // U+FFFD
    if (name.empty())
        return std::string(mark);
    std::string out;
    // Ill-formed parts become marks first, as in a datagram's text.
    std::string text = StationDiscovery::DecodeText(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = base::Utf8::SequenceLength(text, i);
        // A length of 0 would keep the loop in place forever, so it moves by at least one byte.
        if (n == 0)
            n = 1;
        if (IsHidden(base::Utf8::Decode(text, i, n)))
            out += mark;
        else
            out.append(text.substr(i, n));
        i += n;
    }
    // Cut by code points, an ellipsis marking the cut.
    std::size_t characters = 0, keep = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so an
        // accented letter of two bytes counts once and a cut cannot fall inside it.
        if ((static_cast<unsigned char>(out[i]) & 0xC0) == 0x80)
            continue;
        // With a limit of 30, keep is the start of the 30th character. A 31st triggers the cut,
        // giving 29 characters and the ellipsis, 30 in all; a name of exactly 30 is returned
        // whole.
        if (characters + 1 == NAME_SHOWN)
            keep = i;
        if (++characters > NAME_SHOWN)
            return out.substr(0, keep) + "\u2026";
    }
    return out;
}

void SearchServer::OnQuit() { discovery_.Close(); }

void SearchServer::OnDestroy() { discovery_.Stop(); }
