/*
 * Carries the slots' photos to the chosen station, from the press of the button to the outcome on
 * screen. Proceed puts the questions one at a time and, when none is left, StartTransfer picks the
 * transport and starts session_. Socket callbacks go straight to the session; OnUpdate polls it on
 * the frame loop and shows progress and result. InitServer renews tcp and listView at each pass
 * through Proceed, so a transfer uses the photos as they are at the last answer.
 */
#include "app/network/SendDataServer.h"

#include "app/network/PairedStations.h"
#include "app/network/StationRoute.h"
#include "app/network/TlsTransport.h"

#include <chrono>

#include "app/network/SearchServer.h"
#include "app/network/Tcp.h"
#include "app/slots/ViewBehaviour.h"
#include "base/Verdict.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/net/NetworkThreads.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextField.h"

using namespace engine;

SendDataServer::SendDataServer()
    : session_([this] { return Now(); })
{
}

// The session is closed before the members go, since network callbacks are passed on to it.
SendDataServer::~SendDataServer() { session_.Close(); }

double SendDataServer::Now() const
{
    if (monotonic)
        return monotonic();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SendDataServer::OnStart()
{
    // The field's first text counts as "nothing typed": SendBlocker refuses it, and ShowOutcome
    // puts it back after a stored transfer.
    if (auto* field = inputName.Get())
        defaultTextName = field->Text();
}

void SendDataServer::OnDestroy() { session_.Close(); }

void SendDataServer::OnUpdate()
{
    session_.Poll();
    presenter_.ShowProgress(session_);
    // The outcome waits for both the decision and the minimum display time. With a delay of 2
    // seconds, a transfer decided after 0.3 is shown at about 2, and one decided after 5 is shown
    // at once.
    if (session_.Decided() && waitSecondForPopupFinished)
        ShowOutcome();
    CheckActivateSend();
}

// Returns the label of the first obstacle, in the order station, name, name ending, or an empty
// string when nothing blocks. The button, the hint and the send commands share this answer.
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
    presenter_.ShowHint(blocker);
}

PhotoSet SendDataServer::CollectPhotos() const
{
    std::vector<ViewBehaviour*> held;
    // An unset slot is passed on as null, so positions in the list still match the slots.
    for (auto& slot : slots)
        held.push_back(slot.Get());
    return PhotoSet::OfSlots(held);
}

void SendDataServer::InitServer()
{
    tcp = makeTransport ? makeTransport() : std::make_shared<Tcp>(GetEngine().Network().Context());
    listView = CollectPhotos();
}

void SendDataServer::SendImg()
{
    // Checked again here because the button's state dates from the last CheckActivateSend, and the
    // name or station may have changed since.
    if (IsSending() || !SendBlocker().empty())
        return;
    // -1 is meant to lie below every Question value: nothing has been answered yet.
    Proceed(-1);
}

void SendDataServer::SendAgain()
{
    if (IsSending() || !SendBlocker().empty())
        return;
    // Begins as if the incomplete question had been answered, so the resend and incomplete
    // questions are not put again; the one about an unpaired station still can be.
    Proceed(static_cast<int>(Question::Incomplete));
}

void SendDataServer::Answer(Question question) { Proceed(static_cast<int>(question)); }

// Each question that opens ends the pass, and Answer comes back in with its value. The comparisons
// need the Question values to rise in the order asked: Resend, Incomplete, Unpaired. Answering
// Incomplete thus skips the first two and goes on to the third.
void SendDataServer::Proceed(int answered)
{
    if (IsSending())
        return;
    presenter_.CloseQuestions();
    InitServer();
    std::string name = inputName ? inputName->Text() : std::string();
    if (answered < static_cast<int>(Question::Resend) && presenter_.AskResend(name, listView))
        return;
    if (answered < static_cast<int>(Question::Incomplete) && presenter_.AskIncomplete(listView))
        return;
    // A transport supplied through makeTransport bypasses pairing, both here and in StartTransfer.
    if (answered < static_cast<int>(Question::Unpaired) && askUnpaired && !makeTransport)
        if (auto* search = searchServer.Get())
            if (auto chosen = search->GetServerActive();
                chosen && StationRoute::For(*chosen, PairedStations(PairedFolder())).kind == StationRoute::Kind::Unpaired) {
                presenter_.AskUnpaired(chosen->Name());
                return;
            }
    StartTransfer();
    CheckActivateSend();
}

