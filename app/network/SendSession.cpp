#include "app/network/SendSession.h"

#include <algorithm>
#include <chrono>

#include "app/network/TcpContext.h"
#include "base/Sha256.h"
#include "base/Wire.h"
#include "engine/core/Log.h"

using engine::Log;

SendSession::SendSession(std::function<double()> monotonic)
    : monotonic_(std::move(monotonic))
    , gate_(Gate::Make(this))
{
}

SendSession::~SendSession() { Close(); }

double SendSession::Now() const
{
    if (monotonic_)
        return monotonic_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<Transport> SendSession::CurrentTransport() const
{
    std::lock_guard lock(transportMutex_);
    return transport_;
}

void SendSession::Close()
{
    // Waits for a completion under way; later ones find the gate closed.
    gate_->Close();
    std::shared_ptr<TcpContext> context;
    {
        std::lock_guard lock(seenMutex_);
        context = seen_.context;
    }
    if (auto transport = CurrentTransport(); transport && context)
        transport->Abort(context);
}

bool SendSession::Start(std::shared_ptr<Transport> transport, const std::string& address, const std::string& port,
    std::string name, PhotoSet photos)
{
    if (running_ || !transport)
        return false;
    // A fresh gate for this press: the last press's stragglers stay out.
    gate_->Close();
    gate_ = Gate::Make(this);
    transport->SetITCPHandler(gate_);
    {
        std::lock_guard lock(transportMutex_);
        transport_ = std::move(transport);
    }
    name_ = std::move(name);
    photos_ = std::move(photos);
    {
        std::lock_guard lock(seenMutex_);
        seen_ = {};
    }
    accepted_ = 0;
    lastAccepted_ = 0;
    lastTaken_ = 0;
    delivered_ = 0;
    lastProgressAt_ = Now();
    waitingSince_.reset();
    result_.reset();
    running_ = true;
    phase_ = Phase::Connecting;
    try {
        auto context = CurrentTransport()->Connect(address, port);
        std::lock_guard lock(seenMutex_);
        if (!seen_.context)
            seen_.context = context;
    } catch (const std::exception& e) {
        Log::Info(std::string("Could not connect to the station: ") + e.what());
        Decide(SendOutcome::NotSent);
    }
    return true;
}

void SendSession::Cancel()
{
    if (!running_ || result_)
        return;
    // Once every byte went, the station may store the set all the same.
    Decide(phase_ == Phase::Waiting ? SendOutcome::Unconfirmed : SendOutcome::NotSent, "cancelled");
}

std::optional<SendSession::Result> SendSession::TakeResult()
{
    if (!result_)
        return std::nullopt;
    auto r = std::move(result_);
    result_.reset();
    running_ = false;
    phase_ = Phase::Idle;
    return r;
}

void SendSession::Poll()
{
    if (!running_ || result_)
        return;
    double now = Now();
    Seen seen;
    {
        std::lock_guard lock(seenMutex_);
        seen = seen_;
    }
    // What the station has taken: the bytes written less those the kernel
    // still holds unacknowledged. Its movement is what keeps a press alive.
    auto transport = CurrentTransport();
    std::size_t written = accepted_;
    std::size_t pending = transport && seen.context ? transport->Unacknowledged(seen.context) : 0;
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
        auto verdict = SendVerdict::Read(seen.answer, photos_.Size(), sha.value_or("-"));
        if (verdict.outcome == SendOutcome::Unconfirmed && (seen.writeFailed || seen.cutShort))
            verdict.outcome = SendOutcome::NotSent;
        Decide(verdict.outcome, verdict.reason);
        return;
    }
    if (phase_ != Phase::Waiting) {
        if (!moved && now - lastProgressAt_ >= sendTimeout) {
            Log::Info("The station took no byte for " + std::to_string(static_cast<int>(sendTimeout)) + " s: the send is cut off");
            Decide(SendOutcome::NotSent);
        }
        return;
    }
    // The wait for the verdict counts from the last byte the station took.
    if (!waitingSince_ || moved)
        waitingSince_ = now;
    else if (now - *waitingSince_ >= confirmTimeout) {
        Log::Info("The station gave no verdict in time after the last byte");
        Decide(seen.writeFailed ? SendOutcome::NotSent : SendOutcome::Unconfirmed);
    }
}

