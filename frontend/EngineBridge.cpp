#include "frontend/EngineBridge.h"

#include "engine/core/Engine.h"
#include "engine/ui/UiSystem.h"
#include "frontend/Renderer.h"

namespace frontend {

EngineBridge::EngineBridge(engine::Engine& engine, Renderer& renderer, engine::Vec2 screenSize)
    : engine_(engine)
    , renderer_(renderer)
{
    SetScreenSize(screenSize);
    engine_.SetDrawCallback([this](engine::Engine&) { Draw(); });
}

EngineBridge::~EngineBridge() { engine_.SetDrawCallback({}); }

void EngineBridge::SetScreenSize(engine::Vec2 size)
{
    screenSize_ = size;
    engine_.Ui().SetScreenSize(size);
}

void EngineBridge::Draw()
{
    engine_.Ui().BuildDrawList(list_);
    renderer_.Draw(list_);
}

}
