#include "app/network/SearchServer.h"

#include <chrono>

#include "app/network/Udp.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/NetworkThreads.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

using namespace engine;

SearchServer::SearchServer()
    : gate_(HandlerGate<IUDPHandler>::Make(this))
{
}

SearchServer::~SearchServer()
{
    // A completion may be reading into this component right now: wait for it.
    gate_->Close();
}

double SearchServer::Now() const
{
    if (monotonic)
        return monotonic();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SearchServer::InitServer()
{
    if (udp)
        udp->StopSearch();
    udp = std::make_unique<Udp>(GetEngine().Network().Context());
    udp->SetIUDPHandler(gate_);
    udp->SetDestination(discoveryAddress, discoveryPort);
    StartSearchServer();
}

void SearchServer::StartSearchServer()
{
    if (!udp)
        throw std::logic_error("SearchServer: InitServer has not run");
    if (auto chosen = GetServerActive())
        chosenBefore_ = chosen->Name();
    // Only the stations that answer this search are shown.
    ClearListServer();
    if (auto* b = buttonActualize.Get())
        b->SetActive(false);
    searchRunning_ = true;
    chooseSingle_ = true;
    searchStartedAt_ = lastRequestAt_ = Now();
    try {
        udp->SendMessageAndWaitAnswer(dataSend);
    } catch (...) {
        EndSearch();
        throw;
    }
}

void SearchServer::EndSearch()
{
    searchRunning_ = false;
    if (udp)
        udp->StopSearch();
    if (auto* b = buttonActualize.Get())
        b->SetActive(true);
}

void SearchServer::ClearListServer()
{
    if (auto* list = objectList.Get())
        for (std::size_t i = 0; i < list->ChildCount(); ++i)
            GetEngine().Destroy(list->Child(i));
    mirrored_ = 0;
    shownNames_.clear();
    std::lock_guard lock(listMutex_);
    listServer.clear();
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
    std::lock_guard lock(listMutex_);
    return Server::SearchServerByName(listServer, on.front()->GetSceneObject().Name());
}

std::vector<Server> SearchServer::ListServer() const
{
    std::lock_guard lock(listMutex_);
    return listServer;
}

std::size_t SearchServer::Get0Index(std::span<const std::uint8_t> tab)
{
    for (std::size_t i = 0; i < tab.size(); ++i)
        if (tab[i] == 0)
            return i;
    return tab.size();
}

namespace {

// Length of the well-formed sequence at i, or (as a negative number) the
// length of the maximal ill-formed prefix to replace by one U+FFFD.
int Sequence(std::span<const std::uint8_t> s, std::size_t i)
{
    std::uint8_t b = s[i];
    if (b < 0x80)
        return 1;
    int need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        need = 1;
    else if (b == 0xE0)
        need = 2, lo = 0xA0;
    else if (b >= 0xE1 && b <= 0xEC)
        need = 2;
    else if (b == 0xED)
        need = 2, hi = 0x9F;
    else if (b >= 0xEE && b <= 0xEF)
        need = 2;
    else if (b == 0xF0)
        need = 3, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3)
        need = 3;
    else if (b == 0xF4)
        need = 3, hi = 0x8F;
    else
        return -1;
    for (int k = 1; k <= need; ++k) {
        if (i + k >= s.size())
            return -k;
        std::uint8_t c = s[i + k];
        if (c < lo || c > hi)
            return -k;
        lo = 0x80, hi = 0xBF;
    }
    return need + 1;
}

}

std::string SearchServer::DecodeText(std::span<const std::uint8_t> data)
{
    auto s = data.first(Get0Index(data));
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        int n = Sequence(s, i);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(s.data() + i), n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += -n;
        }
    }
    return out;
}

std::optional<std::string> SearchServer::ReadAnswer(std::string_view text, std::string_view dataBegin)
{
    if (!text.starts_with(dataBegin))
        return std::nullopt;
    auto first = text.find(';');
    if (first == std::string_view::npos)
        return std::nullopt;
    auto rest = text.substr(first + 1);
    return std::string(rest.substr(0, rest.find(';')));
}

void SearchServer::ReceiveData(std::vector<std::uint8_t> data, std::string remoteAddress)
{
    if (data.size() > MAX_ANSWER) {
        Log::Info("A discovery answer of " + std::to_string(data.size()) + " bytes from " + remoteAddress
            + " is longer than an answer can be: ignored");
        return;
    }
    std::string text = DecodeText(data);
    Log::Info("Discovery answer from " + remoteAddress + " (" + std::to_string(data.size()) + " bytes): " + text);
    auto name = ReadAnswer(text, dataBegin);
    if (!name)
        return;
    Server server(*name, remoteAddress);
    std::lock_guard lock(listMutex_);
    for (auto& known : listServer)
        if (known == server)
            return;
    if (listServer.size() >= MAX_STATIONS)
        return;
    listServer.push_back(std::move(server));
    Log::Info("Station \"" + *name + "\" at " + remoteAddress + " is listed; " + std::to_string(listServer.size())
        + (listServer.size() == 1 ? " station" : " stations") + " found");
}