void SendSession::Decide(SendOutcome outcome, std::string reason)
{
    if (result_)
        return;
    result_ = Result { outcome, std::move(reason) };
    // Nothing of this press may be reported after its outcome: its
    // completions find the gate closed.
    gate_->Close();
    std::shared_ptr<TcpContext> context;
    bool answered;
    {
        std::lock_guard lock(seenMutex_);
        context = seen_.context;
        answered = seen_.answered;
    }
    Log::Info(std::string("The send ended: ") + SendOutcomeName(outcome));
    auto transport = CurrentTransport();
    if (!transport || !context)
        return;
    // A message not sent is cut, so the station sees it broken. One that was
    // written whole is closed the ordinary way: a station that wakes up
    // late still reads all of it and stores the set.
    if (outcome == SendOutcome::NotSent)
        transport->Abort(context);
    else if (outcome == SendOutcome::Unconfirmed && !answered)
        transport->Disconnect(context);
}

double SendSession::Progress() const
{
    std::size_t total;
    {
        std::lock_guard lock(seenMutex_);
        total = seen_.total;
    }
    return total == 0 ? 0.0 : std::min(1.0, double(delivered_) / double(total));
}

bool SendSession::AwaitingVerdict() const { return phase_ == Phase::Waiting && Progress() >= 1.0; }

void SendSession::ConnectCallback(std::shared_ptr<TcpContext> tcpContext)
{
    {
        std::lock_guard lock(seenMutex_);
        seen_.context = tcpContext;
        if (tcpContext->Error()) {
            Log::Info("Could not connect to the station: " + tcpContext->Error().message());
            seen_.connectFailed = true;
            return;
        }
    }
    phase_ = Phase::Writing;
    SendImages(tcpContext);
}

void SendSession::SendImages(const std::shared_ptr<TcpContext>& tcpContext)
{
    // The header, then each slot's own bytes, gathered by the write: no
    // photo is copied again.
    std::vector<base::Wire::PhotoGroup> groups;
    for (auto& p : photos_.Photos())
        groups.push_back({ TypeViewName(p.kind), p.bytes ? p.bytes->size() : 0 });
    Log::Info("Message header, the name masked: " + base::Wire::MaskedHeader(name_, groups));
    std::string header = base::Wire::Header(name_, groups);
    Transport::Parts parts { std::make_shared<const std::vector<std::uint8_t>>(header.begin(), header.end()) };
    std::size_t total = header.size();
    for (auto& p : photos_.Photos()) {
        parts.push_back(p.bytes);
        total += p.bytes ? p.bytes->size() : 0;
    }
    // Hashed on another network thread while this one writes: the hash is
    // only needed once the verdict is in.
    auto digest = std::make_shared<Seen::Digest>();
    {
        std::lock_guard lock(seenMutex_);
        seen_.total = total;
        seen_.sha256 = digest;
    }
    auto transport = CurrentTransport();
    transport->Run([digest, parts] {
        auto hex = Sha256Hex(parts);
        std::lock_guard lock(digest->mutex);
        digest->hex = std::move(hex);
    });
    transport->SendData(tcpContext, std::move(parts));
}

void SendSession::SendProgress(std::shared_ptr<TcpContext>, std::size_t bytesAccepted) { accepted_ = bytesAccepted; }

void SendSession::FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent)
{
    Log::Info("Sent " + std::to_string(bytesSent) + " bytes to the station.");
    accepted_ = static_cast<std::size_t>(bytesSent);
    {
        std::lock_guard lock(seenMutex_);
        seen_.written = true;
    }
    phase_ = Phase::Waiting;
    Log::Info("The message is written; the station's verdict is awaited.");
    // The end of the message is the half-close; the verdict comes back on
    // the same connection.
    auto transport = CurrentTransport();
    transport->HalfClose(tcpContext);
    transport->ReadAnswer(tcpContext, 1024);
}

void SendSession::SendFailed(std::shared_ptr<TcpContext> tcpContext, const std::string& why)
{
    Log::Info("The send failed: " + why);
    {
        std::lock_guard lock(seenMutex_);
        seen_.writeFailed = true;
    }
    phase_ = Phase::Waiting;
    // A station that refused early has written why before it closed.
    CurrentTransport()->ReadAnswer(tcpContext, 1024);
}

void SendSession::AnswerReceived(std::shared_ptr<TcpContext> tcpContext, const std::string& answer, bool closedByPeer)
{
    std::lock_guard lock(seenMutex_);
    seen_.answered = true;
    seen_.answer = answer;
    // A reset while the station still had bytes of ours to take: it cannot
    // have stored the set (the FIN counts as one byte).
    seen_.cutShort = !closedByPeer && answer.find('\n') == std::string::npos && tcpContext->UnacknowledgedAtEnd() > 1;
}

std::string SendSession::Sha256Hex(std::span<const std::shared_ptr<const std::vector<std::uint8_t>>> parts)
{
    base::Sha256 digest;
    for (auto& p : parts)
        if (p)
            digest.Update(*p);
    return digest.FinishHex();
}
