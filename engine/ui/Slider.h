#pragma once

#include "engine/gfx/Color.h"
#include "engine/ui/Listeners.h"
#include "engine/ui/UiElement.h"

namespace engine {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
const char* SliderDirectionName(SliderDirection);

// A value between MinValue() and MaxValue(), set by pressing on the slider
// and dragging along its rect (the pointer's place along the rect maps
// linearly onto the range, clamped at the ends).
class Slider : public UiElement {
public:
    QV_CLONEABLE(Slider)

    float MinValue() const { return min_; }
    void SetMinValue(float v);
    float MaxValue() const { return max_; }
    void SetMaxValue(float v);
    bool WholeNumbers() const { return wholeNumbers_; }
    void SetWholeNumbers(bool v);
    SliderDirection Direction() const { return direction_; }
    void SetDirection(SliderDirection d) { direction_ = d; }

    float Value() const { return value_; }
    // Clamped into the range (rounded for whole numbers); notifies on a change.
    void SetValue(float v, Notify notify = Notify::Yes);
    // 0 at MinValue(), 1 at MaxValue().
    float NormalizedValue() const;
    void SetNormalizedValue(float t, Notify notify = Notify::Yes);

    Listeners<float> onValueChanged;
    // The value when the pointer that pressed the slider is lifted.
    Listeners<float> onRelease;

    Color TrackColor() const { return track_; }
    void SetTrackColor(Color c) { track_ = c; }
    Color FillColor() const { return fill_; }
    void SetFillColor(Color c) { fill_ = c; }
    Color HandleColor() const { return handle_; }
    void SetHandleColor(Color c) { handle_ = c; }

    bool ReceivesPointer() const override { return true; }
    bool ReceivesDrag() const override { return true; }

protected:
    void Draw(UiPainter&) const override;
    void OnPointerDown(Vec2 p) override { SetFromPointer(p); }
    void OnDrag(Vec2 p) override { SetFromPointer(p); }
    void OnPointerUp(Vec2) override { onRelease.Invoke(this, value_); }

private:
    void SetFromPointer(Vec2 screen);
    float Clamp(float v) const;
    bool Reversed() const;
    bool Vertical() const;

    float min_ { 0 };
    float max_ { 1 };
    float value_ { 0 };
    bool wholeNumbers_ { false };
    SliderDirection direction_ { SliderDirection::LeftToRight };
    Color track_ { 0.75f, 0.75f, 0.75f, 1 };
    Color fill_ { 0.3f, 0.55f, 0.9f, 1 };
    Color handle_ { Color::White() };
};

}
