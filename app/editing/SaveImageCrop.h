#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/gfx/Texture.h"

namespace engine {
class TextureView;
}
class DragAndDropCropHandle;

// The crop frame: sits on the photo image, names the four crop handles by
// side and cuts the rectangle their ratios mark out of the photo shown.
class SaveImageCrop : public engine::Component {
public:
    QV_CLONEABLE(SaveImageCrop)

    DragAndDropCropHandle* ButtonCropLeft() const { return buttonCropLeft.Get(); }
    DragAndDropCropHandle* ButtonCropRight() const { return buttonCropRight.Get(); }
    DragAndDropCropHandle* ButtonCropTop() const { return buttonCropTop.Get(); }
    DragAndDropCropHandle* ButtonCropBottom() const { return buttonCropBottom.Get(); }

    // Scene links.
    void SetNewImage(engine::TextureView* view) { newImage = engine::Ref<engine::TextureView>(view); }
    void SetHandles(DragAndDropCropHandle* left, DragAndDropCropHandle* right, DragAndDropCropHandle* top,
        DragAndDropCropHandle* bottom);

    // A new texture holding the pixels inside the crop bounds of the photo
    // shown on this object; the photo is left unchanged. std::logic_error
    // when this object shows no texture.
    engine::TexturePtr GetTexture() const;
    // Shows GetTexture() in the new image.
    void SaveToTexture();

    // The four bounds (left, right, bottom, top); a missing handle counts as
    // the photo's own edge.
    float MinX() const;
    float MaxX() const;
    float MinY() const;
    float MaxY() const;

private:
    engine::Ref<engine::TextureView> newImage;
    engine::Ref<DragAndDropCropHandle> buttonCropLeft;
    engine::Ref<DragAndDropCropHandle> buttonCropRight;
    engine::Ref<DragAndDropCropHandle> buttonCropTop;
    engine::Ref<DragAndDropCropHandle> buttonCropBottom;
};
