/*
 * Drives the send screen's pop-ups, bar and hint from what a SendSession reports. ShowUploading
 * keeps the station's name and re-arms the waiting text, so it has to run before ShowProgress and
 * ShowOutcome, which reuse both. While the session runs, ShowProgress moves the bar and changes
 * the status line once; ShowOutcome then swaps the uploading pop-up for the one that fits the
 * result. A stored set leaves marks on its photos, which AskResend consults at a later press.
 */
#include "app/network/SendPresenter.h"

#include <ctime>

#include "engine/core/SceneObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"

using namespace engine;

namespace {

std::string LocalTime()
{
    std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    // Five characters such as "14:05" and the terminator fit in the eight bytes.
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

}

void SendPresenter::Show(SceneObject* popUp, const std::string& label, const Parameters& parameters)
{
    if (!popUp)
        return;
    // The text is set before the pop-up becomes active, so it doesn't open with the words of an
    // earlier press.
    if (showMessage)
        showMessage(*popUp, label, parameters);
    popUp->SetActive(true);
}

void SendPresenter::ShowHint(const std::string& blocker)
{
    auto* hint = sendHint.Get();
    if (!hint)
        return;
    bool show = !blocker.empty();
    // Switched only on a change, so repeated calls with the same blocker leave the object alone.
    if (hint->GetSceneObject().ActiveSelf() != show)
        hint->GetSceneObject().SetActive(show);
    if (show && showHint)
        showHint(blocker);
}

bool SendPresenter::AskResend(const std::string& typed, const PhotoSet& photos)
{
    // The first photo marked with a different name settles the question; photos already sent under
    // the typed name raise none.
    for (auto& p : photos.Photos()) {
        auto mark = MarkOf(p.texture);
        if (mark && mark->name != typed) {
            Show(popUpResend.Get(), "SEND_RESEND_QUESTION", { { "name", mark->name }, { "time", mark->time }, { "new", typed } });
            return true;
        }
    }
    return false;
}

bool SendPresenter::AskIncomplete(const PhotoSet& photos)
{
    auto missing = photos.Missing();
    if (missing.empty())
        return false;
    std::string kinds;
    for (auto kind : missing)
        kinds += (kinds.empty() ? "" : ",") + std::string(TypeViewName(kind));
    Show(popUpIncomplete.Get(), "SEND_INCOMPLETE_QUESTION", { { "missing", kinds } });
    return true;
}

void SendPresenter::AskUnpaired(const std::string& station)
{
    Show(popUpUnpaired.Get(), "SEND_UNPAIRED_QUESTION", { { "station", station } });
}

void SendPresenter::ShowIdentityChanged(const std::string& station)
{
    if (auto* o = popUpUploading.Get())
        o->SetActive(false);
    station_ = station;
    Show(popUpIdentity.Get(), "SEND_IDENTITY_MESSAGE", { { "station", station } });
}

void SendPresenter::CloseQuestions()
{
    for (auto* o : { popUpResend.Get(), popUpIncomplete.Get(), popUpUnpaired.Get() })
        if (o)
            o->SetActive(false);
}

void SendPresenter::ShowUploading(const std::string& station)
{
    station_ = station;
    waitingShown_ = false;
    Show(popUpUploading.Get(), "SEND_UPLOADING_TO", { { "station", station_ } });
}

void SendPresenter::ShowProgress(const SendSession& session)
{
    if (!session.IsRunning())
        return;
    double share = session.Progress();
    if (auto* fill = progressFill.Get()) {
        auto max = fill->AnchorMax();
        // Compared as float, the type the anchor is set with: a share of 0.1 as a double would
        // differ from its float and be set again on each call.
        if (max.x != static_cast<float>(share))
            fill->SetAnchorMax({ static_cast<float>(share), max.y });
    }
    if (auto* label = progressPercent.Get()) {
        // The cast truncates, so 0.999 reads 99% and 100% appears only at a full share.
        std::string text = std::to_string(static_cast<int>(share * 100)) + "%";
        if (label->Text() != text)
            label->SetText(text);
    }
    // The wait is told once the station has taken every byte, the bar full.
    if (session.AwaitingVerdict() && !waitingShown_ && popUpUploading) {
        waitingShown_ = true;
        if (showMessage)
            showMessage(*popUpUploading.Get(), "SEND_WAITING_FOR", { { "station", station_ } });
    }
}

void SendPresenter::ShowOutcome(const SendSession::Result& result, const PhotoSet& photos, const std::string& name)
{
    if (auto* o = popUpUploading.Get())
        o->SetActive(false);
    Parameters station { { "station", station_ } };
    switch (result.outcome) {
    case SendOutcome::Stored: {
        std::string time = LocalTime();
        // The new set's marks replace the old ones, and they hold the textures weakly, so a mark
        // doesn't keep a dropped photo alive.
        marks_.clear();
        for (auto& p : photos.Photos())
            marks_.push_back({ p.texture, { station_, time, name } });
        Show(popUpFinish.Get(), "SEND_STORED_MESSAGE", { { "station", station_ }, { "count", std::to_string(photos.Size()) } });
        break;
    }
    case SendOutcome::Refused:
        Show(popUpRefused.Get(), "SEND_REFUSED_MESSAGE", { { "station", station_ }, { "reason", result.reason } });
        break;
    case SendOutcome::NotSent:
        // A cancel lands here only while bytes were still going out; after the last one the
        // session decides Unconfirmed instead.
        Show(popUpError.Get(), result.reason == "cancelled" ? "SEND_CANCELLED_MESSAGE" : "SEND_NOT_SENT_MESSAGE", station);
        break;
    case SendOutcome::Unconfirmed:
        Show(popUpUnconfirmed.Get(), "SEND_UNCONFIRMED_MESSAGE", station);
        break;
    }
}

std::optional<SendPresenter::SentMark> SendPresenter::MarkOf(const TexturePtr& texture) const
{
    // An expired mark locks to null, so without this check a null texture would match it.
    if (!texture)
        return std::nullopt;
    for (auto& [sent, mark] : marks_)
        if (sent.lock() == texture)
            return mark;
    return std::nullopt;
}
