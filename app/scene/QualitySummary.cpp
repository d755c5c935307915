/*
 * Counts the slots whose photo has a verdict other than OK and shows one line with that number,
 * worded for the shared verdict or as mixed. The text is touched only when the count or the label
 * changes.
 */
#include "app/scene/QualitySummary.h"

#include "app/scene/ParameterTranslate.h"
#include "app/editing/PhotoQualityNotes.h"
#include "app/scene/SendSummary.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/core/SceneObject.h"

namespace {

const char* SummaryLabel(PhotoVerdict verdict)
{
    switch (verdict) {
    case PhotoVerdict::OK: return "";
    case PhotoVerdict::UNIFORM: return "SEND_QUALITY_UNIFORM";
    case PhotoVerdict::DARK: return "SEND_QUALITY_DARK";
    case PhotoVerdict::BRIGHT: return "SEND_QUALITY_BRIGHT";
    case PhotoVerdict::BLURRED: return "SEND_QUALITY_BLURRED";
    }
    return "";
}

}

void QualitySummary::Refresh()
{
    std::size_t n = 0;
    bool mixed = false;
    PhotoVerdict first = PhotoVerdict::OK;
    if (auto* notes_ = notes.Get())
        for (auto& ref : slots) {
            auto* slot = ref.Get();
            PhotoVerdict v = slot ? notes_->VerdictOf(*slot) : PhotoVerdict::OK;
            if (v == PhotoVerdict::OK)
                continue;
            ++n;
            // The first warning sets the wording and a different one marks the line as mixed:
            // DARK, OK, DARK gives two dark, while DARK, BLURRED gives two mixed.
            if (first == PhotoVerdict::OK)
                first = v;
            else if (v != first)
                mixed = true;
        }
    std::string label = n == 0 ? "" : mixed ? "SEND_QUALITY_MIXED" : SummaryLabel(first);
    // The count is compared too, because going from one dark photo to two keeps the label but
    // changes the number.
    if (set_ && n == count_ && label == label_)
        return;
    set_ = true;
    count_ = n;
    label_ = label;
    auto* t = text.Get();
    if (!t)
        return;
    t->GetSceneObject().SetActive(n > 0);
    if (n > 0)
        t->Show(label, { { "count", std::to_string(n) } }, SendSummary::IsPlural(n));
}
