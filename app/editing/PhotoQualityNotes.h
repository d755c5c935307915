#pragma once

#include <array>
#include <memory>

#include "app/editing/PhotoQuality.h"
#include "base/PhotoKinds.h"
#include "engine/core/Component.h"
#include "engine/gfx/Texture.h"

class ViewBehaviour;

// What the quality check said of each slot's shot, on the controller's
// object: the check runs when the shutter fills a slot, and Keep silences
// the editing screen's warning for that shot. Editing the photo keeps its
// note (it is the same shot); a new shot replaces it; an emptied slot has
// none to show.
class PhotoQualityNotes : public engine::Component {
public:
    QV_CLONEABLE(PhotoQualityNotes)

    // The slot's photo, just taken: checked now, not kept yet.
    void Check(const ViewBehaviour& slot);
    // A verdict reached elsewhere for the slot's new shot.
    void Note(const ViewBehaviour& slot, PhotoVerdict verdict);
    // The verdict of the shot in the slot; OK for an empty slot or one
    // filled some other way.
    PhotoVerdict VerdictOf(const ViewBehaviour& slot) const;
    // Whether the editing screen warns about the slot's shot.
    bool Warns(const ViewBehaviour& slot) const;
    void Keep(const ViewBehaviour& slot);

    // The translation label of the warning for a verdict ("" for OK), the
    // same words on the editing screen, the home tile and the send row.
    static const char* WarningLabel(PhotoVerdict verdict);

private:
    struct Entry {
        PhotoVerdict verdict { PhotoVerdict::OK };
        bool kept { false };
        bool noted { false };
    };
    std::array<Entry, base::PHOTO_KINDS.size()> notes_ {};
};
