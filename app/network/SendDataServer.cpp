#include "app/network/SendDataServer.h"

#include <cstring>

#include "app/slots/ViewBehaviour.h"
#include "app/network/SearchServer.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Picture.h"
#include "engine/net/NetworkThreads.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextField.h"
#include "lib/utils/Utilities.h"

using namespace engine;
using Tamrix::Lib::Utils::Utilities;

SendDataServer::SendDataServer()
    : gate_(Tcp::Gate::Make(this))
{
}

SendDataServer::~SendDataServer() { gate_->Close(); }

void SendDataServer::OnStart()
{
    if (auto* field = inputName.Get())
        defaultTextName = field->Text();
    std::lock_guard lock(nameMutex_);
    nameCopy_ = defaultTextName;
}

void SendDataServer::OnDestroy()
{
    // Waits for a completion under way; later ones find the gate closed.
    gate_->Close();
}

std::shared_ptr<Tcp> SendDataServer::CurrentTcp()
{
    std::lock_guard lock(photosMutex_);
    return tcp;
}

std::string SendDataServer::NameCopy() const
{
    std::lock_guard lock(nameMutex_);
    return nameCopy_;
}

void SendDataServer::OnUpdate()
{
    if (auto* field = inputName.Get()) {
        std::lock_guard lock(nameMutex_);
        if (nameCopy_ != field->Text())
            nameCopy_ = field->Text();
    }
    CheckActivateSend();
    if (openPopUpFinish && waitSecondForPopupFinished) {
        if (auto* o = popUpUploading.Get())
            o->SetActive(false);
        if (auto* o = popUpFinish.Get())
            o->SetActive(true);
        openPopUpFinish = false;
        waitSecondForPopupFinished = false;
        if (auto* field = inputName.Get())
            field->SetText(defaultTextName);
    }
}

void SendDataServer::CheckActivateSend()
{
    auto* button = buttonSend.Get();
    if (!button)
        return;
    auto* field = inputName.Get();
    auto* search = searchServer.Get();
    bool chosen = search && search->GetServerActive().has_value();
    bool named = field && field->Text() != defaultTextName && !field->Text().empty();
    button->SetInteractable(chosen && named);
}

void SendDataServer::InitServer()
{
    auto fresh = std::make_shared<Tcp>(GetEngine().Network().Context());
    fresh->SetITCPHandler(gate_);
    {
        std::lock_guard lock(photosMutex_);
        tcp = std::move(fresh);
    }
    ResearchImages();
}

void SendDataServer::ResearchImages()
{
    listView.clear();
    auto* home = canvasHome.Get();
    if (!home)
        throw std::logic_error("SendDataServer: no home screen to collect the photos from");
    for (std::size_t i = 0; i < KINDS.size(); ++i) {
        auto found = Utilities::FindSceneObjectsByTagInChildren(*home, KINDS[i]);
        if (found.empty())
            throw std::logic_error(std::string("SendDataServer: no photo slot tagged ") + KINDS[i]);
        auto* image = found.front()->GetComponent<ImageView>();
        if (!image)
            throw std::logic_error(std::string("SendDataServer: the slot ") + KINDS[i] + " has no image");
        if (!image->HasPicture())
            continue;
        const TexturePtr& texture = image->GetPicture()->GetTexture();
        // The slot encoded its photo when it got it: the same texture means
        // the same bytes, so they are taken as they are.
        if (auto* slot = found.front()->GetComponent<ViewBehaviour>()) {
            const View& view = slot->View();
            if (view.Texture() == texture && view.DataImage()) {
                listView.push_back({ KINDS[i], view.DataImage(), texture });
                continue;
            }
        }
        Photo& cached = encoded_[i];
        if (!cached.dataImage || cached.texture != texture)
            cached = { KINDS[i], std::make_shared<const std::vector<std::uint8_t>>(EncodeJpeg(*texture, View::PHOTO_QUALITY)), texture };
        listView.push_back(cached);
    }
}

void SendDataServer::SendImg()
{
    if (auto* o = popUpUploading.Get())
        o->SetActive(true);
    StartRoutine(WaitFOrPopUp());
    InitServer();
    auto* search = searchServer.Get();
    auto chosen = search ? search->GetServerActive() : std::nullopt;
    if (!chosen)
        return;
    {
        std::lock_guard lock(photosMutex_);
        sending_ = std::make_shared<const std::vector<Photo>>(listView);
    }
    // The name as it stands at the press, typed in this very frame included.
    if (auto* field = inputName.Get()) {
        std::lock_guard lock(nameMutex_);
        nameCopy_ = field->Text();
    }
    sendDataFinished = false;
    CurrentTcp()->Connect(chosen->Address(), transferPort);
    StartRoutine(TimeoutRoutine());
}

