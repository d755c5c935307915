/*
 * Turns an engine draw list into SDL draw calls. A frame sets the scale, derives the screen size
 * and clears, then takes the commands in list order: empty ones are skipped, the clip is applied,
 * and the rectangle, texture or text is drawn in SDL's top-left coordinates. Clip and blend mode
 * are state on the one SDL renderer, so a step can depend on what an earlier one left set. Cache
 * upkeep comes last.
 */
#include "frontend/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/gfx/Texture.h"

namespace frontend {

namespace {

// Rounds to nearest after clamping: 0.5 becomes 127.5 and then 128, and anything above 1 gives
// 255.
Uint8 Channel(float v) { return Uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color ToSdl(engine::Color c) { return { Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a) }; }

// The engine turns counter-clockwise with y up; SDL's angle is clockwise
// with y down, which looks the same way round on screen only negated.
double SdlAngle(float degrees) { return -double(degrees); }

}

Renderer::Renderer(SDL_Renderer* target)
    : target_(target)
    , textures_(target)
    , text_(target)
{
}

Renderer::Renderer(SDL_Renderer* target, std::filesystem::path font)
    : target_(target)
    , textures_(target)
    , text_(target, std::move(font))
{
}

Renderer::~Renderer() = default;

engine::Vec2 Renderer::OutputSize() const
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(target_, &w, &h);
    return { float(w), float(h) };
}

