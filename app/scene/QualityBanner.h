#pragma once

#include "app/editing/PhotoQuality.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class Button;
class LayoutRect;
class SceneObject;
}
class ParameterTranslate;
class PhotoQualityNotes;
class ViewBehaviour;

// The editing screen's warning about the shot being edited: a band above
// the photo, which moves down to make room for it, so the warning never
// covers what it warns about. Keep silences it for that shot; Retake is the
// screen's own Retake. Read on enable and every frame.
class QualityBanner : public engine::Component {
public:
    QV_CLONEABLE(QualityBanner)

    // Scene values.
    engine::Ref<PhotoQualityNotes> notes;
    engine::Ref<engine::SceneObject> banner;
    engine::Ref<ParameterTranslate> message;
    // The photo's frame, lowered by the band's height while the band shows.
    engine::Ref<engine::LayoutRect> photoFrame;
    // The screen's Retake, whose click the band's Retake passes on.
    engine::Ref<engine::Button> retake;
    // The band's words and its two buttons: in one row where the band is
    // wide enough, the words over the buttons where it is not.
    engine::Ref<engine::LayoutRect> words;
    engine::Ref<engine::LayoutRect> keepButton;
    engine::Ref<engine::LayoutRect> retakeButton;

    // A button's height and a grid step above and below; stacked, a line
    // of words over that.
    static constexpr float ROW_HEIGHT = 72;
    static constexpr float STACKED_HEIGHT = 120;
    static constexpr float BUTTON_WIDTH = 200;
    // Narrower than this, the longest words and both buttons share no row.
    static constexpr float ROW_WIDTH = 820;

    void Keep();
    void Retake();
    bool Shown() const { return shown_; }

protected:
    void OnEnable() override { Refresh(); }
    void OnUpdate() override { Refresh(); }

private:
    void Refresh();
    void Lay(bool stacked);
    ViewBehaviour* Slot();

    engine::Ref<engine::Component> flow_;
    bool shown_ { false };
    PhotoVerdict worded_ { PhotoVerdict::OK };
    float lowered_ { 0 }; // how far the frame's top stands lowered
    int layout_ { -1 };   // 0 row, 1 stacked
};
