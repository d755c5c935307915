#include "app/scene/MainScene.h"

#include "engine/core/Engine.h"

void BuildMainScene(engine::Engine& engine)
{
    engine.CreateObject("Background");
}
