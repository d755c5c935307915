#pragma once

#include "app/scene/SceneValues.h"

namespace engine {
class Engine;
class SceneObject;
class Button;
}

// What the screen builders hand each other while the main scene is built.
// Each builder fills its own part; MainScene wires them together.
struct MainSceneRefs {
    engine::Engine* engine { nullptr };
    SceneValues values;

    engine::SceneObject* canvas { nullptr };     // the scaled UI root
    engine::SceneObject* controller { nullptr }; // tagged "CONTROLLER"

    engine::SceneObject* home { nullptr };
    engine::SceneObject* homeHeader { nullptr }; // the home screen's title bar
    engine::Button* transferButton { nullptr };  // opens the send screen

    engine::SceneObject* capture { nullptr };
    engine::SceneObject* edit { nullptr };
    engine::SceneObject* send { nullptr };
};

void BuildHomeScreen(MainSceneRefs& refs);
void BuildCaptureScreen(MainSceneRefs& refs);
void BuildEditScreen(MainSceneRefs& refs);
void BuildSendScreen(MainSceneRefs& refs);
// After the screens it adds to.
void BuildQualitySection(MainSceneRefs& refs);
