/*
 * Turns the ratios of the four crop handles into bounds and cuts that rectangle out of the texture
 * shown on the same object.
 */
#include "app/editing/SaveImageCrop.h"

#include <stdexcept>

#include "app/editing/CropCut.h"
#include "app/editing/DragAndDropCropHandle.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/TextureView.h"

using namespace engine;

void SaveImageCrop::SetHandles(DragAndDropCropHandle* left, DragAndDropCropHandle* right, DragAndDropCropHandle* top,
    DragAndDropCropHandle* bottom)
{
    buttonCropLeft = Ref<DragAndDropCropHandle>(left);
    buttonCropRight = Ref<DragAndDropCropHandle>(right);
    buttonCropTop = Ref<DragAndDropCropHandle>(top);
    buttonCropBottom = Ref<DragAndDropCropHandle>(bottom);
}

namespace {
// A missing handle falls back to its own edge, so with only a right handle at 0.75 the cut spans 0
// to 0.75 across and the full height.
float RatioOr(const Ref<DragAndDropCropHandle>& h, float edge) { return h ? h->Ratio() : edge; }
}

float SaveImageCrop::MinX() const { return RatioOr(buttonCropLeft, 0); }
float SaveImageCrop::MaxX() const { return RatioOr(buttonCropRight, 1); }
float SaveImageCrop::MinY() const { return RatioOr(buttonCropBottom, 0); }
float SaveImageCrop::MaxY() const { return RatioOr(buttonCropTop, 1); }

TexturePtr SaveImageCrop::GetTexture() const
{
    auto* view = GetComponent<TextureView>();
    if (!view || !view->GetTexture())
        throw std::logic_error("SaveImageCrop: the photo image shows no texture");
    return CutTexture(view->GetTexture(), MinX(), MaxX(), MinY(), MaxY());
}

void SaveImageCrop::SaveToTexture()
{
    // The cut comes before the check for a target, so this throws without a shown texture even
    // when no new image is set.
    auto t = GetTexture();
    if (auto* view = newImage.Get())
        view->SetTexture(std::move(t));
}