void Renderer::Draw(const engine::DrawList& list)
{
    SDL_RenderSetScale(target_, zoom_, zoom_);
    engine::Vec2 output = OutputSize();
    // The output size is in real pixels whatever the scale, so dividing by the zoom gives the
    // screen the commands are placed on: 640 x 400 pixels at zoom 0.5 make a 1280 x 800 screen.
    ScreenSpace screen({ output.x / zoom_, output.y / zoom_ });
    // A picture never needs more pixels than twice the screen's.
    textures_.SetPixelLimit(std::size_t(2.0f * screen.PixelSize().x * screen.PixelSize().y));
    SDL_RenderSetClipRect(target_, nullptr);
    SDL_Color bg = ToSdl(background_);
    SDL_SetRenderDrawColor(target_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(target_);
    SDL_SetRenderDrawBlendMode(target_, SDL_BLENDMODE_BLEND);

    for (const auto& command : list.commands) {
        if (command.rect.width <= 0 || command.rect.height <= 0)
            continue;
        if (!ApplyClip(command, screen))
            continue;
        switch (command.kind) {
        case engine::DrawCommand::Kind::Rect:
            DrawRect(command, screen);
            break;
        case engine::DrawCommand::Kind::Texture:
            DrawTexture(command, screen);
            break;
        case engine::DrawCommand::Kind::Text: {
            auto r = screen.ToSdl(command.rect);
            text_.Draw(command, r.x, r.y, r.w, r.h, SdlAngle(command.rotation));
            break;
        }
        }
    }
    SDL_RenderSetClipRect(target_, nullptr);
    text_.EndFrame();
    textures_.Prune();
}

bool Renderer::ApplyClip(const engine::DrawCommand& command, const ScreenSpace& screen)
{
    // A clip without width means no clipping, so the previous command's clip is lifted. A clip
    // with width but no height comes out empty below and hides the command instead.
    if (command.clip.width <= 0) {
        SDL_RenderSetClipRect(target_, nullptr);
        return true;
    }
    // SDL clips to whole pixels: round each edge, so that abutting clip
    // rects share their boundary pixel row exactly once.
    auto r = screen.ToSdl(command.clip);
    // Two clips meeting at y = 20.6 both round that edge to 21, so one ends where the next starts.
    // Rounding position and height separately could leave a gap or an overlap.
    int x0 = int(std::lround(r.x)), y0 = int(std::lround(r.y));
    int x1 = int(std::lround(r.x + r.w)), y1 = int(std::lround(r.y + r.h));
    if (x1 <= x0 || y1 <= y0)
        return false;
    SDL_Rect clip { x0, y0, x1 - x0, y1 - y0 };
    SDL_RenderSetClipRect(target_, &clip);
    return true;
}

void Renderer::DrawRect(const engine::DrawCommand& command, const ScreenSpace& screen)
{
    SDL_Color c = ToSdl(command.color);
    if (c.a == 0)
        return;
    if (command.rotation == 0) {
        auto r = screen.ToSdl(command.rect);
        SDL_FRect rect { r.x, r.y, r.w, r.h };
        SDL_SetRenderDrawColor(target_, c.r, c.g, c.b, c.a);
        SDL_SetRenderDrawBlendMode(target_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderFillRectF(target_, &rect);
        // The rotated path below sets no mode of its own: SDL_RenderGeometry without a texture
        // uses the renderer's draw blend mode, so blending must be back on.
        SDL_SetRenderDrawBlendMode(target_, SDL_BLENDMODE_BLEND);
        return;
    }
    const auto& rc = command.rect;
    engine::Vec2 centre { rc.x + rc.width / 2, rc.y + rc.height / 2 };
    // The turn happens in engine space, before the y flip, so the angle goes in as it is, without
    // SdlAngle.
    auto turn = engine::Affine2::TRS(centre, command.rotation, { 1, 1 });
    engine::Vec2 corners[4] = {
        { -rc.width / 2, -rc.height / 2 },
        { rc.width / 2, -rc.height / 2 },
        { rc.width / 2, rc.height / 2 },
        { -rc.width / 2, rc.height / 2 },
    };
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        auto p = screen.ToSdl(turn.Apply(corners[i]));
        vertices[i] = SDL_Vertex { SDL_FPoint { p.x, p.y }, c, SDL_FPoint { 0, 0 } };
    }
    const int indices[6] = { 0, 1, 2, 0, 2, 3 };
    SDL_RenderGeometry(target_, nullptr, vertices, 4, indices, 6);
}

void Renderer::DrawTexture(const engine::DrawCommand& command, const ScreenSpace& screen)
{
    const auto& uv = command.uv;
    auto r = screen.ToSdl(command.rect);
    // A negative extent shows that rectangle mirrored (a front camera's preview).
    float u0 = uv.x, u1 = uv.x + uv.width, v0 = uv.y, v1 = uv.y + uv.height;
    // Two horizontal mirrors cancel out: a negative uv width together with the command's mirrorX
    // draws the picture unmirrored.
    bool mirrorX = (u1 < u0) != command.mirrorX, mirrorY = v1 < v0;
    if (u1 < u0)
        std::swap(u0, u1);
    if (v1 < v0)
        std::swap(v0, v1);
    // The size the whole texture would have on the screen.
    float drawnW = u1 > u0 ? r.w / (u1 - u0) : 0, drawnH = v1 > v0 ? r.h / (v1 - v0) : 0;
    // A rect 200 wide showing half the texture's width asks for 400, the width the whole picture
    // would need at that scale.
    auto upload = textures_.Get(command.texture, std::ceil(drawnW), std::ceil(drawnH));
    if (!upload)
        return;
    // Uploads hold their rows top-down and a uv rect is measured from the
    // bottom: its top edge v1 is the upload's row (1 - v1) * height.
    int sx0 = int(std::lround(std::clamp(u0, 0.0f, 1.0f) * float(upload.width)));
    int sx1 = int(std::lround(std::clamp(u1, 0.0f, 1.0f) * float(upload.width)));
    // With v0 = 0.25, v1 = 1 and 100 rows, sy0 is 0 and sy1 is 75.
    int sy0 = int(std::lround((1.0f - std::clamp(v1, 0.0f, 1.0f)) * float(upload.height)));
    int sy1 = int(std::lround((1.0f - std::clamp(v0, 0.0f, 1.0f)) * float(upload.height)));
    if (sx1 <= sx0 || sy1 <= sy0)
        return;
    SDL_Texture* texture = upload.texture;
    SDL_Rect src { sx0, sy0, sx1 - sx0, sy1 - sy0 };
    SDL_FRect dst { r.x, r.y, r.w, r.h };
    SDL_Color tint = ToSdl(command.color);
    // Modulation and blend mode stay on the texture, which a later command may draw again, so each
    // draw sets them all afresh.
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    // A software renderer blends pixel by pixel even where nothing shows through.
    SDL_SetTextureBlendMode(texture, upload.opaque && tint.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    int flip = (mirrorY ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE) | (mirrorX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    // The null centre turns the picture about the middle of dst, as DrawRect does with its
    // rectangle.
    SDL_RenderCopyExF(target_, texture, &src, &dst, SdlAngle(command.rotation), nullptr, SDL_RendererFlip(flip));
}

}
