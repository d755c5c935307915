#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "app/scene/SceneValues.h"

namespace engine {
class Engine;
}

// Builds the application's scene into the engine, with the default values.
void BuildMainScene(engine::Engine& engine);

// A scene builder for Engine::LoadScene with these values.
std::function<void(engine::Engine&)> MainSceneBuilder(SceneValues values);

// The languages the chooser offers, in its order: the catalogue's language
// name, the chooser's caption, and the two-letter code of --language.
struct OfferedLanguage {
    const char* name;
    const char* caption;
    const char* code;
};
std::span<const OfferedLanguage> OfferedLanguages();
// The language name for a two-letter code or a name the chooser offers;
// empty when it offers none such.
std::string_view OfferedLanguageFor(std::string_view codeOrName);
