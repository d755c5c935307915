#pragma once

#include <filesystem>
#include <optional>

#include "engine/gfx/Color.h"
#include "engine/ui/DrawList.h"
#include "frontend/ScreenSpace.h"
#include "frontend/SdlForward.h"
#include "frontend/TextRenderer.h"
#include "frontend/TextureCache.h"

namespace frontend {

// Renders the engine's draw list on an SDL renderer (a window's or a
// software one on a surface). The target's pixel size is the screen size,
// times the zoom.
class Renderer {
public:
    // Uses the default font search; throws std::runtime_error when no font is found.
    explicit Renderer(SDL_Renderer* target);
    Renderer(SDL_Renderer* target, std::filesystem::path font);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears to the background and draws the list back to front; the caller
    // presents.
    void Draw(const engine::DrawList& list);

    // The target's size in pixels.
    engine::Vec2 OutputSize() const;
    // Target pixels per screen pixel: below 1 the screen is drawn smaller
    // (a tablet's screen that the desktop cannot show whole).
    void SetZoom(float zoom) { zoom_ = zoom; }
    float Zoom() const { return zoom_; }
    TextureCache& Textures() { return textures_; }
    TextRenderer& Text() { return text_; }
    void SetBackground(engine::Color c) { background_ = c; }

private:
    void DrawRect(const engine::DrawCommand& command, const ScreenSpace& screen);
    void DrawTexture(const engine::DrawCommand& command, const ScreenSpace& screen);
    bool ApplyClip(const engine::DrawCommand& command, const ScreenSpace& screen);

    SDL_Renderer* target_;
    TextureCache textures_;
    TextRenderer text_;
    engine::Color background_ { 0.08f, 0.09f, 0.11f, 1 };
    float zoom_ { 1 };
};

}
