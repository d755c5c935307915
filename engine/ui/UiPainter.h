#pragma once

#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/gfx/Color.h"
#include "engine/ui/DrawList.h"

namespace engine {

class LayoutRect;
class Texture;

// Turns a control's drawing, given in the own units of its LayoutRect, into
// draw commands in screen pixels (the box before rotation plus the angle),
// dimmed when the control is not interactable in effect.
class UiPainter {
public:
    UiPainter(DrawList& out, bool dimmed)
        : out_(out)
        , dimmed_(dimmed)
    {
    }

    bool Dimmed() const { return dimmed_; }
    // Pictures fade; fills and text turn grey, the text dark enough to read
    // (5:1 on the grey fill, 6:1 on a light background): a control that
    // cannot be used still says what it is.
    static Color Dim(Color c) { return { c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, c.a * 0.5f }; }
    static Color DimFill(Color c) { return { 0.882f, 0.898f, 0.914f, c.a }; }
    static Color DimText(Color c) { return { 0.310f, 0.365f, 0.420f, c.a }; }
    Color Tint(Color c) const { return dimmed_ ? Dim(c) : c; }

    // part is in the rectangle's own units (pivot at the origin).
    void FillRect(const LayoutRect& r, Rect part, Color c);
    void DrawTexture(const LayoutRect& r, Rect part, std::shared_ptr<const Texture> t, Rect uv, Color tint);
    void DrawText(const LayoutRect& r, Rect part, std::string text, float fontSize, Color c, TextAlign align);
    // Puts an insertion mark after the text just drawn.
    void MarkCaret();
    // Keeps the command just drawn inside part of the rectangle, where the
    // rectangle is upright on screen (a clip is axis-aligned).
    void ClipLast(const LayoutRect& r, Rect part);

private:
    struct Placed {
        Rect box;
        float rotation;
        float scaleY;
        bool mirrored;
    };
    static Placed Place(const LayoutRect& r, Rect part);

    DrawList& out_;
    bool dimmed_;
};

}
