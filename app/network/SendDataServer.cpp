#include "app/network/SendDataServer.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "app/slots/ViewBehaviour.h"
#include "app/network/SearchServer.h"
#include "app/network/Tcp.h"
#include "base/Sha256.h"
#include "base/Verdict.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Picture.h"
#include "engine/net/NetworkThreads.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextField.h"
#include "lib/utils/Utilities.h"

using namespace engine;
using Tamrix::Lib::Utils::Utilities;

namespace {

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string LocalTime()
{
    std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

}

SendDataServer::SendDataServer()
    : gate_(Gate::Make(this))
{
}

SendDataServer::~SendDataServer() { gate_->Close(); }

double SendDataServer::Now() const { return monotonic ? monotonic() : SteadySeconds(); }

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
    std::shared_ptr<TcpContext> context;
    {
        std::lock_guard lock(seenMutex_);
        context = seen_.context;
    }
    Tcp::Abort(context);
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
    Watch();
    ShowProgress();
    if (pending_ && waitSecondForPopupFinished)
        ShowOutcome();
    CheckActivateSend();
}

std::string SendDataServer::SendBlocker() const
{
    auto* search = searchServer.Get();
    if (!search || !search->GetServerActive())
        return "SEND_HINT_CHOOSE_STATION";
    auto* field = inputName.Get();
    if (!field || field->Text().empty() || field->Text() == defaultTextName)
        return "SEND_HINT_TYPE_NAME";
    if (NameEndsLikeAPhoto(field->Text()))
        return "SEND_HINT_NAME_ENDING";
    return {};
}

void SendDataServer::CheckActivateSend()
{
    std::string blocker = SendBlocker();
    if (auto* button = buttonSend.Get())
        button->SetInteractable(blocker.empty() && !IsSending());
    if (auto* hint = sendHint.Get()) {
        bool show = !blocker.empty();
        if (hint->GetSceneObject().ActiveSelf() != show)
            hint->GetSceneObject().SetActive(show);
        if (show && showHint)
            showHint(blocker);
    }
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

std::shared_ptr<const std::vector<std::uint8_t>> SendDataServer::WipedOnRelease(std::vector<std::uint8_t> bytes)
{
    // Zeroed when the last holder lets go, whether that is this cache, a
    // send under way or the screen going away, as a slot's own bytes are.
    return std::shared_ptr<const std::vector<std::uint8_t>>(new std::vector<std::uint8_t>(std::move(bytes)), [](const std::vector<std::uint8_t>* p) {
        View::Wipe(const_cast<std::vector<std::uint8_t>&>(*p));
        delete p;
    });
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
            cached = { KINDS[i], WipedOnRelease(EncodeJpeg(*texture, View::PHOTO_QUALITY)), texture };
        listView.push_back(cached);
    }
}

std::vector<std::string> SendDataServer::MissingKinds() const
{
    std::vector<std::string> missing;
    for (auto* kind : KINDS) {
        bool found = false;
        for (auto& p : listView)
            found = found || p.kind == kind;
        if (!found)
            missing.push_back(kind);
    }
    return missing;
}

std::optional<SendDataServer::SentMark> SendDataServer::MarkOf(const TexturePtr& texture) const
{
    if (!texture)
        return std::nullopt;
    for (auto& [sent, mark] : marks_)
        if (sent.lock() == texture)
            return mark;
    return std::nullopt;
}

void SendDataServer::Show(SceneObject* popUp, const std::string& label, const Parameters& parameters)
{
    if (!popUp)
        return;
    if (showMessage)
        showMessage(*popUp, label, parameters);
    popUp->SetActive(true);
}

void SendDataServer::SendImg()
{
    if (IsSending() || !SendBlocker().empty())
        return;
    Proceed(-1);
}

void SendDataServer::Answer(Question question) { Proceed(static_cast<int>(question)); }

