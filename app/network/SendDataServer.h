#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/network/ITCPHandler.h"
#include "app/network/SendOutcome.h"
#include "app/network/SendPresenter.h"
#include "app/network/SendSession.h"
#include "app/slots/PhotoSet.h"
#include "base/Wire.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/gfx/Texture.h"

namespace engine {
class Button;
class TextField;
}
class SearchServer;
class Transport;
class ViewBehaviour;

// The send screen's transfer. A press takes the set the slots hold, asks
// first where the set is incomplete or was already sent for another name,
// and hands it to a SendSession, which connects to the chosen station and
// decides the one outcome; the presenter shows the progress and that
// outcome in its own pop-up: stored, refused, not sent or sent but not
// confirmed. The finished pop-up waits at least a second after the press.
class SendDataServer : public engine::Component, public ITCPHandler {
public:
    static constexpr const char* TAG = base::Wire::TRANSFER_TAG.data();

    using Phase = SendSession::Phase;
    using SentMark = SendPresenter::SentMark;
    using Parameters = SendPresenter::Parameters;

    // The questions a press may ask before it sends.
    enum class Question { Resend, Incomplete, Unpaired };

    SendDataServer();
    ~SendDataServer() override;

    // Scene values.
    engine::Ref<engine::TextField> inputName;
    engine::Ref<engine::Button> buttonSend;
    engine::Ref<SearchServer> searchServer;
    // The home screen's slots, whose photos a press sends.
    std::vector<engine::Ref<ViewBehaviour>> slots;
    std::int32_t sendTimeout { 3 };
    double confirmTimeout { 10 };
    std::string transferPort { std::to_string(base::Wire::DEFAULT_TRANSFER_PORT) };
    // Seconds on a clock that never jumps; steady_clock unless a test sets it.
    std::function<double()> monotonic;
    // The transport of each press; the plaintext Tcp unless set.
    std::function<std::shared_ptr<Transport>()> makeTransport;
    // The tablet's identity and paired stations (empty: beside the settings).
    std::string pairedFolder;
    // A send to a station this tablet has not paired with asks first.
    bool askUnpaired { true };
    // This tablet's label at the stations; empty: the host name.
    std::string deviceName;

    SendPresenter& Presenter() { return presenter_; }
    const SendPresenter& Presenter() const { return presenter_; }

    // The press: asks what needs asking, then sends.
    void SendImg();
    // Yes to a question: the press goes on from there.
    void Answer(Question question);
    // The uploading pop-up's Cancel.
    void Cancel();
    // Not confirmed, sent again: the same set for the same name, without the
    // questions the first press asked.
    void SendAgain();
    // The finished pop-up's Next patient: forgets the set and its marks.
    void NextPatient();
    // A fresh transport for the next press, and the set the slots hold now.
    void InitServer();
    // The transport's reports, handed to the session.
    void ConnectCallback(std::shared_ptr<TcpContext> tcpContext) override;
    void FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent) override;
    void SendProgress(std::shared_ptr<TcpContext> tcpContext, std::size_t bytesAccepted) override;
    void SendFailed(std::shared_ptr<TcpContext> tcpContext, const std::string& why) override;
    void AnswerReceived(std::shared_ptr<TcpContext> tcpContext, const std::string& answer, bool closedByPeer) override;

    // The set a press would send now.
    PhotoSet CollectPhotos() const;
    const PhotoSet& ListView() const { return listView; }
    const std::string& DefaultTextName() const { return defaultTextName; }
    bool OpenPopUpFinish() const { return openPopUpFinish; }
    bool SendDataFinished() const { return sendDataFinished; }
    bool WaitSecondForPopupFinished() const { return waitSecondForPopupFinished; }
    bool IsSending() const { return session_.IsRunning(); }
    Phase CurrentPhase() const { return session_.CurrentPhase(); }
    double Progress() const { return session_.Progress(); }
    const SendSession& Session() const { return session_; }
    // The last press ended because the station's key is not the one paired with.
    bool LastIdentityChanged() const { return lastIdentityChanged_; }
    // The last press's outcome once shown, with the station's word when refused.
    std::optional<SendOutcome> LastOutcome() const { return lastOutcome_; }
    const std::string& LastRefusalReason() const { return lastReason_; }
    std::optional<SentMark> MarkOf(const engine::TexturePtr& texture) const { return presenter_.MarkOf(texture); }
    // Why Send cannot be used now (a translation label), or empty.
    std::string SendBlocker() const;

    // A name the station would read as ending in a photo group
    // (";VISAGE;123"): such a name cannot be sent unchanged.
    static bool NameEndsLikeAPhoto(std::string_view name) { return base::Wire::NameEndsLikeAPhoto(name); }
    // The translation label that puts a refusal reason in words.
    static std::string ReasonLabel(std::string_view reason);

protected:
    // Before the first frame, once the scene has set the name field.
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    void Proceed(int answered);
    void StartTransfer();
    void CheckActivateSend();
    void ShowOutcome();
    engine::Routine WaitFOrPopUp();
    double Now() const;
    std::filesystem::path PairedFolder() const;

    const std::int32_t minDelayPopUpUploading { 1 };
    std::shared_ptr<Transport> tcp;
    PhotoSet listView;
    std::string defaultTextName;
    std::atomic<bool> openPopUpFinish { false };
    std::atomic<bool> sendDataFinished { false };
    std::atomic<bool> waitSecondForPopupFinished { false };

    SendSession session_;
    SendPresenter presenter_;
    std::string sentName_;
    std::optional<SendOutcome> lastOutcome_;
    std::string lastReason_;
    bool lastIdentityChanged_ { false };
};
