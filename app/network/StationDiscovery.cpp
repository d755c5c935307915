/*
 * Finds stations by broadcast and keeps the list of those that answered. Open supplies the socket,
 * Start empties the list and sends the first request, and Poll, called from the frame loop,
 * repeats the request and ends the search. Answers come through the gate to ReceiveData on a
 * network thread, which decodes the text, reads name and key from it and appends a station. The
 * list, its taken_ mark and the answer prefix are shared between the threads under listMutex_; the
 * search flag and its times belong to the frame loop and have no lock.
 */
#include "app/network/StationDiscovery.h"

#include "base/secure/SecureWire.h"

#include <chrono>
#include <stdexcept>

#include "app/network/Udp.h"
#include "engine/core/Log.h"

using engine::Log;

StationDiscovery::StationDiscovery(std::function<double()> monotonic)
    : monotonic_(std::move(monotonic))
    , gate_(HandlerGate<IUDPHandler>::Make(this))
{
}

StationDiscovery::~StationDiscovery()
{
    // A completion may be reading into this object right now: wait for it.
    gate_->Close();
    if (udp_)
        udp_->StopSearch();
}

double StationDiscovery::Now() const
{
    if (monotonic_)
        return monotonic_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void StationDiscovery::Open(asio::io_context& context)
{
    // Opening again replaces the socket, so a search still running on the old one is stopped
    // first.
    if (udp_)
        udp_->StopSearch();
    udp_ = std::make_unique<Udp>(context);
    udp_->SetIUDPHandler(gate_);
    // The destination is handed over here and nowhere else in this class, so address and port must
    // be set before Open.
    udp_->SetDestination(address, port);
}

void StationDiscovery::Start()
{
    if (!udp_)
        throw std::logic_error("StationDiscovery: not open");
    // The list is emptied before the request goes out; the other way round, a quick answer could
    // be wiped.
    Clear();
    searching_ = true;
    startedAt_ = lastRequestAt_ = Now();
    try {
        udp_->SendMessageAndWaitAnswer(request);
    } catch (...) {
        // No search runs, so none ends: the next start begins afresh.
        searching_ = false;
        throw;
    }
}

bool StationDiscovery::Poll()
{
    if (!searching_)
        return false;
    double now = Now();
    // The end is tested before the repeat, so the call that ends a search sends nothing. With 2 s
    // and 0.25 s, at most seven repeats follow the first request, the last at 1.75 s or later.
    if (now - startedAt_ >= searchSeconds) {
        Stop();
        return true;
    }
    if (now - lastRequestAt_ >= repeatSeconds) {
        // Counted from now and not from the time the repeat was due: after a slow frame one
        // request goes out, not a burst to catch up.
        lastRequestAt_ = now;
        udp_->Repeat(request);
    }
    return false;
}

void StationDiscovery::Stop()
{
    // The stations found so far stay listed; Clear or the next Start drops them.
    searching_ = false;
    if (udp_)
        udp_->StopSearch();
}

void StationDiscovery::Close()
{
    searching_ = false;
    if (udp_)
        udp_->Close();
}

void StationDiscovery::SetAnswerPrefix(std::string prefix)
{
    std::lock_guard lock(listMutex_);
    answerPrefix_ = std::move(prefix);
}

std::string StationDiscovery::AnswerPrefix() const
{
    std::lock_guard lock(listMutex_);
    return answerPrefix_;
}

void StationDiscovery::Clear()
{
    std::lock_guard lock(listMutex_);
    stations_.clear();
    // Must fall to zero together with the list, or TakeNew would start past its end.
    taken_ = 0;
}

std::vector<Server> StationDiscovery::Stations() const
{
    std::lock_guard lock(listMutex_);
    return stations_;
}

std::vector<Server> StationDiscovery::TakeNew()
{
    std::lock_guard lock(listMutex_);
    // Between two Clears the list grows at its end only, so taken_ is a valid start: with five
    // stations and taken_ at 3, those at index 3 and 4 are returned.
    std::vector<Server> fresh(stations_.begin() + static_cast<std::ptrdiff_t>(taken_), stations_.end());
    taken_ = stations_.size();
    return fresh;
}

std::optional<Server> StationDiscovery::Find(const std::string& name) const
{
    std::lock_guard lock(listMutex_);
    return Server::SearchServerByName(stations_, name);
}

std::size_t StationDiscovery::Get0Index(std::span<const std::uint8_t> tab)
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
    // Bounds for the second byte. Narrower ones rule out overlong forms (after E0 and F0),
    // surrogates (after ED) and values above U+10FFFF (after F4).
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
        // Cut off by the end of the text: the k bytes read so far are the ill-formed prefix.
        if (i + k >= s.size())
            return -k;
        std::uint8_t c = s[i + k];
        // The offending byte is not part of the prefix. For E2 82 41 the result is -2: one U+FFFD
        // replaces E2 82, and 41 is read afresh as a letter.
        if (c < lo || c > hi)
            return -k;
        lo = 0x80, hi = 0xBF;
    }
    return need + 1;
}

}

std::string StationDiscovery::DecodeText(std::span<const std::uint8_t> data)
{
    auto s = data.first(Get0Index(data));
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // Never 0, so each turn moves i forward and the loop ends.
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

std::optional<std::string> StationDiscovery::ReadAnswer(std::string_view text, std::string_view answerPrefix)
{
    if (!text.starts_with(answerPrefix))
        return std::nullopt;
    // The name lies between the first two semicolons: "P;Hall;x" gives "Hall". Without a second
    // one it runs to the end of the text, and "P;;" gives an empty name, not none.
    auto first = text.find(';');
    if (first == std::string_view::npos)
        return std::nullopt;
    auto rest = text.substr(first + 1);
    return std::string(rest.substr(0, rest.find(';')));
}

void StationDiscovery::ReceiveData(std::vector<std::uint8_t> data, std::string remoteAddress)
{
    if (data.size() > MAX_ANSWER) {
        Log::Info("A discovery answer of " + std::to_string(data.size()) + " bytes from " + remoteAddress
            + " is longer than an answer can be: ignored");
        return;
    }
    std::string text = DecodeText(data);
    Log::Info("Discovery answer from " + remoteAddress + " (" + std::to_string(data.size()) + " bytes): " + text);
    // Taken before the prefix is read, since the frame loop may change it meanwhile.
    std::unique_lock lock(listMutex_);
    auto name = ReadAnswer(text, answerPrefix_);
    if (!name)
        return;
    // An answer without this suffix is listed all the same, with no key and port 0.
    auto pairable = secure::ReadAnswerSuffix(text);
    Server server(*name, remoteAddress, pairable ? std::optional(pairable->key) : std::nullopt, pairable ? pairable->tlsPort : 0);
    std::size_t fromThere = 0;
    // One pass looks for the same station and counts those from this address. Finding it again is
    // ordinary, since the request is repeated during a search.
    for (auto& known : stations_) {
        if (known.Same(server))
            return;
        fromThere += known.Address() == remoteAddress;
    }
    if (fromThere >= MAX_PER_ADDRESS)
        return;
    if (stations_.size() >= MAX_STATIONS)
        return;
    stations_.push_back(std::move(server));
    std::size_t count = stations_.size();
    // The log's sinks take locks of their own: none is taken under this one.
    lock.unlock();
    Log::Info("Station \"" + *name + "\" at " + remoteAddress + " is listed; " + std::to_string(count)
        + (count == 1 ? " station" : " stations") + " found");
}