void SendDataServer::Proceed(int answered)
{
    if (IsSending())
        return;
    for (auto* o : { popUpResend.Get(), popUpIncomplete.Get() })
        if (o)
            o->SetActive(false);
    InitServer();
    std::string name = inputName ? inputName->Text() : std::string();
    if (answered < static_cast<int>(Question::Resend)) {
        for (auto& p : listView) {
            auto mark = MarkOf(p.texture);
            if (mark && mark->name != name) {
                Show(popUpResend.Get(), "SEND_RESEND_QUESTION", { { "name", mark->name }, { "time", mark->time }, { "new", name } });
                return;
            }
        }
    }
    if (answered < static_cast<int>(Question::Incomplete) && listView.size() < KINDS.size()) {
        std::string missing;
        for (auto& kind : MissingKinds())
            missing += (missing.empty() ? "" : ",") + kind;
        Show(popUpIncomplete.Get(), "SEND_INCOMPLETE_QUESTION", { { "missing", missing } });
        return;
    }
    StartTransfer();
    CheckActivateSend();
}

void SendDataServer::StartTransfer()
{
    auto* search = searchServer.Get();
    auto chosen = search ? search->GetServerActive() : std::nullopt;
    if (!chosen || listView.empty())
        return;
    // A fresh gate for this press: the last press's stragglers stay out.
    gate_->Close();
    gate_ = Gate::Make(this);
    CurrentTcp()->SetITCPHandler(gate_);
    {
        std::lock_guard lock(photosMutex_);
        sending_ = std::make_shared<const std::vector<Photo>>(listView);
    }
    // The name as it stands at the press, typed in this very frame included.
    if (auto* field = inputName.Get()) {
        std::lock_guard lock(nameMutex_);
        nameCopy_ = field->Text();
        sentName_ = field->Text();
    }
    station_ = chosen->Name();
    {
        std::lock_guard lock(seenMutex_);
        seen_ = {};
        seen_.photos = listView.size();
    }
    accepted_ = 0;
    lastAccepted_ = 0;
    lastTaken_ = 0;
    delivered_ = 0;
    lastProgressAt_ = Now();
    waitingSince_.reset();
    waitingShown_ = false;
    pending_.reset();
    sendDataFinished = false;
    openPopUpFinish = false;
    waitSecondForPopupFinished = false;
    phase_ = Phase::Connecting;
    Show(popUpUploading.Get(), "SEND_UPLOADING_TO", { { "station", station_ } });
    StartRoutine(WaitFOrPopUp());
    try {
        auto context = CurrentTcp()->Connect(chosen->Address(), transferPort);
        std::lock_guard lock(seenMutex_);
        if (!seen_.context)
            seen_.context = context;
    } catch (const std::exception& e) {
        Log::Info(std::string("Connect: ") + e.what());
        Decide(SendOutcome::NotSent);
    }
}

void SendDataServer::Cancel()
{
    if (phase_ == Phase::Idle || pending_)
        return;
    // Once every byte went, the station may store the set all the same.
    Decide(phase_ == Phase::Waiting ? SendOutcome::Unconfirmed : SendOutcome::NotSent, "cancelled");
}

void SendDataServer::Watch()
{
    if (phase_ == Phase::Idle || pending_)
        return;
    double now = Now();
    Seen seen;
    {
        std::lock_guard lock(seenMutex_);
        seen = seen_;
    }
    // What the station has taken: the bytes written less those the kernel
    // still holds unacknowledged. Its movement is what keeps a press alive.
    std::size_t written = accepted_;
    std::size_t pending = Tcp::Unacknowledged(seen.context);
    // After the half-close the queue also counts the FIN.
    if (phase_ == Phase::Waiting && pending <= 1)
        pending = 0;
    std::size_t taken = written > pending ? written - pending : 0;
    bool moved = written != lastAccepted_ || taken != lastTaken_;
    lastAccepted_ = written;
    lastTaken_ = taken;
    delivered_ = taken;
    if (moved)
        lastProgressAt_ = now;
    if (seen.connectFailed) {
        Decide(SendOutcome::NotSent);
        return;
    }
    if (seen.answered) {
        std::optional<std::string> sha;
        if (seen.sha256) {
            std::lock_guard lock(seen.sha256->mutex);
            sha = seen.sha256->hex;
        }
        // A verdict before the hash is done waits a moment for it; with no
        // message written there is no hash to wait for.
        if (seen.sha256 && !sha)
            return;
        // No hash, no message: nothing can be confirmed ("-" matches no hash).
        auto verdict = SendVerdict::Read(seen.answer, seen.photos, sha.value_or("-"));
        if (verdict.outcome == SendOutcome::Unconfirmed && (seen.writeFailed || seen.cutShort))
            verdict.outcome = SendOutcome::NotSent;
        Decide(verdict.outcome, verdict.reason);
        return;
    }
    if (phase_ != Phase::Waiting) {
        if (!moved && now - lastProgressAt_ >= sendTimeout) {
            Log::Info("Send: no byte accepted for " + std::to_string(sendTimeout) + " s");
            Decide(SendOutcome::NotSent);
        }
        return;
    }
    // The wait for the verdict counts from the last byte the station took.
    if (!waitingSince_ || moved)
        waitingSince_ = now;
    else if (now - *waitingSince_ >= confirmTimeout) {
        Log::Info("Send: no verdict from the station in time");
        Decide(seen.writeFailed ? SendOutcome::NotSent : SendOutcome::Unconfirmed);
    }
}

