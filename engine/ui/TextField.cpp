/*
 * Edits one line of text at its end, with Change as the one place that writes the content. Typed
 * text, Backspace, SetText and a lowered limit all pass through it, so the limit and the change
 * notice apply alike. Focus is held by the engine's UiSystem: ending an edit clears it there,
 * which comes back as OnFocusLost and raises onEndEdit.
 */
#include "engine/ui/TextField.h"

#include "engine/core/Engine.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Utf8.h"

namespace engine {

namespace {
constexpr float padding = 6;
}

void TextField::SetText(std::string text, Notify notify) { Change(std::move(text), notify); }

void TextField::SetMaxLength(std::size_t n)
{
    maxLength_ = n;
    if (n && Utf8::CodePointCount(text_) > n)
        Change(text_, Notify::Yes);
}

void TextField::Change(std::string text, Notify notify)
{
    if (maxLength_)
        text = Utf8::Truncate(text, maxLength_);
    // Compared after the cut: with a limit of 3 and "abc" present, SetText("abcd") becomes "abc"
    // again and notifies nobody.
    if (text == text_)
        return;
    text_ = std::move(text);
    if (notify == Notify::Yes)
        onValueChanged.Invoke(this, text_);
}

bool TextField::IsFocused() const { return IsCreated() && GetEngine().Ui().Focused() == this; }

void TextField::Focus() { GetEngine().Ui().SetFocus(this); }

void TextField::EndEdit()
{
    // OnDisable comes through here too; without this test, disabling an idle field would take the
    // focus from another one.
    if (IsFocused())
        GetEngine().Ui().SetFocus(nullptr);
}

void TextField::OnClick(Vec2) { Focus(); }

void TextField::OnFocusLost()
{
    // Tearing the scene down is no end of an edit: listeners may already be gone.
    if (!GetEngine().IsQuitting())
        onEndEdit.Invoke(this, text_);
}

void TextField::OnKey(Key key)
{
    if (key == Key::Backspace) {
        std::string t = text_;
        Utf8::PopBack(t);
        Change(std::move(t), Notify::Yes);
    } else if (key == Key::Enter) {
        EndEdit();
    }
}

void TextField::OnText(const std::string& utf8)
{
    std::string add = Utf8::Printable(utf8);
    if (add.empty())
        return;
    if (maxLength_) {
        std::size_t have = Utf8::CodePointCount(text_);
        if (have >= maxLength_)
            return;
        // With a limit of 5 and 3 code points present, typing "xyz" adds "xy".
        add = Utf8::Truncate(add, maxLength_ - have);
    }
    Change(text_ + add, Notify::Yes);
}

void TextField::Draw(UiPainter& p) const
{
    auto* r = Layout();
    if (!r)
        return;
    Rect box = r->LocalRect();
    if (background_.a > 0)
        p.FillRect(*r, box, background_);
    Rect inner { box.x + padding, box.y, box.width - 2 * padding, box.height };
    bool focused = IsFocused();
    // A long entry stays inside the field instead of running over its neighbours.
    if (!text_.empty() || focused) {
        // A focused empty field hides its placeholder and draws its empty text, because MarkCaret
        // marks the last text command.
        p.DrawText(*r, inner, text_, fontSize_, textColor_, TextAlign::Left);
        p.ClipLast(*r, box);
    } else if (!placeholder_.empty()) {
        p.DrawText(*r, inner, placeholder_, fontSize_, placeholderColor_, TextAlign::Left);
        p.ClipLast(*r, box);
    }
    if (focused)
        p.MarkCaret();
}

}
