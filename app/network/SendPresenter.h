#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/network/SendSession.h"
#include "app/slots/PhotoSet.h"
#include "engine/core/Ref.h"
#include "engine/gfx/Texture.h"

namespace engine {
class Label;
class LayoutRect;
class SceneObject;
}

// What the send screen shows of a press: the uploading pop-up with its
// progress, the one outcome pop-up, the questions asked before a send, the
// hint under Send, and the marks of the photos that went in a stored set.
// It reads a SendSession and never touches the connection.
class SendPresenter {
public:
    using Parameters = std::map<std::string, std::string>;

    // Where a stored set went: the mark its kept photos carry.
    struct SentMark {
        std::string station;
        std::string time; // HH:MM, local time
        std::string name;
    };

    // Scene values.
    engine::Ref<engine::SceneObject> popUpFinish;
    engine::Ref<engine::SceneObject> popUpUploading;
    engine::Ref<engine::SceneObject> popUpError;
    engine::Ref<engine::SceneObject> popUpRefused;
    engine::Ref<engine::SceneObject> popUpUnconfirmed;
    engine::Ref<engine::SceneObject> popUpResend;
    engine::Ref<engine::SceneObject> popUpIncomplete;
    engine::Ref<engine::SceneObject> popUpUnpaired; // sending unencrypted, asked first
    engine::Ref<engine::SceneObject> popUpIdentity; // the paired station's key has changed
    engine::Ref<engine::LayoutRect> progressFill; // its right anchor is the share sent
    engine::Ref<engine::Label> progressPercent;
    engine::Ref<engine::Label> sendHint; // why Send cannot be used, if it cannot
    // Puts a translated text with values on a pop-up's message (or, for the
    // uploading pop-up, its status line) and on the send hint.
    std::function<void(engine::SceneObject& popUp, const std::string& label, const Parameters&)> showMessage;
    std::function<void(const std::string& label)> showHint;

    // Why Send cannot be used (a translation label), or empty: shown under it.
    void ShowHint(const std::string& blocker);
    // Asks before sending; true when a question is now shown.
    bool AskResend(const std::string& typed, const PhotoSet& photos);
    bool AskIncomplete(const PhotoSet& photos);
    // A station the tablet has not paired with: the photos would go in clear.
    void AskUnpaired(const std::string& station);
    // The chosen station does not hold the key paired with: nothing was sent.
    void ShowIdentityChanged(const std::string& station);
    void CloseQuestions();

    void ShowUploading(const std::string& station);
    // The bar and the status line, from the session, every frame.
    void ShowProgress(const SendSession& session);
    // The one pop-up of a decided press; a stored set marks its photos.
    void ShowOutcome(const SendSession::Result& result, const PhotoSet& photos, const std::string& name);

    // The mark a photo carries, if it went in a stored set and is unchanged.
    std::optional<SentMark> MarkOf(const engine::TexturePtr& texture) const;
    void ForgetMarks() { marks_.clear(); }
    const std::string& Station() const { return station_; }

private:
    void Show(engine::SceneObject* popUp, const std::string& label, const Parameters& parameters);

    std::string station_;
    bool waitingShown_ { false };
    std::vector<std::pair<std::weak_ptr<engine::Texture>, SentMark>> marks_;
};
