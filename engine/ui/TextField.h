#pragma once

#include <cstddef>
#include <string>

#include "engine/gfx/Color.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Listeners.h"
#include "engine/ui/UiElement.h"

namespace engine {

// A single-line text input. A click focuses it; typed UTF-8 text is
// appended, Backspace removes the last code point, Enter (or focus moving
// elsewhere) ends the edit. The placeholder shows while the content is empty.
class TextField : public UiElement {
public:
    QV_CLONEABLE(TextField)

    // The content, never the placeholder.
    const std::string& Text() const { return text_; }
    // The maximum length applies; typed text is filtered, this is not.
    void SetText(std::string text, Notify notify = Notify::Yes);
    const std::string& Placeholder() const { return placeholder_; }
    void SetPlaceholder(std::string text) { placeholder_ = std::move(text); }
    // In code points; 0 for no limit.
    std::size_t MaxLength() const { return maxLength_; }
    void SetMaxLength(std::size_t n);

    bool IsFocused() const;
    void Focus();
    // Drops the focus, which raises onEndEdit.
    void EndEdit();

    float FontSize() const { return fontSize_; }
    void SetFontSize(float s) { fontSize_ = s; }
    Color TextColor() const { return textColor_; }
    void SetTextColor(Color c) { textColor_ = c; }
    Color PlaceholderColor() const { return placeholderColor_; }
    void SetPlaceholderColor(Color c) { placeholderColor_ = c; }
    Color BackgroundColor() const { return background_; }
    void SetBackgroundColor(Color c) { background_ = c; }

    Listeners<const std::string&> onValueChanged;
    Listeners<const std::string&> onEndEdit;

    bool ReceivesPointer() const override { return true; }
    bool Focusable() const override { return true; }
    bool TakesText() const override { return true; }

protected:
    void OnDisable() override { EndEdit(); }
    void Draw(UiPainter&) const override;
    void OnClick(Vec2) override;
    void OnFocusLost() override;
    void OnKey(Key) override;
    void OnText(const std::string&) override;

private:
    void Change(std::string text, Notify notify);

    std::string text_;
    std::string placeholder_;
    std::size_t maxLength_ { 0 };
    float fontSize_ { 16 };
    Color textColor_ { Color::Black() };
    Color placeholderColor_ { 0.5f, 0.5f, 0.5f, 1 };
    Color background_ { Color::White() };
};

}
