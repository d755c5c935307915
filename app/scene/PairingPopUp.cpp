/*
 * Takes a typed code through three stages: TryPair checks it here, StationPairing::Pair carries it
 * to the station, and OnUpdate collects the answer on a later frame and hands it to ShowEnding.
 * The network callback and the component share only a Pending, a mutex with an optional result, so
 * the callback never touches the labels or buttons. While pending_ is set, Open, Close and TryPair
 * return without doing anything. Open has to come before TryPair, which does nothing without a
 * station.
 */
#include "app/scene/PairingPopUp.h"

#include "app/network/SearchServer.h"
#include "app/scene/ParameterTranslate.h"
#include "app/scene/SendSummary.h"
#include "app/scene/Theme.h"
#include "base/secure/PairingCode.h"
#include "base/secure/SecureWire.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/net/NetworkThreads.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextField.h"

using namespace engine;

namespace {
// As the send pop-ups cut a station's name.
constexpr std::size_t nameShown = 28;
}

std::pair<std::string, PairingPopUp::Parameters> PairingPopUp::CodeProblem(std::string_view typed)
{
    // The parsed code itself is dropped; only whether Parse throws, and with which kind, matters
    // here.
    try {
        secure::PairingCode::Parse(typed);
    } catch (const secure::PairingCodeError& e) {
        switch (e.kind) {
        case secure::PairingCodeError::Kind::Character:
            return { "PAIR_BAD_CHARACTER", {} };
        case secure::PairingCodeError::Kind::Length:
            return { "PAIR_BAD_LENGTH",
                { { "count", e.detail }, { "length", std::to_string(secure::PairingCode::LENGTH) } } };
        case secure::PairingCodeError::Kind::Check:
            return { "PAIR_BAD_CHECK", {} };
        }
    }
    // Reached when Parse does not throw. TryPair takes the empty label as leave to go on.
    return {};
}

std::string PairingPopUp::EndingLabel(const StationPairing::PairResult& result)
{
    switch (result.ending) {
    case Ending::Paired:
        return {};
    case Ending::BadCode:
        return "PAIR_BAD_CHECK";
    case Ending::WrongStation:
        return "PAIR_WRONG_STATION";
    // The ending alone does not tell one refusal from another, so the detail text is searched for
    // PAIRING_WRONG. A detail that no longer carries that text would show every refusal as a
    // closed code.
    case Ending::CodeRefused:
        // A wrong secret may be tried again; a used, expired or closed code not.
        return result.detail.find(secure::PAIRING_WRONG) != std::string::npos ? "PAIR_WRONG_CODE" : "PAIR_CODE_CLOSED";
    case Ending::NotReached:
        return "PAIR_NOT_REACHED";
    }
    // Covers a value outside the listed cases, since the switch has no default.
    return "PAIR_NOT_REACHED";
}

void PairingPopUp::Say(const std::string& label, const Parameters& values, bool problem)
{
    // Kept before the null check, so Said() is right even when no status text is wired.
    said_ = label;
    auto* shown = status.Get();
    if (!shown)
        return;
    shown->GetSceneObject().SetActive(!label.empty());
    if (label.empty())
        return;
    shown->CheckLanguage();
    shown->Show(label, values, false);
    if (auto* l = statusLabel.Get())
        l->SetTextColor(problem ? theme::danger : theme::inkMuted);
}

void PairingPopUp::Open(const Server& station)
{
    if (Busy())
        return;
    // Stored by value in the optional, and still set after Close, so Station() keeps naming the
    // last station opened.
    station_ = station;
    lastEnding_.reset();
    if (auto* field = code.Get())
        field->SetText("");
    if (auto* m = message.Get()) {
        m->CheckLanguage();
        m->Show("PAIR_MESSAGE", { { "station", SendSummary::ShortName(SearchServer::DisplayName(station.Name()), nameShown) } }, false);
    }
    Say({}, {}, false);
    for (auto* b : { pairButton.Get(), cancelButton.Get() })
        if (b)
            b->SetInteractable(true);
    if (auto* r = root.Get())
        r->SetActive(true);
}

void PairingPopUp::Close()
{
    // ShowEnding can close the pop-up only because OnUpdate clears pending_ before calling it.
    if (Busy())
        return;
    if (auto* r = root.Get())
        r->SetActive(false);
    // The code is used once: it does not stay in the field.
    if (auto* field = code.Get())
        field->SetText("");
}

void PairingPopUp::TryPair()
{
    if (Busy() || !station_)
        return;
    std::string typed = code ? code->Text() : std::string();
    // A mistyped code is said at once, before anything goes to the network.
    if (auto [label, values] = CodeProblem(typed); !label.empty()) {
        lastEnding_ = Ending::BadCode;
        Say(label, values, true);
        return;
    }
    // Pair needs the port, so a station lacking it or a key is reported as not reached without
    // trying the network.
    if (!station_->Key() || !station_->TlsPort()) {
        lastEnding_ = Ending::NotReached;
        Say("PAIR_NOT_REACHED", {}, true);
        return;
    }
    PairedStations book(pairedFolder.empty() ? PairedStations::DefaultFolder() : std::filesystem::path(pairedFolder));
    std::string label = deviceName.empty() ? PairedStations::DefaultDeviceName() : deviceName;
    std::optional<secure::Identity> tablet;
    // This runs before pending_ is set and the buttons are disabled, so a failure here leaves the
    // pop-up ready for another try.
    try {
        tablet = book.TabletIdentity(label);
    } catch (const std::exception& e) {
        Log::Error(std::string("Pairing: no tablet identity: ") + e.what());
        lastEnding_ = Ending::NotReached;
        Say("PAIR_NOT_REACHED", {}, true);
        return;
    }
    // Each try gets its own Pending, and the callback holds a share of it. It stays valid if the
    // component goes away first, and an answer can only land in the try it belongs to.
    auto pending = std::make_shared<Pending>();
    pending_ = pending;
    for (auto* b : { pairButton.Get(), cancelButton.Get() })
        if (b)
            b->SetInteractable(false);
    Say("PAIR_PAIRING", {}, false);
    Log::Info("Pairing: asking the station " + station_->Address());
    StationPairing::Pair(GetEngine().Network().Context(), station_->Address(), station_->TlsPort(), typed, *tablet, label,
        book, [pending](const StationPairing::PairResult& r) {
            std::lock_guard lock(pending->mutex);
            pending->result = r;
        });
}

void PairingPopUp::OnUpdate()
{
    if (!pending_)
        return;
    // Copied out under the lock and handled after it is released, so onPaired never runs with the
    // mutex held.
    std::optional<StationPairing::PairResult> result;
    {
        std::lock_guard lock(pending_->mutex);
        result = pending_->result;
    }
    if (!result)
        return;
    pending_.reset();
    ShowEnding(*result);
}

void PairingPopUp::ShowEnding(const StationPairing::PairResult& result)
{
    lastEnding_ = result.ending;
    for (auto* b : { pairButton.Get(), cancelButton.Get() })
        if (b)
            b->SetInteractable(true);
    if (result.ending == Ending::Paired) {
        Log::Info("Pairing: paired with the station");
        // Closed before onPaired runs, so the callback finds the pop-up idle and may open it
        // again.
        Close();
        if (onPaired)
            onPaired(result.station);
        return;
    }
    Log::Info("Pairing: not paired (" + result.detail + ")");
    Say(EndingLabel(result), {}, true);
}