void SendDataServer::Decide(SendOutcome outcome, std::string reason)
{
    if (pending_)
        return;
    pending_ = { outcome, std::move(reason) };
    // Nothing of this press may be reported after its outcome: its
    // completions find the gate closed and its connection is cut.
    gate_->Close();
    std::shared_ptr<TcpContext> context;
    {
        std::lock_guard lock(seenMutex_);
        context = seen_.context;
    }
    if (outcome != SendOutcome::Stored && outcome != SendOutcome::Refused)
        Tcp::Abort(context);
    Log::Info(std::string("Send outcome: ") + SendOutcomeName(outcome));
}

void SendDataServer::ShowOutcome()
{
    auto [outcome, reason] = *pending_;
    pending_.reset();
    phase_ = Phase::Idle;
    lastOutcome_ = outcome;
    lastReason_ = outcome == SendOutcome::Refused ? reason : std::string();
    if (auto* o = popUpUploading.Get())
        o->SetActive(false);
    Parameters station { { "station", station_ } };
    switch (outcome) {
    case SendOutcome::Stored: {
        std::string time = LocalTime();
        marks_.clear();
        auto photos = SendingPhotos();
        if (photos)
            for (auto& p : *photos)
                marks_.push_back({ p.texture, { station_, time, sentName_ } });
        std::size_t n = photos ? photos->size() : 0;
        Show(popUpFinish.Get(), "SEND_STORED_MESSAGE", { { "station", station_ }, { "count", std::to_string(n) } });
        openPopUpFinish = false;
        sendDataFinished = true;
        if (auto* field = inputName.Get())
            field->SetText(defaultTextName);
        break;
    }
    case SendOutcome::Refused:
        Show(popUpRefused.Get(), "SEND_REFUSED_MESSAGE", { { "station", station_ }, { "reason", reason } });
        break;
    case SendOutcome::NotSent:
        Show(popUpError.Get(), reason == "cancelled" ? "SEND_CANCELLED_MESSAGE" : "SEND_NOT_SENT_MESSAGE", station);
        // A fresh search: a station that went away leaves the list.
        if (auto* search = searchServer.Get(); search && search->GetUdp())
            search->StartSearchServer();
        break;
    case SendOutcome::Unconfirmed:
        Show(popUpUnconfirmed.Get(), "SEND_UNCONFIRMED_MESSAGE", station);
        break;
    }
    // The bytes of this press are not kept past it.
    {
        std::lock_guard lock(photosMutex_);
        sending_.reset();
    }
    CheckActivateSend();
}

void SendDataServer::ShowProgress()
{
    if (phase_ == Phase::Idle)
        return;
    double share = Progress();
    if (auto* fill = progressFill.Get()) {
        auto max = fill->AnchorMax();
        if (max.x != static_cast<float>(share))
            fill->SetAnchorMax({ static_cast<float>(share), max.y });
    }
    if (auto* label = progressPercent.Get()) {
        std::string text = std::to_string(static_cast<int>(share * 100)) + " %";
        if (label->Text() != text)
            label->SetText(text);
    }
    if (phase_ == Phase::Waiting && !waitingShown_ && popUpUploading) {
        waitingShown_ = true;
        if (showMessage)
            showMessage(*popUpUploading.Get(), "SEND_WAITING_FOR", { { "station", station_ } });
    }
}

double SendDataServer::Progress() const
{
    std::size_t total;
    {
        std::lock_guard lock(seenMutex_);
        total = seen_.total;
    }
    return total == 0 ? 0.0 : std::min(1.0, double(delivered_) / double(total));
}

void SendDataServer::NextPatient()
{
    marks_.clear();
    listView.clear();
    for (auto& cached : encoded_)
        cached = {};
    std::lock_guard lock(photosMutex_);
    sending_.reset();
}

