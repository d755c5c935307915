#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextField.h"
#include "lib/ui/InputTranslate.h"
#include "lib/ui/TextTranslate.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/TempDir.h"

namespace uitest {

// The packaged catalogue of these tests: English, French (the catalogue's
// fallback) and German, with one label that only French has.
constexpr std::string_view catalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <language name="English">
    <text label="TITLE">Photos</text>
    <text label="NAME">Patient name</text>
  </language>
  <language name="French">
    <text label="TITLE">Photos du patient</text>
    <text label="NAME">Nom du patient</text>
    <text label="HINT">Tenez l'appareil immobile</text>
  </language>
  <language name="German">
    <text label="TITLE">Aufnahmen</text>
    <text label="NAME">Name des Patienten</text>
  </language>
</root>
)";

// A scene whose packaged resources hold the catalogue above, with settings
// in memory: the stored language (none for a first run) and the device's.
class TranslationScene {
public:
    explicit TranslationScene(std::optional<std::string> stored = "English", std::string device = "English")
    {
        dir.Write("translations.data.xml", catalogue);
        h.UseResources(dir.Path());
        h.UseMemorySettings();
        if (stored)
            h.Device().settings->SetString("Lang", *stored);
        h.Device().application->SetDeviceLanguage(std::move(device));
    }

    std::optional<std::string> Stored() { return h.Device().settings->GetString("Lang"); }
    void Store(const std::string& lang) { h.Device().settings->SetString("Lang", lang); }

    // An object with a text label and its translated element, set up as
    // the scene would before the element is created.
    engine::Label& AddText(const std::string& name, const std::string& label, engine::SceneObject* parent = nullptr)
    {
        auto& object = h.Create(name, parent);
        auto& text = object.AddComponent<engine::Label>();
        auto element = std::make_unique<TextTranslate>();
        element->SetLabel(label);
        object.AddComponent(std::move(element));
        return text;
    }
    engine::TextField& AddInput(const std::string& name, const std::string& label, engine::Vec2 at = {})
    {
        auto& object = h.Create(name);
        auto& rect = object.AddComponent<engine::LayoutRect>();
        Place(rect, at);
        auto& field = object.AddComponent<engine::TextField>();
        field.SetPlaceholder("...");
        auto element = std::make_unique<InputTranslate>();
        element->SetLabel(label);
        object.AddComponent(std::move(element));
        return field;
    }

    // A 200x40 rectangle whose bottom-left corner is at the screen point.
    static void Place(engine::LayoutRect& rect, engine::Vec2 bottomLeft)
    {
        rect.SetAnchors({ 0, 0 }, { 0, 0 });
        rect.SetPivot({ 0, 0 });
        rect.SetSize({ 200, 40 });
        rect.SetAnchoredPosition(bottomLeft);
    }

    qvtest::TempDir dir;
    qvtest::SceneHarness h;
};

}
