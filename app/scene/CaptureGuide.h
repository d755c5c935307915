#pragma once

#include <vector>

#include "app/slots/TypeView.h"
#include "app/scene/CaptureGuides.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

class Controller;
class TakePhoto;
class TextTranslate;

// Tells the person holding the tablet which photo is being taken and how to
// frame it: the capture screen's title names the current slot's kind, and
// over each layout's preview an outline for that kind, kept upright on the
// screen whatever turn the preview has, with a hint under it. The outline
// shows once a camera feeds the preview.
class CaptureGuide : public engine::Component {
public:
    QV_CLONEABLE(CaptureGuide)

    struct Overlay {
        engine::Ref<engine::SceneObject> guide; // a child of a preview, with a TextureView
        engine::Ref<TextTranslate> hint;
    };

    void SetTakePhoto(TakePhoto* t);
    void SetTitle(TextTranslate* t);
    void AddOverlay(engine::SceneObject* guide, TextTranslate* hint);
    // The landscape layout: on a screen taller than wide its shutter column
    // becomes a row under the preview, so the preview takes the whole
    // width, and the turn hint shows until the tablet is turned.
    void SetLandscapeLayout(engine::SceneObject* previewArea, engine::SceneObject* shutterColumn,
        engine::SceneObject* turnHint);
    // The portrait layout's hint, shown while the tablet is held sideways,
    // as wide as the room left of the preview allows.
    void SetPortraitTurnHint(engine::SceneObject* turnHint, engine::SceneObject* preview);

    static constexpr float shutterColumnWidth = 256;
    static constexpr float turnHintHeight = 64;
    // The wide landscape layout's margin round the preview area.
    static constexpr float previewMargin = 24;
    static constexpr float portraitHintMinWidth = 240, portraitHintMaxWidth = 400;

    // What each kind shows.
    static const char* TitleKey(TypeView type);
    static const char* HintKey(TypeView type);
    static GuideShape Shape(TypeView type);

protected:
    void OnUpdate() override;

private:
    ::Controller* Controller();
    void Show(TypeView type);
    void Fit(Overlay& overlay, bool cameraShown);
    void ArrangeLandscape();
    void ShowTurnHints();
    void FitPortraitHint(engine::SceneObject& hint);
    // How the person holds the tablet, which a locked screen no longer follows.
    bool HeldLandscape() const;

    engine::Ref<::Controller> controller;
    engine::Ref<TakePhoto> takePhoto;
    engine::Ref<TextTranslate> title;
    std::vector<Overlay> overlays;
    bool shown { false };
    TypeView shownType { TypeView::VISAGE };
    // The outline texture's kind and pixel size, per overlay.
    struct Drawn {
        GuideShape shape { GuideShape::FaceOval };
        int width { 0 }, height { 0 };
    };
    std::vector<Drawn> drawn;
    engine::Ref<engine::SceneObject> previewArea;
    engine::Ref<engine::SceneObject> shutterColumn;
    engine::Ref<engine::SceneObject> turnHint;
    engine::Ref<engine::SceneObject> portraitTurnHint;
    engine::Ref<engine::SceneObject> portraitPreview;
    int arrangedTall { -1 };
};
