/*
 * Holds a text and its style; the setters only store, and Draw reads the fields afresh, so a
 * change shows the next time the label is drawn.
 */
#pragma once

#include <string>

#include "engine/gfx/Color.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/UiElement.h"

namespace engine {

// A line of text drawn in its LayoutRect.
class Label : public UiElement {
public:
    Label() = default;
    explicit Label(std::string text)
        : text_(std::move(text))
    {
    }
    QV_CLONEABLE(Label)

    const std::string& Text() const { return text_; }
    // Taken by value and moved in, so a caller that hands over a temporary causes no copy of the
    // characters.
    void SetText(std::string text) { text_ = std::move(text); }
    float FontSize() const { return fontSize_; }
    void SetFontSize(float size) { fontSize_ = size; }
    Color TextColor() const { return color_; }
    void SetTextColor(Color c) { color_ = c; }
    TextAlign Alignment() const { return align_; }
    void SetAlignment(TextAlign a) { align_ = a; }

protected:
    void Draw(UiPainter&) const override;

private:
    std::string text_;
    float fontSize_ { 16 };
    Color color_ { Color::Black() };
    TextAlign align_ { TextAlign::Left };
};

}
