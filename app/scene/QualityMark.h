#pragma once

#include "app/editing/PhotoQuality.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class SceneObject;
}
class ParameterTranslate;
class PhotoQualityNotes;
class ViewBehaviour;

// A small mark beside a slot's photo (its home tile, its send row) with
// the warning's words, while the slot holds a shot the check warned about,
// kept or not. Read on enable and every frame.
class QualityMark : public engine::Component {
public:
    QV_CLONEABLE(QualityMark)

    // Scene values.
    engine::Ref<PhotoQualityNotes> notes;
    engine::Ref<ViewBehaviour> slot;
    // The mark's text, on an object of its own that shows only with a mark.
    engine::Ref<ParameterTranslate> text;

    PhotoVerdict Shown() const { return shown_; }

protected:
    void OnEnable() override { Refresh(); }
    void OnUpdate() override { Refresh(); }

private:
    void Refresh();

    PhotoVerdict shown_ { PhotoVerdict::OK };
    bool set_ { false };
};
