#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/network/HandlerGate.h"
#include "app/network/ITCPHandler.h"
#include "app/network/SendOutcome.h"
#include "app/network/Transport.h"
#include "app/slots/PhotoSet.h"

// One press of Send, from the connect to its one outcome, without anything
// of the screen: it connects through a transport, writes the header and the
// photos' bytes, half-closes and reads the station's verdict. The frame
// loop calls Poll, which reads what the network threads saw and applies
// the time-outs on the monotonic clock: sendTimeout seconds without the
// station taking a byte cut the connection (not sent); after the last byte
// was written, confirmTimeout seconds without a verdict, counted from the
// last byte the station took, end the wait (not confirmed).
class SendSession : public ITCPHandler {
public:
    enum class Phase { Idle, Connecting, Writing, Waiting };

    struct Result {
        SendOutcome outcome { SendOutcome::NotSent };
        std::string reason; // the station's word when refused; "cancelled" after Cancel
    };

    // Seconds on a clock that never jumps; steady_clock when none is given.
    explicit SendSession(std::function<double()> monotonic = {});
    ~SendSession() override;
    SendSession(const SendSession&) = delete;
    SendSession& operator=(const SendSession&) = delete;

    double sendTimeout { 3 };
    double confirmTimeout { 10 };

    // Starts a press unless one is under way (false then). The transport
    // reports to this session from now on; a connect that cannot even
    // start decides the press at once (not sent).
    bool Start(std::shared_ptr<Transport> transport, const std::string& address, const std::string& port,
        std::string name, PhotoSet photos);
    // Frame loop: takes in what the network threads saw, applies the
    // time-outs, decides the outcome.
    void Poll();
    // The user's cancel: not sent, or not confirmed once every byte was
    // written (the station may store the set all the same).
    void Cancel();
    // The decided outcome, handed over once; the session is free again.
    std::optional<Result> TakeResult();
    // Nothing more is reported and the connection is cut (the screen goes).
    void Close();

    // Started and its outcome not yet taken.
    bool IsRunning() const { return running_; }
    Phase CurrentPhase() const { return phase_; }
    bool Decided() const { return result_.has_value(); }
    // The share of the message the station has taken, 0 to 1.
    double Progress() const;
    // Every byte written and taken by the station: only its verdict is due.
    bool AwaitingVerdict() const;
    // The photos of the press under way or last decided.
    const PhotoSet& Photos() const { return photos_; }

    // Lower-case hex SHA-256 of the parts joined.
    static std::string Sha256Hex(std::span<const std::shared_ptr<const std::vector<std::uint8_t>>> parts);

    // ITCPHandler, on the network threads.
    void ConnectCallback(std::shared_ptr<TcpContext> tcpContext) override;
    void FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent) override;
    void SendProgress(std::shared_ptr<TcpContext> tcpContext, std::size_t bytesAccepted) override;
    void SendFailed(std::shared_ptr<TcpContext> tcpContext, const std::string& why) override;
    void AnswerReceived(std::shared_ptr<TcpContext> tcpContext, const std::string& answer, bool closedByPeer) override;

private:
    using Gate = HandlerGate<::ITCPHandler>;

    void Decide(SendOutcome outcome, std::string reason = {});
    void SendImages(const std::shared_ptr<TcpContext>& tcpContext);
    double Now() const;
    std::shared_ptr<Transport> CurrentTransport() const;

    std::function<double()> monotonic_;
    // Guards transport_, the one the network threads of this press use.
    mutable std::mutex transportMutex_;
    std::shared_ptr<Transport> transport_;
    // One gate per press: closing it when the press is decided means nothing
    // of that press can be reported afterwards.
    std::shared_ptr<Gate> gate_;
    // Set before the connect starts and unchanged until the next press, so
    // the network threads read them without a lock.
    std::string name_;
    PhotoSet photos_;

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
    bool running_ { false };
    std::size_t lastAccepted_ { 0 };
    std::size_t lastTaken_ { 0 };
    std::size_t delivered_ { 0 };
    double lastProgressAt_ { 0 };
    std::optional<double> waitingSince_;
    std::optional<Result> result_;
};
