/*
 * Keeps a value within a range and converts between it, a fraction of the range and a place on the
 * track. A pointer position becomes a fraction, then a value; Draw goes the other way. Both flip
 * the fraction for reversed directions, so the handle lands under the pointer unless clamping or
 * rounding moves it.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"

namespace engine {

const char* SliderDirectionName(SliderDirection d)
{
    switch (d) {
    case SliderDirection::LeftToRight: return "LeftToRight";
    case SliderDirection::RightToLeft: return "RightToLeft";
    case SliderDirection::BottomToTop: return "BottomToTop";
    case SliderDirection::TopToBottom: return "TopToBottom";
    }
    return "?";
}

bool Slider::Reversed() const { return direction_ == SliderDirection::RightToLeft || direction_ == SliderDirection::TopToBottom; }
bool Slider::Vertical() const { return direction_ == SliderDirection::BottomToTop || direction_ == SliderDirection::TopToBottom; }

// NaN yields the current value, and the ends may be given in either order.
float Slider::Clamp(float v) const
{
    if (std::isnan(v))
        return value_;
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (!wholeNumbers_)
        return v;
    // Rounding must not leave a range with fractional ends (0.5 .. 2.5).
    float r = std::round(v);
    // In 0.5 to 2.5, the value 2.5 rounds to 3, beyond the end, and drops to 2.
    if (r > hi)
        r = std::floor(hi);
    if (r < lo)
        r = std::ceil(lo);
    // In 0.2 to 0.8 neither 0 nor 1 fits, so 0.7 stays 0.7.
    return r >= lo && r <= hi ? r : v; // no whole number inside: keep the clamped value
}

void Slider::SetMinValue(float v)
{
    min_ = v;
    // Brings the current value into the new range: 8 becomes 5 when 0 to 10 turns into 5 to 5.
    SetValue(value_);
}

void Slider::SetMaxValue(float v)
{
    max_ = v;
    SetValue(value_);
}

void Slider::SetWholeNumbers(bool v)
{
    wholeNumbers_ = v;
    SetValue(value_);
}

void Slider::SetValue(float v, Notify notify)
{
    v = Clamp(v);
    if (v == value_)
        return;
    value_ = v;
    if (notify == Notify::Yes)
        onValueChanged.Invoke(this, value_);
}

// Equal ends would divide by zero. A range from 10 down to 0 works: 2.5 gives -7.5 / -10 = 0.75.
float Slider::NormalizedValue() const { return max_ == min_ ? 0.0f : (value_ - min_) / (max_ - min_); }

void Slider::SetNormalizedValue(float t, Notify notify) { SetValue(min_ + (max_ - min_) * t, notify); }

void Slider::SetFromPointer(Vec2 screen)
{
    auto* r = Layout();
    if (!r)
        return;
    Rect box = r->LocalRect();
    Vec2 q = r->ScreenToLocal(screen);
    float extent = Vertical() ? box.height : box.width;
    if (extent <= 0)
        return;
    float t = Vertical() ? (q.y - box.y) / extent : (q.x - box.x) / extent;
    // A pointer dragged past either end holds the value at that end.
    t = std::clamp(t, 0.0f, 1.0f);
    if (Reversed())
        t = 1 - t;
    SetNormalizedValue(t);
}

void Slider::Draw(UiPainter& p) const
{
    auto* r = Layout();
    if (!r)
        return;
    Rect box = r->LocalRect();
    p.FillRect(*r, box, track_);
    float t = std::clamp(NormalizedValue(), 0.0f, 1.0f);
    if (Reversed())
        t = 1 - t;
    Rect fill = box;
    Rect handle = box;
    if (Vertical()) {
        float at = box.y + box.height * t;
        fill = Reversed() ? Rect { box.x, at, box.width, box.y + box.height - at } : Rect { box.x, box.y, box.width, at - box.y };
        handle = { box.x, at - box.width * 0.5f, box.width, box.width };
    } else {
        float at = box.x + box.width * t;
        // Right to left on a track from 0 to 200, a quarter flips to 0.75, so the fill runs from
        // 150 to 200.
        fill = Reversed() ? Rect { at, box.y, box.x + box.width - at, box.height } : Rect { box.x, box.y, at - box.x, box.height };
        // A square as high as the track, centred on the fill's edge, so half of it overhangs at
        // either end.
        handle = { at - box.height * 0.5f, box.y, box.height, box.height };
    }
    p.FillRect(*r, fill, fill_);
    p.FillRect(*r, handle, handle_);
}

}
