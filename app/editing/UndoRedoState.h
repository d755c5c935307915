#pragma once

#include <memory>

#include "engine/gfx/Texture.h"

namespace engine {
class TextureView;
}
class SaveImageCrop;

// One snapshot of the edit history: a copy of the photo and the four crop
// bounds as they were when it was made.
class UndoRedoState {
public:
    static std::unique_ptr<UndoRedoState> Create(const engine::TexturePtr& currentImage, const SaveImageCrop& crop);

    const engine::TexturePtr& Texture() const { return texture; }
    float MinX() const { return minX; }
    float MaxX() const { return maxX; }
    float MinY() const { return minY; }
    float MaxY() const { return maxY; }

    // Shows this snapshot's texture itself on image and writes the four
    // ratios to the handles (left, right, bottom, top) without moving them.
    void Apply(engine::TextureView& image, const SaveImageCrop& crop) const;
    // Drops the texture.
    void Dispose();

private:
    UndoRedoState() = default;

    engine::TexturePtr texture;
    float minX { 0 };
    float maxX { 1 };
    float minY { 0 };
    float maxY { 1 };
};
