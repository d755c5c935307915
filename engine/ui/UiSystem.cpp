/*
 * Routes pointer, key and text events to the scene's UI elements and gathers their drawing into
 * one list. Walk visits parents before children; drawing follows that order and hit testing keeps
 * the last match, so what is drawn later gets the press. A pointer's entry in pointers_ ties its
 * moves and release to the element first pressed. An open drop-down comes before the scene for
 * presses and Escape; other keys go to the focused element or, without one, to shortcuts. Elements
 * are held as Ref and read again after callbacks, which may have removed them.
 */
#include "engine/ui/UiSystem.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Guard.h"
#include "engine/device/DeviceServices.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/DropDown.h"
#include "engine/ui/KeyShortcut.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiElement.h"
#include "engine/ui/UiPainter.h"

namespace engine {

namespace {
// Pre-order over active objects; blocked tells whether a non-interactable
// element sits on the object or above it.
template<class F>
void Walk(const std::vector<std::unique_ptr<SceneObject>>& list, bool blocked, F&& f)
{
    // Indexing with the size read on each turn copes with a callback that adds objects to the
    // list, where a range-for would keep stale iterators.
    for (std::size_t i = 0; i < list.size(); ++i) {
        SceneObject& o = *list[i];
        if (!o.ActiveSelf() || o.IsDestroyed())
            continue;
        bool here = blocked;
        auto elements = o.GetComponents<UiElement>();
        // The whole object is checked before its first visit, since a non-interactable element
        // late in the list also locks those ahead of it.
        for (auto* e : elements)
            if (!e->Interactable() && e->Enabled())
                here = true;
        for (auto* e : elements)
            if (e->IsActiveAndEnabled())
                f(*e, here);
        Walk(o.Children(), here, f);
    }
}
}

UiSystem::UiSystem(Engine& engine)
    : engine_(engine)
{
}

UiSystem::~UiSystem() = default;

Vec2 UiSystem::ScreenSize() const
{
    if (auto* screen = engine_.Device().screen.get())
        return { float(screen->Width()), float(screen->Height()) };
    return screenSize_;
}

void UiSystem::SetScreenSize(Vec2 size)
{
    // Kept for when there is no device screen; with one, ScreenSize reports that screen's whole
    // pixels, so 1023.6 set here reads back from it and not from this copy.
    screenSize_ = size;
    if (auto* screen = engine_.Device().screen.get())
        screen->SetSize(int(std::lround(size.x)), int(std::lround(size.y)));
}

bool UiSystem::Usable(const UiElement* e) const { return e && e->IsActiveAndEnabled() && e->InteractableInHierarchy(); }

UiElement* UiSystem::ElementAt(Vec2 screen) const
{
    UiElement* top = nullptr;
    // A locked element is passed over and the press can reach what lies below it, unless it blocks
    // the pointer.
    Walk(engine_.Roots(), false, [&](UiElement& e, bool blocked) {
        if ((e.BlocksPointer() || (!blocked && e.ReceivesPointer())) && e.HitTest(screen))
            top = &e;
    });
    // A blocking element that takes no input itself swallows the press.
    return top && top->ReceivesPointer() && Usable(top) ? top : nullptr;
}

// The cast relies on SetOpenDropDown having stored a DropDown in this UiElement reference.
DropDown* UiSystem::OpenDropDown() const { return static_cast<DropDown*>(openDropDown_.Get()); }

void UiSystem::SetOpenDropDown(DropDown* d) { openDropDown_ = Ref<UiElement>(d); }

void UiSystem::SetFocus(UiElement* element)
{
    UiElement* old = focused_.Get();
    if (old == element)
        return;
    // Moved before the callbacks, so the old element no longer counts as focused while it handles
    // the loss. If that handler moves the focus again, the test below keeps OnFocus from an
    // element that has already lost it.
    focused_ = Ref<UiElement>(element);
    if (old)
        RunGuarded(old, [&] { old->OnFocusLost(); });
    if (element && focused_.Get() == element)
        RunGuarded(element, [&] { element->OnFocus(); });
}

UiElement* UiSystem::TextTarget() const
{
    auto* f = focused_.Get();
    return f && Usable(f) && f->TakesText() ? f : nullptr;
}

void UiSystem::DropUnusableFocus()
{
    if (auto* f = focused_.Get(); f && !Usable(f))
        SetFocus(nullptr);
}

void UiSystem::Deliver(std::vector<InputEvent>& events)
{
    for (auto& ev : events) {
        if (auto* p = std::get_if<PointerInput>(&ev))
            OnPointer(*p);
        else if (auto* k = std::get_if<KeyInput>(&ev))
            OnKey(*k);
        else if (auto* t = std::get_if<TextInput>(&ev))
            OnText(*t);
    }
}

void UiSystem::OnPointer(const PointerInput& in)
{
    Vec2 at = in.position;
    pointerPosition_ = at;
    using Phase = PointerInput::Phase;

    if (in.phase == Phase::Down) {
        // A press without the release of the previous one (a lost event)
        // still ends that drag, so no element is left dragging.
        if (auto prev = pointers_.find(in.pointerId); prev != pointers_.end()) {
            // Copied and erased first, so the callback runs with no entry left for the old press.
            Pointer stale = prev->second;
            pointers_.erase(prev);
            if (auto* t = stale.pressed.Get(); t && stale.dragging)
                RunGuarded(t, [&] { t->OnDragEnd(at); });
        }
        Pointer state;
        state.pressAt = at;
        DropDown* list = OpenDropDown();
        // A list that was disabled or locked while open must not capture the press, so it is
        // closed and the press goes on to the scene.
        if (list && !Usable(list)) {
            SetOpenDropDown(nullptr);
            list = nullptr;
        }
        if (list) {
            // A negative item means none was hit. A press on the drop-down's own rect but on no
            // item is handled below like a press on any control.
            int item = list->ItemAt(at);
            if (item >= 0 || !list->HitTest(at)) {
                // The open list covers everything: a press outside it only closes it.
                state.onList = true;
                state.listItem = item;
                if (item < 0)
                    SetOpenDropDown(nullptr);
                pointers_[in.pointerId] = state;
                return;
            }
        }
        UiElement* target = ElementAt(at);
        // A press elsewhere takes the focus away but does not give it; a control such as TextField
        // asks for it in OnClick.
        if (focused_ && focused_.Get() != target)
            SetFocus(nullptr);
        state.pressed = Ref<UiElement>(target);
        pointers_[in.pointerId] = state;
        if (target)
            RunGuarded(target, [&] { target->OnPointerDown(at); });
        return;
    }

    auto it = pointers_.find(in.pointerId);
    // Moves without a press, and the rest of a press that was dropped, end here with just the
    // position updated.
    if (it == pointers_.end())
        return;
    Pointer& state = it->second;
    // Locked during its press or drag (itself or a parent): the press is
    // dropped, so the control changes no value and reports no release.
    if (auto* t = state.pressed.Get(); t && !t->InteractableInHierarchy()) {
        pointers_.erase(it);
        return;
    }

    if (in.phase == Phase::Move) {
        UiElement* target = state.pressed.Get();
        if (!target || !target->ReceivesDrag())
            return;
        if (!state.dragging) {
            if (!Usable(target))
                return;
            Vec2 d = at - state.pressAt;
            // Small movements stay a click: with a threshold of 10, moving by (6, 8) is just far
            // enough to start a drag.
            if (std::hypot(d.x, d.y) < dragThreshold_)
                return;
            state.dragging = true;
            // The start is reported at the place of the press, and OnDrag below then brings the
            // element to the current position in the same event.
            RunGuarded(target, [&] { target->OnDragStart(state.pressAt); });
        }
        // OnDragStart may have removed or disabled the target.
        if ((target = state.pressed.Get()) && target->IsActiveAndEnabled())
            RunGuarded(target, [&] { target->OnDrag(at); });
        return;
    }

    // Up.
    Pointer done = state;
    // The entry goes before the callbacks, which work from the copy.
    pointers_.erase(it);
    if (done.onList) {
        DropDown* list = OpenDropDown();
        // Press and release must fall on the same item: pressing item 2 and lifting on item 3
        // picks nothing.
        if (list && done.listItem >= 0 && Usable(list) && list->ItemAt(at) == done.listItem)
            RunGuarded(list, [&] { list->Pick(done.listItem); });
        return;
    }
    UiElement* target = done.pressed.Get();
    if (!target)
        return;
    // The order is drag end, pointer up, click, with the target read again between them.
    if (done.dragging)
        RunGuarded(target, [&] { target->OnDragEnd(at); });
    if ((target = done.pressed.Get()) && target->IsActiveAndEnabled())
        RunGuarded(target, [&] { target->OnPointerUp(at); });
    // A drag is no click. An element that takes no drags never sets dragging, so it is clicked
    // however far the pointer strayed, as long as it is lifted over that element.
    if (!done.dragging && (target = done.pressed.Get()) && Usable(target) && ElementAt(at) == target)
        RunGuarded(target, [&] { target->OnClick(at); });
}

void UiSystem::OnKey(const KeyInput& in)
{
    if (!in.down)
        return;
    // The focused element may have been disabled or locked since the last event; it then loses the
    // focus and the key can go to a shortcut instead.
    DropUnusableFocus();
    // Escape undoes one layer per press: first the open list, then the focus, then it reaches the
    // shortcuts.
    if (in.key == Key::Escape && OpenDropDown()) {
        SetOpenDropDown(nullptr);
        return;
    }
    if (auto* f = focused_.Get()) {
        // Escape leaves the field being edited; the screen's way back
        // waits for a second press.
        if (in.key == Key::Escape)
            SetFocus(nullptr);
        else
            RunGuarded(f, [&] { f->OnKey(in.key); });
        return;
    }
    // A held key repeats for a focused element, so Backspace goes on deleting, but it triggers a
    // shortcut once.
    if (!in.repeat)
        PressShortcut(in.key);
}

void UiSystem::PressShortcut(Key key)
{
    // Unknown would otherwise match a shortcut whose trigger key is Unknown.
    if (key == Key::Unknown)
        return;
    std::vector<Ref<KeyShortcut>> found;
    auto collect = [&](auto& self, const std::vector<std::unique_ptr<SceneObject>>& list) -> void {
        for (auto& o : list) {
            if (!o->ActiveSelf() || o->IsDestroyed())
                continue;
            for (auto* s : o->GetComponents<KeyShortcut>())
                if (s->IsActiveAndEnabled() && s->TriggerKey() == key)
                    found.emplace_back(s);
            self(self, o->Children());
        }
    };
    collect(collect, engine_.Roots());
    // Topmost first; a control covered by a pop-up is out of reach, as it
    // is for a finger.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        KeyShortcut* s = it->Get();
        UiElement* target = s ? s->Target() : nullptr;
        LayoutRect* rect = target ? target->Layout() : nullptr;
        if (!rect || !Usable(target))
            continue;
        auto c = rect->GetWorldCorners();
        // The midpoint of two opposite corners is the centre even when the rect is turned.
        Vec2 centre { (c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f };
        // The target must be what a press at its centre would reach; otherwise the next shortcut
        // for the same key gets its turn.
        if (ElementAt(centre) != target)
            continue;
        RunGuarded(target, [&] { target->OnClick(centre); });
        return;
    }
}

void UiSystem::OnText(const TextInput& in)
{
    DropUnusableFocus();
    if (auto* f = focused_.Get())
        RunGuarded(f, [&] { f->OnText(in.utf8); });
}

void UiSystem::BuildDrawList(DrawList& out)
{
    out.Clear();
    out.screenSize = ScreenSize();
    Walk(engine_.Roots(), false, [&](UiElement& e, bool blocked) {
        // Each element gets its own painter, since dimming depends on the locks above it.
        UiPainter painter(out, blocked);
        RunGuarded(&e, [&] { e.Draw(painter); });
    });
    if (auto* list = OpenDropDown(); list && list->IsActiveAndEnabled()) {
        UiPainter painter(out, !list->InteractableInHierarchy());
        // DrawOverlay is protected in UiElement, which has UiSystem as a friend, so the call goes
        // through the base type.
        UiElement* e = list;
        RunGuarded(e, [&] { e->DrawOverlay(painter); });
    }
}

}
