#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/network/PairedStations.h"
#include "app/network/Server.h"
#include "app/network/StationPairing.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Button;
class Label;
class SceneObject;
class TextField;
}
class ParameterTranslate;

// The pop-up a station row's Pair opens: the code the station printed is
// typed, checked as typed (a mistyped character is caught by the check
// character before anything goes out), then the pairing talks to the
// station and its ending is said in words. A paired station closes the
// pop-up and its row turns "Paired".
class PairingPopUp : public engine::Component {
public:
    QV_CLONEABLE(PairingPopUp)
    using Parameters = std::map<std::string, std::string>;
    using Ending = StationPairing::PairResult::Ending;

    PairingPopUp() = default;
    PairingPopUp(const PairingPopUp& other)
        : engine::Component(other)
        , root(other.root)
        , code(other.code)
        , message(other.message)
        , status(other.status)
        , statusLabel(other.statusLabel)
        , pairButton(other.pairButton)
        , cancelButton(other.cancelButton)
        , pairedFolder(other.pairedFolder)
        , deviceName(other.deviceName)
        , onPaired(other.onPaired)
    {
    }

    // Scene values.
    engine::Ref<engine::SceneObject> root; // the pop-up
    engine::Ref<engine::TextField> code;
    engine::Ref<ParameterTranslate> message; // names the station
    engine::Ref<ParameterTranslate> status; // what went wrong, or that it is pairing
    engine::Ref<engine::Label> statusLabel;
    engine::Ref<engine::Button> pairButton;
    engine::Ref<engine::Button> cancelButton;
    std::string pairedFolder; // empty: beside the settings
    std::string deviceName; // empty: the host name
    std::function<void(const PairedStations::Station&)> onPaired;

    // Shows the pop-up for this station, the code field empty.
    void Open(const Server& station);
    void Close();
    // The pop-up's Pair: checks the typed code, then asks the station.
    void TryPair();
    // Typing again hides what was wrong with the last try.
    void ClearProblem()
    {
        if (!Busy())
            Say({}, {}, false);
    }
    bool Busy() const { return pending_ != nullptr; }
    // The last ending, once the station answered or the code was refused here.
    std::optional<Ending> LastEnding() const { return lastEnding_; }
    const std::optional<Server>& Station() const { return station_; }
    // The translation label of what the pop-up says under the code, or empty.
    const std::string& Said() const { return said_; }

    // What is wrong with a typed code, as a translation label with its
    // values; empty when it reads.
    static std::pair<std::string, Parameters> CodeProblem(std::string_view typed);
    // How the pairing ended: a paired station closes the pop-up and calls
    // onPaired, any other ending is said under the code.
    void ShowEnding(const StationPairing::PairResult& result);
    // The words for a pairing that did not end paired.
    static std::string EndingLabel(const StationPairing::PairResult& result);

protected:
    void OnUpdate() override;

private:
    void Say(const std::string& label, const Parameters& values, bool problem);

    struct Pending {
        std::mutex mutex;
        std::optional<StationPairing::PairResult> result;
    };
    std::shared_ptr<Pending> pending_;
    std::optional<Server> station_;
    std::optional<Ending> lastEnding_;
    std::string said_;
};
