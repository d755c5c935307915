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
};
