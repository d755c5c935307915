#include "app/scene/ShortcutKeys.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/scene/MainSceneRefs.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/KeyShortcut.h"

using namespace engine;

namespace {

// The objects by the names the screen builders give them: a missing one
// is a scene that changed under the bindings, better found at start.
SceneObject& At(SceneObject* screen, std::initializer_list<std::string_view> path)
{
    if (!screen)
        throw std::logic_error("Shortcut keys: a screen is missing");
    SceneObject* o = screen;
    std::string where = screen->Name();
    for (auto name : path) {
        SceneObject* next = nullptr;
        for (std::size_t i = 0; i < o->ChildCount() && !next; ++i)
            if (o->Child(i).Name() == name)
                next = &o->Child(i);
        where += "/" + std::string(name);
        if (!next)
            throw std::logic_error("Shortcut keys: no object " + where);
        o = next;
    }
    return *o;
}

}

void AddShortcutKey(SceneObject& control, Key key) { control.AddComponent<KeyShortcut>().SetTriggerKey(key); }

void BindShortcutKeys(MainSceneRefs& refs)
{
    AddShortcutKey(At(refs.home, { "ResetPopUp", "Card", "Buttons", "No" }), Key::Escape);
    AddShortcutKey(At(refs.home, { "DeletePopUp", "Card", "Buttons", "No" }), Key::Escape);

    AddShortcutKey(At(refs.capture, { "Header", "Back" }), Key::Escape);
    AddShortcutKey(At(refs.capture, { "TakeHorizontal", "ShutterColumn", "Shutter" }), Key::Enter);
    AddShortcutKey(At(refs.capture, { "TakeVertical", "ShutterBar", "Shutter" }), Key::Enter);

    // Only the crop and the adjustments under way: the screen itself has
    // no way back that keeps nothing and loses nothing.
    AddShortcutKey(At(refs.edit, { "RetakePopUp", "Card", "Buttons", "No" }), Key::Escape);
    for (const char* bar : { "CropBar", "AdjustBar" }) {
        AddShortcutKey(At(refs.edit, { bar, "Cancel" }), Key::Escape);
        AddShortcutKey(At(refs.edit, { bar, "Confirm" }), Key::Enter);
    }

    // Leaving the send screen loses nothing (the slots keep their photos);
    // the uploading pop-up has no key: it blocks them until it is replaced.
    AddShortcutKey(At(refs.send, { "Header", "Back" }), Key::Escape);
    for (const char* popUp : { "PopUpFinish", "PopUpRefused", "PopUpError", "PopUpUnconfirmed", "PopUpIdentity" })
        AddShortcutKey(At(refs.send, { popUp, "Card", "Buttons", "Close" }), Key::Escape);
    for (const char* question : { "PopUpResend", "PopUpIncomplete", "PopUpUnpaired" })
        AddShortcutKey(At(refs.send, { question, "Card", "Buttons", "No" }), Key::Escape);
    AddShortcutKey(At(refs.send, { "PopUpPair", "Card", "Buttons", "Cancel" }), Key::Escape);
    AddShortcutKey(At(refs.send, { "PopUpPair", "Card", "Buttons", "Pair" }), Key::Enter);
}
