/*
 * Copies the photo and crop bounds into a snapshot and later puts them back on the view and
 * handles.
 */
#include "app/editing/UndoRedoState.h"

#include "app/editing/DragAndDropCropHandle.h"
#include "app/editing/ProcessPhoto.h"
#include "app/editing/SaveImageCrop.h"
#include "engine/ui/TextureView.h"

using namespace engine;

std::unique_ptr<UndoRedoState> UndoRedoState::Create(const TexturePtr& currentImage, const SaveImageCrop& crop)
{
    std::unique_ptr<UndoRedoState> s(new UndoRedoState);
    // A missing photo makes Clone throw, so no snapshot without a texture is returned.
    s->texture = ProcessPhoto::Clone(currentImage);
    s->minX = crop.MinX();
    s->maxX = crop.MaxX();
    s->minY = crop.MinY();
    s->maxY = crop.MaxY();
    return s;
}

void UndoRedoState::Apply(TextureView& image, const SaveImageCrop& crop) const
{
    image.SetTexture(texture);
    // Only the ratios change; InitCrop places the handles by them when the crop frame next opens.
    if (auto* h = crop.ButtonCropLeft())
        h->SetRatio(minX);
    if (auto* h = crop.ButtonCropRight())
        h->SetRatio(maxX);
    if (auto* h = crop.ButtonCropBottom())
        h->SetRatio(minY);
    if (auto* h = crop.ButtonCropTop())
        h->SetRatio(maxY);
}

void UndoRedoState::Dispose() { texture.reset(); }
