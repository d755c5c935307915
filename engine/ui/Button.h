#pragma once

#include "engine/gfx/Color.h"
#include "engine/ui/Listeners.h"
#include "engine/ui/UiElement.h"

namespace engine {

// Raises onClick when pressed and released over it. Its look comes from
// the image and label elements the scene puts on it; it fills its rect
// only when given a visible background colour.
class Button : public UiElement {
public:
    QV_CLONEABLE(Button)

    Listeners<> onClick;

    Color BackgroundColor() const { return background_; }
    void SetBackgroundColor(Color c) { background_ = c; }

    bool ReceivesPointer() const override { return true; }

protected:
    void Draw(UiPainter&) const override;
    void OnClick(Vec2) override;

private:
    Color background_ { Color::Clear() };
};

}
