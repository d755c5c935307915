#pragma once

#include <vector>

#include "app/slots/TypeView.h"
#include "app/slots/View.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/gfx/Texture.h"

namespace engine {
class ImageView;
class SceneObject;
}

// A photo slot of the home screen, on an object that also carries the image
// control showing the photo. A slot holds a photo exactly when its image
// control shows a picture (HoldsPhoto); the image control's enabled flag,
// the cross mark and the background objects are display only.
class ViewBehaviour : public engine::Component {
public:
    ViewBehaviour() = default;
    // A copy is an empty slot of the same kind with the same scene values.
    ViewBehaviour(const ViewBehaviour& other);
    QV_CLONEABLE(ViewBehaviour)

    // Scene values.
    ::TypeView TypeView() const { return typeView; }
    void SetTypeView(::TypeView type);
    bool IsVertical() const { return isVertical; }
    void SetIsVertical(bool vertical) { isVertical = vertical; }
    engine::SceneObject* Croix() const { return croix.Get(); }
    void SetCroix(engine::SceneObject* o);
    std::vector<engine::SceneObject*> ListObjectsFond() const;
    void SetListObjectsFond(const std::vector<engine::SceneObject*>& objects);

    ::View& View() { return view; }
    const ::View& View() const { return view; }
    void SetView(::View v) { view = std::move(v); }
    engine::ImageView* Image() const { return image.Get(); }
    void SetImage(engine::ImageView* i);

    bool HoldsPhoto() const;

    // Encodes the photo and shows it as a new picture named after the kind.
    // Leaves the enabled flag, the cross mark and the background alone.
    void SetTexture(engine::TexturePtr texture);
    // Shows the slot as filled (true) or empty (false).
    void ActivateImage(bool activate);
    // Empties the slot: the picture goes, the photo's bytes are zeroed.
    void Dispose();

protected:
    void OnCreate() override;

private:
    void ActivateListObject(bool active);

    ::TypeView typeView { ::TypeView::VISAGE };
    bool isVertical { false };
    engine::Ref<engine::SceneObject> croix;
    std::vector<engine::Ref<engine::SceneObject>> listObjectsFond;
    ::View view;
    engine::Ref<engine::ImageView> image;
};