void SendDataServer::StartTransfer()
{
    auto* search = searchServer.Get();
    auto chosen = search ? search->GetServerActive() : std::nullopt;
    // The station or the photos may have gone while a question was open; then nothing starts and
    // the state of the last transfer stays.
    if (!chosen || listView.Empty())
        return;
    // The name as it stands at the press, typed in this very frame included.
    sentName_ = inputName ? inputName->Text() : std::string();
    sendDataFinished = false;
    openPopUpFinish = false;
    // Must be false before the timer and the session start, or the mark left by the previous
    // transfer would let the new outcome appear without the delay.
    waitSecondForPopupFinished = false;
    session_.sendTimeout = sendTimeout;
    session_.confirmTimeout = confirmTimeout;
    lastIdentityChanged_ = false;
    // A station paired with this tablet is reached only over TLS, its key
    // pinned; one whose name is paired under another key gets nothing.
    if (!makeTransport) {
        PairedStations book(PairedFolder());
        // Looked up at the moment of sending, so a pairing made while a question was open counts.
        // A changed identity returns before the session starts, a paired station replaces the
        // transport from InitServer with TLS, and an unpaired one keeps that transport.
        auto route = StationRoute::For(*chosen, book);
        if (route.kind == StationRoute::Kind::IdentityChanged) {
            Log::Info("Send: the station answering as the paired one has another key; nothing sent");
            lastOutcome_ = SendOutcome::NotSent;
            lastReason_.clear();
            lastIdentityChanged_ = true;
            presenter_.ShowIdentityChanged(chosen->Name());
            return;
        }
        if (route.kind == StationRoute::Kind::Paired) {
            try {
                tcp = std::make_shared<TlsTransport>(GetEngine().Network().Context(),
                    book.TabletIdentity(deviceName.empty() ? PairedStations::DefaultDeviceName() : deviceName), route.station);
            } catch (const std::exception& e) {
                Log::Error(std::string("Send: no tablet identity: ") + e.what());
                presenter_.ShowOutcome({ SendOutcome::NotSent, "no-identity" }, listView, sentName_);
                return;
            }
        }
    }
    presenter_.ShowUploading(chosen->Name());
    StartRoutine(WaitFOrPopUp());
    session_.Start(tcp, chosen->Address(), transferPort, sentName_, listView);
}

void SendDataServer::Cancel() { session_.Cancel(); }

std::filesystem::path SendDataServer::PairedFolder() const
{
    return pairedFolder.empty() ? PairedStations::DefaultFolder() : std::filesystem::path(pairedFolder);
}

void SendDataServer::ShowOutcome()
{
    auto result = session_.TakeResult();
    if (!result)
        return;
    lastOutcome_ = result->outcome;
    lastReason_ = result->outcome == SendOutcome::Refused ? result->reason : std::string();
    // The station showed another key than the pinned one: the handshake
    // failed before any byte of the message, and pairing again is the way.
    auto* tls = dynamic_cast<TlsTransport*>(tcp.get());
    lastIdentityChanged_ = result->outcome == SendOutcome::NotSent && tls && tls->IdentityChanged();
    if (lastIdentityChanged_) {
        presenter_.ShowIdentityChanged(presenter_.Station());
        CheckActivateSend();
        return;
    }
    presenter_.ShowOutcome(*result, session_.Photos(), sentName_);
    switch (result->outcome) {
    case SendOutcome::Stored:
        openPopUpFinish = false;
        sendDataFinished = true;
        // The default text blocks sending again, so a second press cannot repeat the stored
        // transfer until a name is typed. The other outcomes leave the typed name for another try.
        if (auto* field = inputName.Get())
            field->SetText(defaultTextName);
        break;
    case SendOutcome::NotSent:
        // A fresh search: a station that went away leaves the list.
        if (auto* search = searchServer.Get(); search && search->GetUdp()) {
            try {
                search->StartSearchServer();
            } catch (const std::exception& e) {
                Log::Info(std::string("The station search could not start again: ") + e.what());
            }
        }
        break;
    case SendOutcome::Refused:
    case SendOutcome::Unconfirmed:
        break;
    }
    CheckActivateSend();
}

// Forgets the presenter's marks and the collected set; the slots themselves are not emptied here.
void SendDataServer::NextPatient()
{
    presenter_.ForgetMarks();
    listView = {};
}

Routine SendDataServer::WaitFOrPopUp()
{
    co_await WaitSeconds { static_cast<float>(minDelayPopUpUploading) };
    waitSecondForPopupFinished = true;
}

// This and the callbacks below arrive on a network thread, so they only forward to the session and
// touch neither the scene nor the presenter; OnUpdate does that on the frame loop.
void SendDataServer::ConnectCallback(std::shared_ptr<TcpContext> tcpContext) { session_.ConnectCallback(std::move(tcpContext)); }

void SendDataServer::FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent)
{
    session_.FinishSend(std::move(tcpContext), bytesSent);
}

void SendDataServer::SendProgress(std::shared_ptr<TcpContext> tcpContext, std::size_t bytesAccepted)
{
    session_.SendProgress(std::move(tcpContext), bytesAccepted);
}

void SendDataServer::SendFailed(std::shared_ptr<TcpContext> tcpContext, const std::string& why)
{
    session_.SendFailed(std::move(tcpContext), why);
}

void SendDataServer::AnswerReceived(std::shared_ptr<TcpContext> tcpContext, const std::string& answer, bool closedByPeer)
{
    session_.AnswerReceived(std::move(tcpContext), answer, closedByPeer);
}

std::string SendDataServer::ReasonLabel(std::string_view reason) { return std::string(base::ReasonLabel(reason)); }