Routine SendDataServer::WaitFOrPopUp()
{
    co_await WaitSeconds { static_cast<float>(minDelayPopUpUploading) };
    waitSecondForPopupFinished = true;
}

Routine SendDataServer::TimeoutRoutine()
{
    co_await WaitSeconds { static_cast<float>(sendTimeout) };
    if (sendDataFinished)
        co_return;
    if (auto* o = popUpUploading.Get())
        o->SetActive(false);
    if (auto* o = popUpError.Get())
        o->SetActive(true);
    if (auto* search = searchServer.Get()) {
        search->ClearListServer();
        search->StartSearchServer();
    }
}

std::shared_ptr<const std::vector<SendDataServer::Photo>> SendDataServer::SendingPhotos()
{
    std::lock_guard lock(photosMutex_);
    return sending_;
}

void SendDataServer::ConnectCallback(std::shared_ptr<TcpContext> tcpContext) { SendImages(tcpContext); }

void SendDataServer::SendImages(const std::shared_ptr<TcpContext>& tcpContext)
{
    // The header, then each slot's own bytes, gathered by the write: the
    // message PrepareData would build, without copying the photos again.
    auto photos = SendingPhotos();
    static const std::vector<Photo> none;
    const auto& list = photos ? *photos : none;
    std::string name = NameCopy();
    Log::Info(MaskedHeader(name, list));
    std::string header = Header(name, list);
    Tcp::Parts parts { std::make_shared<const std::vector<std::uint8_t>>(header.begin(), header.end()) };
    for (auto& p : list)
        parts.push_back(p.dataImage);
    CurrentTcp()->SendData(tcpContext, std::move(parts));
}

void SendDataServer::FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent)
{
    Log::Info("Sent " + std::to_string(bytesSent) + " bytes to server.");
    CurrentTcp()->Disconnect(tcpContext);
    Log::Info("FINISH");
    openPopUpFinish = true;
    sendDataFinished = true;
}

std::vector<std::uint8_t> SendDataServer::PrepareData()
{
    auto photos = SendingPhotos();
    static const std::vector<Photo> none;
    const auto& list = photos ? *photos : none;
    std::string name = NameCopy();
    Log::Info(MaskedHeader(name, list));
    return BuildMessage(name, list);
}

namespace {

std::string Groups(std::span<const SendDataServer::Photo> photos)
{
    std::string out;
    for (auto& p : photos)
        out += p.kind + ";" + std::to_string(p.dataImage ? p.dataImage->size() : 0) + ";";
    return out + ";;";
}

}

std::string SendDataServer::MaskedHeader(std::string_view name, std::span<const Photo> photos)
{
    return std::string(TAG) + ";<name: " + std::to_string(name.size()) + " bytes>;" + Groups(photos);
}

std::string SendDataServer::Header(std::string_view name, std::span<const Photo> photos)
{
    std::string header = std::string(TAG) + ";";
    header += name;
    header += ";";
    return header + Groups(photos);
}

std::vector<std::uint8_t> SendDataServer::BuildMessage(std::string_view name, std::span<const Photo> photos)
{
    std::string header = Header(name, photos);
    std::size_t total = header.size();
    for (auto& p : photos)
        total += p.dataImage ? p.dataImage->size() : 0;
    // Allocated once and never zero-filled: each byte is written once.
    std::vector<std::uint8_t> message;
    message.reserve(total);
    message.insert(message.end(), header.begin(), header.end());
    for (auto& p : photos)
        if (p.dataImage)
            message.insert(message.end(), p.dataImage->begin(), p.dataImage->end());
    return message;
}

std::vector<std::uint8_t> SendDataServer::Combine(std::span<const std::vector<std::uint8_t>> listBytes)
{
    std::size_t total = 0;
    for (auto& b : listBytes)
        total += b.size();
    std::vector<std::uint8_t> out;
    out.reserve(total);
    for (auto& b : listBytes)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::vector<std::uint8_t> SendDataServer::Combine(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second)
{
    std::vector<std::uint8_t> out;
    out.reserve(first.size() + second.size());
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}
