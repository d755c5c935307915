/*
 * Shows one slot's verdict as a short text, touching it only on the first pass or when the verdict
 * changes; a missing slot or missing notes counts as OK and hides it.
 */
#include "app/scene/QualityMark.h"

#include "app/scene/ParameterTranslate.h"
#include "app/editing/PhotoQualityNotes.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/core/SceneObject.h"

void QualityMark::Refresh()
{
    auto* n = notes.Get();
    auto* s = slot.Get();
    PhotoVerdict verdict = n && s ? n->VerdictOf(*s) : PhotoVerdict::OK;
    if (set_ && verdict == shown_)
        return;
    set_ = true;
    shown_ = verdict;
    auto* t = text.Get();
    if (!t)
        return;
    t->GetSceneObject().SetActive(verdict != PhotoVerdict::OK);
    if (verdict != PhotoVerdict::OK)
        t->Show(PhotoQualityNotes::WarningLabel(verdict), {}, false);
}
