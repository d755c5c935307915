#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/network/HandlerGate.h"
#include "app/network/ITCPHandler.h"
#include "app/network/SendOutcome.h"
#include "base/PhotoKinds.h"
#include "base/Wire.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/gfx/Texture.h"

namespace engine {
class Button;
class Label;
class LayoutRect;
class SceneObject;
class TextField;
}
class SearchServer;
class Tcp;

// The send screen's transfer. A press collects the filled photo slots, asks
// first where the set is incomplete or was already sent for another name,
// connects to the chosen station, writes the message, half-closes and reads
// the station's verdict. Exactly one outcome ends each press, in its own
// pop-up: stored, refused, not sent or sent but not confirmed. The time-outs
// run on the monotonic clock: sendTimeout seconds without a byte accepted
// cut the connection (not sent), confirmTimeout seconds without a verdict
// after the last byte end the wait (not confirmed).
class SendDataServer : public engine::Component, public ITCPHandler {
public:
    static constexpr const char* TAG = base::Wire::TRANSFER_TAG.data();
    // The photo kinds in the order they are sent; also the slots' tags.
    static constexpr auto KINDS = [] {
        std::array<const char*, base::PHOTO_KINDS.size()> kinds {};
        for (std::size_t i = 0; i < kinds.size(); ++i)
            kinds[i] = base::PHOTO_KINDS[i].data();
        return kinds;
    }();

    // One photo of the current send.
    struct Photo {
        std::string kind;
        std::shared_ptr<const std::vector<std::uint8_t>> dataImage;
        engine::TexturePtr texture; // the texture the bytes encode
    };

    // Where a stored set went: the mark its kept photos carry.
    struct SentMark {
        std::string station;
        std::string time; // HH:MM, local time
        std::string name;
    };

    // What a press is doing now, for the uploading pop-up.
    enum class Phase { Idle, Connecting, Writing, Waiting };

    // The questions a press may ask before it sends.
    enum class Question { Resend, Incomplete };

    using Parameters = std::map<std::string, std::string>;

    SendDataServer();
    ~SendDataServer() override;

    // Scene values.
    engine::Ref<engine::TextField> inputName;
    engine::Ref<engine::Button> buttonSend;
    engine::Ref<engine::Label> sendHint; // why Send cannot be used, if it cannot
    engine::Ref<engine::SceneObject> popUpFinish;
    engine::Ref<engine::SceneObject> popUpUploading;
    engine::Ref<engine::SceneObject> popUpError;
    engine::Ref<engine::SceneObject> popUpRefused;
    engine::Ref<engine::SceneObject> popUpUnconfirmed;
    engine::Ref<engine::SceneObject> popUpResend;
    engine::Ref<engine::SceneObject> popUpIncomplete;
    engine::Ref<engine::LayoutRect> progressFill; // its right anchor is the share sent
    engine::Ref<engine::Label> progressPercent;
    engine::Ref<SearchServer> searchServer;
    engine::Ref<engine::SceneObject> canvasHome;
    std::int32_t sendTimeout { 3 };
    double confirmTimeout { 10 };
    std::string transferPort { std::to_string(base::Wire::DEFAULT_TRANSFER_PORT) };
    // Seconds on a clock that never jumps; steady_clock unless a test sets it.
    std::function<double()> monotonic;
    // Puts a translated text with values on a pop-up's message (or, for the
    // uploading pop-up, its status line) and on the send hint.
    std::function<void(engine::SceneObject& popUp, const std::string& label, const Parameters&)> showMessage;
    std::function<void(const std::string& label)> showHint;

