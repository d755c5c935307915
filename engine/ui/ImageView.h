#pragma once

#include <memory>

#include "engine/gfx/Color.h"
#include "engine/ui/UiElement.h"

namespace engine {

class Picture;

// Shows a picture in its rect, tinted; without a picture it fills the rect
// with the tint, as a plain panel.
class ImageView : public UiElement {
public:
    ImageView() = default;
    explicit ImageView(std::shared_ptr<Picture> picture)
        : picture_(std::move(picture))
    {
    }
    QV_CLONEABLE(ImageView)

    const std::shared_ptr<Picture>& GetPicture() const { return picture_; }
    void SetPicture(std::shared_ptr<Picture> picture) { picture_ = std::move(picture); }
    bool HasPicture() const { return picture_ != nullptr; }
    Color Tint() const { return tint_; }
    void SetTint(Color c) { tint_ = c; }
    // Letterboxes the picture inside the rect instead of stretching it.
    bool PreserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool v) { preserveAspect_ = v; }

protected:
    void Draw(UiPainter&) const override;

private:
    std::shared_ptr<Picture> picture_;
    Color tint_ { Color::White() };
    bool preserveAspect_ { false };
};

}
