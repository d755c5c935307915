#include "app/scene/MainScene.h"

#include "app/capture/TakePhoto.h"
#include "app/flow/Controller.h"
#include "app/scene/MainSceneRefs.h"
#include "app/scene/ShortcutKeys.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextureView.h"
#include "app/editing/ProcessPhotoController.h"
#include "app/scene/Theme.h"
#include "engine/core/Engine.h"
#include "engine/ui/DropDown.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiScaler.h"
#include "lib/ui/ChangeLanguage.h"

using namespace engine;

namespace {

// French first: a stored language the chooser does not offer shows the
// catalogue's fallback texts, French, and the chooser then starts on its
// first item, so it names what the screen shows.
constexpr OfferedLanguage offered[] {
    { "French", "Français", "fr" },
    { "English", "English", "en" },
    { "German", "Deutsch", "de" },
    { "Spanish", "Español", "es" },
    { "Italian", "Italiano", "it" },
    { "Portuguese", "Português", "pt" },
};

constexpr float chooserWidth = 220;
constexpr float captionWidth = 200;

void BuildLanguageChooser(SceneObject& header)
{
    auto& chooser = header.CreateChild("LanguageChooser");
    theme::Place(chooser, theme::Pinned(theme::right, { chooserWidth, theme::touch }, { -3 * theme::grid, 0 }));
    auto& list = chooser.AddComponent<DropDown>();
    list.SetFontSize(theme::bodySize);
    list.SetTextColor(theme::ink);
    list.SetBorderColor(theme::inkMuted);
    list.SetScrimColor({ theme::scrim.r, theme::scrim.g, theme::scrim.b, 0.3f });
    std::vector<DropDownItem> items;
    for (const auto& language : offered)
        items.push_back({ language.name, language.caption });
    list.SetItems(std::move(items));
    chooser.AddComponent<ChangeLanguage>();

    auto& caption = header.CreateChild("LanguageCaption");
    // Left of the chooser, two grid steps apart.
    theme::Place(caption,
        theme::Pinned(theme::right, { captionWidth, 5 * theme::grid }, { -(5 * theme::grid + chooserWidth), 0 }));
    theme::Text(caption, "LANGUAGE_CAPTION", theme::captionSize, theme::onPrimary, TextAlign::Right);
}

void Build(Engine& engine, const SceneValues& values)
{
    MainSceneRefs refs;
    refs.engine = &engine;
    refs.values = values;

    // Scene values are in place before any component is created, as when a
    // scene is loaded: the root stays inactive until everything is set.
    auto& canvas = engine.CreateObject("Canvas");
    canvas.SetActive(false);
    canvas.AddComponent<LayoutRect>().Stretch();
    auto& scaler = canvas.AddComponent<UiScaler>();
    scaler.SetMode(ScaleMode::ScaleWithScreenSize);
    scaler.SetReferenceResolution(theme::referenceResolution);
    // Halfway between width and height keeps a portrait tablet at the same
    // scale as a landscape one.
    scaler.SetMatchWidthOrHeight(0.5f);
    canvas.AddComponent<ImageView>().SetTint(theme::background);
    refs.canvas = &canvas;

    // The controller stays active on every screen, so routines it runs
    // survive screen switches.
    auto& controller = canvas.CreateChild("Controller");
    controller.SetTag("CONTROLLER");
    refs.controller = &controller;
    auto& flow = controller.AddComponent<Controller>();

    BuildHomeScreen(refs);
    if (refs.homeHeader)
        BuildLanguageChooser(*refs.homeHeader);
    BuildCaptureScreen(refs);
    BuildEditScreen(refs);
    BuildSendScreen(refs);
    BuildQualitySection(refs);
    BindShortcutKeys(refs);

    flow.SetHome(refs.home);
    flow.SetTakePhoto(refs.capture ? refs.capture->GetComponent<TakePhoto>() : nullptr);
    flow.SetProcessPhoto(refs.edit ? refs.edit->GetComponent<ProcessPhotoController>() : nullptr);

    canvas.SetActive(true);
}

}

std::span<const OfferedLanguage> OfferedLanguages() { return offered; }

std::string_view OfferedLanguageFor(std::string_view codeOrName)
{
    for (const auto& language : offered)
        if (codeOrName == language.code || codeOrName == language.name)
            return language.name;
    return {};
}

void BuildMainScene(Engine& engine) { Build(engine, SceneValues {}); }

std::function<void(Engine&)> MainSceneBuilder(SceneValues values)
{
    return [values = std::move(values)](Engine& engine) { Build(engine, values); };
}
