/*
 * Builds the UI's draw list in the engine's drawing step and hands it to the renderer, unless
 * skipping is on and nothing changed. The constructor registers a callback that holds this, so the
 * destructor has to clear it. The last list and its texture versions are kept to compare the next
 * frame with.
 */
#include "frontend/EngineBridge.h"

#include "engine/core/Engine.h"
#include "engine/gfx/Texture.h"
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
    if (!drawing_)
        return;
    engine::DrawList next;
    engine_.Ui().BuildDrawList(next);
    std::vector<std::uint64_t> versions;
    for (const auto& command : next.commands)
        if (command.texture)
            versions.push_back(command.texture->Version());
    // The commands can compare equal while a texture's version has moved on, so both are checked.
    bool same = next.screenSize == list_.screenSize && next.commands == list_.commands && versions == versions_;
    list_ = std::move(next);
    versions_ = std::move(versions);
    drew_ = !skipUnchanged_ || forceRedraw_ || !same;
    forceRedraw_ = false;
    if (drew_)
        renderer_.Draw(list_);
}

}