Routine SendDataServer::WaitFOrPopUp()
{
    co_await WaitSeconds { static_cast<float>(minDelayPopUpUploading) };
    waitSecondForPopupFinished = true;
}

std::shared_ptr<const std::vector<SendDataServer::Photo>> SendDataServer::SendingPhotos()
{
    std::lock_guard lock(photosMutex_);
    return sending_;
}

void SendDataServer::ConnectCallback(std::shared_ptr<TcpContext> tcpContext)
{
    {
        std::lock_guard lock(seenMutex_);
        seen_.context = tcpContext;
        if (tcpContext->Error()) {
            Log::Info("Connect: " + tcpContext->Error().message());
            seen_.connectFailed = true;
            return;
        }
    }
    phase_ = Phase::Writing;
    SendImages(tcpContext);
}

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
    std::size_t total = header.size();
    for (auto& p : list) {
        parts.push_back(p.dataImage);
        total += p.dataImage ? p.dataImage->size() : 0;
    }
    // Hashed on another network thread while this one writes: the hash is
    // only needed once the verdict is in.
    auto digest = std::make_shared<Seen::Digest>();
    {
        std::lock_guard lock(seenMutex_);
        seen_.total = total;
        seen_.sha256 = digest;
    }
    auto current = CurrentTcp();
    current->Run([digest, parts] {
        auto hex = Sha256Hex(parts);
        std::lock_guard lock(digest->mutex);
        digest->hex = std::move(hex);
    });
    current->SendData(tcpContext, std::move(parts));
}

void SendDataServer::SendProgress(std::shared_ptr<TcpContext>, std::size_t bytesAccepted) { accepted_ = bytesAccepted; }

void SendDataServer::FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent)
{
    Log::Info("Sent " + std::to_string(bytesSent) + " bytes to server.");
    accepted_ = static_cast<std::size_t>(bytesSent);
    {
        std::lock_guard lock(seenMutex_);
        seen_.written = true;
    }
    phase_ = Phase::Waiting;
    Log::Info("FINISH");
    // The end of the message is the half-close; the verdict comes back on
    // the same connection.
    auto current = CurrentTcp();
    current->HalfClose(tcpContext);
    current->ReadAnswer(tcpContext);
}

void SendDataServer::SendFailed(std::shared_ptr<TcpContext> tcpContext, const std::string& why)
{
    Log::Info("Send failed: " + why);
    {
        std::lock_guard lock(seenMutex_);
        seen_.writeFailed = true;
    }
    phase_ = Phase::Waiting;
    // A station that refused early has written why before it closed.
    CurrentTcp()->ReadAnswer(tcpContext);
}

void SendDataServer::AnswerReceived(std::shared_ptr<TcpContext> tcpContext, const std::string& answer, bool closedByPeer)
{
    std::lock_guard lock(seenMutex_);
    seen_.answered = true;
    seen_.answer = answer;
    // A reset while the station still had bytes of ours to take: it cannot
    // have stored the set (the FIN counts as one byte).
    seen_.cutShort = !closedByPeer && answer.find('\n') == std::string::npos && tcpContext->UnacknowledgedAtEnd() > 1;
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

bool SendDataServer::NameEndsLikeAPhoto(std::string_view name) { return base::Wire::NameEndsLikeAPhoto(name); }

std::string SendDataServer::Sha256Hex(std::span<const std::shared_ptr<const std::vector<std::uint8_t>>> parts)
{
    base::Sha256 digest;
    for (auto& p : parts)
        if (p)
            digest.Update(*p);
    return digest.FinishHex();
}

std::string SendDataServer::ReasonLabel(std::string_view reason) { return std::string(base::ReasonLabel(reason)); }

namespace {

std::vector<base::Wire::PhotoGroup> Groups(std::span<const SendDataServer::Photo> photos)
{
    std::vector<base::Wire::PhotoGroup> out;
    for (auto& p : photos)
        out.push_back({ p.kind, p.dataImage ? p.dataImage->size() : 0 });
    return out;
}

}

std::string SendDataServer::MaskedHeader(std::string_view name, std::span<const Photo> photos)
{
    return base::Wire::MaskedHeader(name, Groups(photos));
}

std::string SendDataServer::Header(std::string_view name, std::span<const Photo> photos)
{
    return base::Wire::Header(name, Groups(photos));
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
