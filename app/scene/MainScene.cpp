#include "app/scene/MainScene.h"

#include "engine/core/Engine.h"
#include "engine/ui/DropDown.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "lib/ui/ChangeLanguage.h"
#include "lib/ui/TextTranslate.h"

namespace {

constexpr engine::Color ink { 0.12f, 0.22f, 0.35f, 1 };

engine::LayoutRect& Place(engine::SceneObject& o, engine::Vec2 anchor, engine::Vec2 pivot, engine::Vec2 position, engine::Vec2 size)
{
    auto& rect = o.AddComponent<engine::LayoutRect>();
    rect.SetAnchors(anchor, anchor);
    rect.SetPivot(pivot);
    rect.SetAnchoredPosition(position);
    rect.SetSizeDelta(size);
    return rect;
}

void Translated(engine::SceneObject& o, const char* label)
{
    o.AddComponent<TextTranslate>().SetLabel(label);
}

}

void BuildMainScene(engine::Engine& engine)
{
    // Scene values are in place before any component is created, as when a
    // scene is loaded: the root stays inactive until everything is set.
    auto& background = engine.CreateObject("Background");
    background.SetActive(false);
    background.AddComponent<engine::LayoutRect>().Stretch();
    background.AddComponent<engine::ImageView>().SetTint({ 0.93f, 0.94f, 0.95f, 1 });

    auto& title = engine.CreateObject("Title", &background);
    auto& rect = title.AddComponent<engine::LayoutRect>();
    rect.SetAnchors({ 0, 0.5f }, { 1, 0.5f });
    rect.SetSizeDelta({ 0, 80 });
    auto& label = title.AddComponent<engine::Label>("Quorvantelis");
    label.SetFontSize(56);
    label.SetAlignment(engine::TextAlign::Center);
    label.SetTextColor(ink);

    auto& subtitle = engine.CreateObject("Subtitle", &background);
    auto& subRect = subtitle.AddComponent<engine::LayoutRect>();
    subRect.SetAnchors({ 0, 0.5f }, { 1, 0.5f });
    subRect.SetAnchoredPosition({ 0, -60 });
    subRect.SetSizeDelta({ 0, 40 });
    auto& subLabel = subtitle.AddComponent<engine::Label>();
    subLabel.SetFontSize(24);
    subLabel.SetAlignment(engine::TextAlign::Center);
    subLabel.SetTextColor(ink);
    Translated(subtitle, "HOME_TITLE");

    auto& caption = engine.CreateObject("LanguageCaption", &background);
    Place(caption, { 1, 1 }, { 1, 1 }, { -236, -20 }, { 200, 36 });
    auto& captionLabel = caption.AddComponent<engine::Label>();
    captionLabel.SetFontSize(18);
    captionLabel.SetAlignment(engine::TextAlign::Right);
    captionLabel.SetTextColor(ink);
    Translated(caption, "LANGUAGE_CAPTION");

    auto& chooser = engine.CreateObject("LanguageChooser", &background);
    Place(chooser, { 1, 1 }, { 1, 1 }, { -20, -20 }, { 200, 36 });
    auto& list = chooser.AddComponent<engine::DropDown>();
    list.SetFontSize(18);
    list.SetTextColor(ink);
    list.SetItems({ { "English", "English" }, { "French", "Français" }, { "German", "Deutsch" }, { "Spanish", "Español" },
        { "Italian", "Italiano" }, { "Portuguese", "Português" } });
    chooser.AddComponent<ChangeLanguage>();

    background.SetActive(true);
}