    // The press: asks what needs asking, then sends.
    void SendImg();
    // Yes to a question: the press goes on from there.
    void Answer(Question question);
    // The uploading pop-up's Cancel: the connection is cut.
    void Cancel();
    // The finished pop-up's Next patient: forgets the set and wipes its bytes.
    void NextPatient();
    void InitServer();
    void ConnectCallback(std::shared_ptr<TcpContext> tcpContext) override;
    void FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent) override;
    void SendProgress(std::shared_ptr<TcpContext> tcpContext, std::size_t bytesAccepted) override;
    void SendFailed(std::shared_ptr<TcpContext> tcpContext, const std::string& why) override;
    void AnswerReceived(std::shared_ptr<TcpContext> tcpContext, const std::string& answer, bool closedByPeer) override;

    const std::vector<Photo>& ListView() const { return listView; }
    const std::string& DefaultTextName() const { return defaultTextName; }
    bool OpenPopUpFinish() const { return openPopUpFinish; }
    bool SendDataFinished() const { return sendDataFinished; }
    bool WaitSecondForPopupFinished() const { return waitSecondForPopupFinished; }
    bool IsSending() const { return phase_ != Phase::Idle || pending_.has_value(); }
    Phase CurrentPhase() const { return phase_; }
    // The share of the message the station has taken, 0 to 1.
    double Progress() const;
    // The last press's outcome once shown, with the station's word when refused.
    std::optional<SendOutcome> LastOutcome() const { return lastOutcome_; }
    const std::string& LastRefusalReason() const { return lastReason_; }
    // The mark a photo carries, if it went in a stored set and is unchanged.
    std::optional<SentMark> MarkOf(const engine::TexturePtr& texture) const;
    // Why Send cannot be used now (a translation label), or empty.
    std::string SendBlocker() const;

    // The message: header, then each photo's bytes; each photo copied once.
    static std::vector<std::uint8_t> BuildMessage(std::string_view name, std::span<const Photo> photos);
    // Photo bytes held as shared bytes that are zeroed once nothing holds them.
    static std::shared_ptr<const std::vector<std::uint8_t>> WipedOnRelease(std::vector<std::uint8_t> bytes);
    static std::string Header(std::string_view name, std::span<const Photo> photos);
    // The header as it goes to the log: the name replaced by its length.
    static std::string MaskedHeader(std::string_view name, std::span<const Photo> photos);
    static std::vector<std::uint8_t> Combine(std::span<const std::vector<std::uint8_t>> listBytes);
    static std::vector<std::uint8_t> Combine(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);
    // A name the station would read as ending in a photo group
    // (";VISAGE;123"): such a name cannot be sent unchanged.
    static bool NameEndsLikeAPhoto(std::string_view name);
    // Lower-case hex SHA-256 of the parts joined.
    static std::string Sha256Hex(std::span<const std::shared_ptr<const std::vector<std::uint8_t>>> parts);
    // The translation label that puts a refusal reason in words.
    static std::string ReasonLabel(std::string_view reason);

protected:
    // Before the first frame, once the scene has set the name field.
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    using Gate = HandlerGate<::ITCPHandler>;

    void Proceed(int answered);
    void StartTransfer();
    void SendImages(const std::shared_ptr<TcpContext>& tcpContext);
    std::vector<std::uint8_t> PrepareData();
    void ResearchImages();
    void CheckActivateSend();
    void Watch();
    void Decide(SendOutcome outcome, std::string reason = {});
    void ShowOutcome();
    void ShowProgress();
    void Show(engine::SceneObject* popUp, const std::string& label, const Parameters& parameters);
    engine::Routine WaitFOrPopUp();
    std::string NameCopy() const;
    double Now() const;
    std::vector<std::string> MissingKinds() const;
    // The photos of the send under way (none before the first), for the
    // network thread.
    std::shared_ptr<const std::vector<Photo>> SendingPhotos();
    std::shared_ptr<Tcp> CurrentTcp();

    const std::int32_t minDelayPopUpUploading { 1 };
    std::shared_ptr<Tcp> tcp;
    std::vector<Photo> listView;
    std::string defaultTextName;
    std::atomic<bool> openPopUpFinish { false };
    std::atomic<bool> sendDataFinished { false };
    std::atomic<bool> waitSecondForPopupFinished { false };

    // The name as the frame loop last saw it; the message is built from it
    // on a network thread, never from the live field.
    mutable std::mutex nameMutex_;
    std::string nameCopy_;
    // Guards tcp and sending_, the photo list the network thread reads,
    // handed over whole per send.
    std::mutex photosMutex_;
    std::shared_ptr<const std::vector<Photo>> sending_;
    // Per kind, the last texture encoded and its bytes: a texture never
    // changes once shown, so the same texture means the same bytes.
    std::array<Photo, KINDS.size()> encoded_ {};
    // One gate per press: closing it when the press is decided means nothing
    // of that press can be reported afterwards.
    std::shared_ptr<Gate> gate_;

    // What the network threads have seen of the press under way.
    struct Seen {
        std::shared_ptr<TcpContext> context;
        std::size_t total { 0 };
        // The message's SHA-256, worked out beside the write.
        struct Digest {
            std::mutex mutex;
            std::optional<std::string> hex;
        };
        std::shared_ptr<Digest> sha256;
        std::size_t photos { 0 };
        bool connectFailed { false };
        bool written { false };
        bool writeFailed { false };
        bool answered { false };
        bool cutShort { false };
        std::string answer;
    };
    mutable std::mutex seenMutex_;
    Seen seen_;
    std::atomic<std::size_t> accepted_ { 0 };
    std::atomic<Phase> phase_ { Phase::Idle };

    // The frame loop's watch over the press.
    std::size_t lastAccepted_ { 0 };
    std::size_t lastTaken_ { 0 };
    std::size_t delivered_ { 0 };
    double lastProgressAt_ { 0 };
    std::optional<double> waitingSince_;
    bool waitingShown_ { false };
    std::string station_;
    std::string sentName_;
    std::optional<std::pair<SendOutcome, std::string>> pending_; // decided, not yet shown
    std::optional<SendOutcome> lastOutcome_;
    std::string lastReason_;

    std::vector<std::pair<std::weak_ptr<engine::Texture>, SentMark>> marks_;
};
