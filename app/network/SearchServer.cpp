#include "app/network/SearchServer.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/NetworkThreads.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

using namespace engine;

SearchServer::SearchServer()
    : gate_(Udp::Gate::Make(this))
{
}

SearchServer::~SearchServer()
{
    // A completion may be reading into this component right now: wait for it.
    gate_->Close();
}

void SearchServer::InitServer()
{
    if (udp)
        udp->StopSearch();
    udp = std::make_unique<Udp>(GetEngine().Network().Context());
    udp->SetIUDPHandler(gate_);
    udp->SetDestination(discoveryAddress, discoveryPort);
    ClearListServer();
    StartSearchServer();
}

void SearchServer::StartSearchServer()
{
    if (!udp)
        throw std::logic_error("SearchServer: InitServer has not run");
    // The earlier search's end would otherwise stop this one early.
    waiting_.Stop();
    if (auto* b = buttonActualize.Get())
        b->SetActive(false);
    udp->SendMessageAndWaitAnswer(dataSend);
    waiting_ = StartRoutine(Wait(searchSeconds));
}

Routine SearchServer::Wait(float second)
{
    co_await WaitSeconds { second };
    udp->StopSearch();
    if (auto* b = buttonActualize.Get())
        b->SetActive(true);
}

void SearchServer::ClearListServer()
{
    if (auto* list = objectList.Get())
        for (std::size_t i = 0; i < list->ChildCount(); ++i)
            GetEngine().Destroy(list->Child(i));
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
    std::string text = DecodeText(data);
    Log::Info("Data : " + std::to_string(data.size()) + " :" + text);
    auto name = ReadAnswer(text, dataBegin);
    if (!name)
        return;
    Server server(*name, remoteAddress);
    std::lock_guard lock(listMutex_);
    Log::Info("Add : " + *name + " " + remoteAddress + " current length : " + std::to_string(listServer.size()));
    listServer.push_back(std::move(server));
    Log::Info("New length is " + std::to_string(listServer.size()));
}

void SearchServer::OnUpdate()
{
    CreateListServer();
    if (auto* label = noResult.Get()) {
        std::lock_guard lock(listMutex_);
        label->GetSceneObject().SetActive(listServer.empty());
    }
}

void SearchServer::CreateListServer()
{
    auto* list = objectList.Get();
    if (!list)
        return;
    for (auto& server : ListServer()) {
        bool shown = false;
        for (auto& child : list->Children())
            if (!child->IsDestroyed() && child->Name() == server.Name())
                shown = true;
        if (!shown)
            InstantiateItemServer(server.Name());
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
        label->SetText(name);
    item.SetParent(list, KeepWorld::Yes);
    item.SetLocalScale({ 1, 1, 1 });
    // The template waits hidden in the scene; its items are shown.
    item.SetActive(true);
    if (auto* toggle = item.GetComponentInChildren<Toggle>(IncludeInactive::Yes))
        toggle->SetGroup(list->GetComponent<ToggleGroup>());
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