void SearchServer::OnUpdate()
{
    if (searchRunning_) {
        double now = Now();
        if (now - searchStartedAt_ >= searchSeconds)
            EndSearch();
        else if (now - lastRequestAt_ >= repeatSeconds) {
            lastRequestAt_ = now;
            udp->Repeat(dataSend);
        }
    }
    CreateListServer();
    bool empty = shownNames_.empty();
    if (auto* label = noResult.Get(); label && label->GetSceneObject().ActiveSelf() != (empty && !searchRunning_))
        label->GetSceneObject().SetActive(empty && !searchRunning_);
    if (auto* label = searching.Get(); label && label->GetSceneObject().ActiveSelf() != (empty && searchRunning_))
        label->GetSceneObject().SetActive(empty && searchRunning_);
}

void SearchServer::CreateListServer()
{
    auto* list = objectList.Get();
    if (!list)
        return;
    // Only the answers that came since the last frame are looked at.
    std::vector<Server> fresh;
    {
        std::lock_guard lock(listMutex_);
        for (; mirrored_ < listServer.size(); ++mirrored_)
            fresh.push_back(listServer[mirrored_]);
    }
    for (auto& server : fresh)
        if (shownNames_.insert(server.Name()).second)
            InstantiateItemServer(server.Name());
    auto* group = list->GetComponent<ToggleGroup>();
    if (!group || !group->ActiveToggles().empty())
        return;
    // The station chosen before a refresh stays chosen when it answers it;
    // a single station is chosen once per search.
    for (std::size_t i = 0; i < list->ChildCount(); ++i) {
        auto& item = list->Child(i);
        if (item.IsDestroyed() || item.Name() != chosenBefore_ || chosenBefore_.empty())
            continue;
        if (auto* toggle = item.GetComponentInChildren<Toggle>(IncludeInactive::Yes))
            toggle->SetIsOn(true);
        chosenBefore_.clear();
        chooseSingle_ = false;
        return;
    }
    if (chooseSingle_ && !searchRunning_ && shownNames_.size() == 1) {
        chooseSingle_ = false;
        for (std::size_t i = 0; i < list->ChildCount(); ++i)
            if (!list->Child(i).IsDestroyed())
                if (auto* toggle = list->Child(i).GetComponentInChildren<Toggle>(IncludeInactive::Yes))
                    toggle->SetIsOn(true);
    }
}

void SearchServer::InstantiateItemServer(const std::string& name)
{
    auto* list = objectList.Get();
    auto* templ = itemServerTemplate.Get();
    if (!list || !templ)
        return;
    auto& item = GetEngine().Instantiate(*templ, templ->Parent());
    item.SetName(name);
    if (auto* label = item.GetComponentInChildren<Label>(IncludeInactive::Yes))
        label->SetText(DisplayName(name));
    item.SetParent(list, KeepWorld::Yes);
    item.SetLocalScale({ 1, 1, 1 });
    // The template waits hidden in the scene; its items are shown.
    item.SetActive(true);
    if (auto* toggle = item.GetComponentInChildren<Toggle>(IncludeInactive::Yes))
        toggle->SetGroup(list->GetComponent<ToggleGroup>());
}

namespace {

// The code point of the well-formed UTF-8 sequence at s[i..i+n).
char32_t CodePoint(std::string_view s, std::size_t i, int n)
{
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    switch (n) {
    case 1:
        return b(0);
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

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
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    for (std::size_t i = 0; i < name.size();) {
        int n = Sequence(bytes, i);
        if (n <= 0) {
            out += mark;
            i += static_cast<std::size_t>(-n);
            continue;
        }
        if (IsHidden(CodePoint(name, i, n)))
            out += mark;
        else
            out.append(name.substr(i, static_cast<std::size_t>(n)));
        i += static_cast<std::size_t>(n);
    }
    // Cut by code points, an ellipsis marking the cut.
    std::size_t characters = 0, keep = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if ((static_cast<unsigned char>(out[i]) & 0xC0) == 0x80)
            continue;
        if (characters + 1 == NAME_SHOWN)
            keep = i;
        if (++characters > NAME_SHOWN)
            return out.substr(0, keep) + "\u2026";
    }
    return out;
}

void SearchServer::OnQuit()
{
    if (udp)
        udp->Close();
}

void SearchServer::OnDestroy()
{
    gate_->Close();
    if (udp)
        udp->StopSearch();
}
