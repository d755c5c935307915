/*
 * Draws text commands by rendering each string once into a white texture and copying it with the
 * command's colour, turn and alignment. Draw gets the texture from Render, which caches it and
 * takes its font from Font. Both Render and EndFrame use frame_: the first stamps entries with it,
 * the second drops those without the current stamp, so EndFrame belongs after all of a frame's
 * draws. The SDL renderer and SDL2_ttf must outlive this object, whose destructor still frees
 * textures and fonts.
 */
#include "frontend/TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/core/Log.h"

namespace frontend {

namespace {

std::filesystem::path ExecutableDir()
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty path, which makes DefaultFontCandidates leave out the
    // folder beside the program.
    return ec ? std::filesystem::path() : self.parent_path();
}

Uint8 Channel(float v) { return Uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void DrawCaret(SDL_Renderer* renderer, float x, float y, float width, float height, SDL_FPoint centre, double sdlAngle, SDL_Color c)
{
    // A focused field shows where typing goes, also while it is empty.
    double a = sdlAngle * 3.14159265358979323846 / 180.0;
    float cs = float(std::cos(a)), sn = float(std::sin(a));
    // With y down, a positive angle turns clockwise, as in SDL_RenderCopyExF, so caret and text
    // turn together: at 90 degrees a corner 10 to the right of the centre lands 10 below it.
    auto turn = [&](float px, float py) {
        float dx = px - centre.x, dy = py - centre.y;
        return SDL_FPoint { centre.x + dx * cs - dy * sn, centre.y + dx * sn + dy * cs };
    };
    SDL_Vertex v[4] = {
        { turn(x, y), c, { 0, 0 } },
        { turn(x + width, y), c, { 0, 0 } },
        { turn(x + width, y + height), c, { 0, 0 } },
        { turn(x, y + height), c, { 0, 0 } },
    };
    const int indices[6] = { 0, 1, 2, 0, 2, 3 };
    SDL_RenderGeometry(renderer, nullptr, v, 4, indices, 6);
}

}

std::vector<std::filesystem::path> TextRenderer::DefaultFontCandidates()
{
    // The order is the precedence, because FindFont returns the first regular file. A QV_FONT that
    // names no such file is passed over without an error if a later candidate exists.
    std::vector<std::filesystem::path> list;
    if (const char* env = std::getenv("QV_FONT"); env && *env)
        list.emplace_back(env);
    if (auto dir = ExecutableDir(); !dir.empty())
        list.push_back(dir / "resources" / "fonts" / "DejaVuSans.ttf");
    list.emplace_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    list.emplace_back("/usr/share/fonts/TTF/DejaVuSans.ttf");
    list.emplace_back("/usr/share/fonts/dejavu/DejaVuSans.ttf");
    list.emplace_back("/usr/local/share/fonts/DejaVuSans.ttf");
    return list;
}

std::filesystem::path TextRenderer::FindFont(std::span<const std::filesystem::path> candidates)
{
    std::string searched;
    for (const auto& path : candidates) {
        // With an error code, a path that cannot be examined counts as not found instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec))
            return path;
        searched += "\n  " + path.string();
    }
    throw std::runtime_error("DejaVu Sans not found (install fonts-dejavu-core or set QV_FONT); searched:" + searched);
}

TextRenderer::TextRenderer(SDL_Renderer* renderer)
    : TextRenderer(renderer, FindFont(DefaultFontCandidates()))
{
}

TextRenderer::TextRenderer(SDL_Renderer* renderer, std::filesystem::path font)
    : renderer_(renderer)
    , fontPath_(std::move(font))
{
    if (TTF_WasInit() == 0)
        throw std::logic_error("TextRenderer needs SDL2_ttf initialised");
    // Fail now, with the path, rather than at the first label.
    Font(16);
}

TextRenderer::~TextRenderer()
{
    for (auto& [key, r] : cache_)
        if (r.texture)
            SDL_DestroyTexture(r.texture);
    for (auto& [size, font] : fonts_)
        TTF_CloseFont(font);
}

// Opens a font once per pixel size and keeps it until destruction; EndFrame does not prune fonts.
// Draw's clamp to 1..512 bounds how many sizes it can open.
TTF_Font* TextRenderer::Font(int pixelSize)
{
    if (auto it = fonts_.find(pixelSize); it != fonts_.end())
        return it->second;
    TTF_Font* font = TTF_OpenFont(fontPath_.c_str(), pixelSize);
    if (!font)
        throw std::runtime_error("Cannot open font " + fontPath_.string() + ": " + TTF_GetError());
    fonts_.emplace(pixelSize, font);
    return font;
}

TextRenderer::Rendered& TextRenderer::Render(const std::string& text, int pixelSize, engine::TextAlign align)
{
    // Alignment is part of the key because it is baked into the layout of multi-line text. Size
    // and alignment are numbers ahead of the text, so colons in the text cannot make two keys
    // collide.
    std::string key = std::to_string(pixelSize) + ':' + std::to_string(int(align)) + ':' + text;
    auto [it, added] = cache_.try_emplace(std::move(key));
    Rendered& r = it->second;
    r.usedFrame = frame_;
    // This also returns an entry whose rendering failed, so a text drawn in every frame logs its
    // error once rather than each time.
    if (!added)
        return r;
    TTF_Font* font = Font(pixelSize);
    // The font is shared by all alignments of its size, so the setting is renewed before each new
    // rendering.
    TTF_SetFontWrappedAlign(font,
        align == engine::TextAlign::Center      ? TTF_WRAPPED_ALIGN_CENTER
            : align == engine::TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                : TTF_WRAPPED_ALIGN_LEFT);
    // White, so that one rendering serves every colour through the colour mod;
    // a wrap length of 0 breaks lines at newlines only.
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color { 255, 255, 255, 255 }, 0);
    if (!surface) {
        engine::Log::Error("Cannot render text '" + text + "': " + TTF_GetError());
        return r;
    }
    r.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    r.width = surface->w;
    r.height = surface->h;
    SDL_FreeSurface(surface);
    if (!r.texture)
        engine::Log::Error("Cannot upload text '" + text + "': " + SDL_GetError());
    else
        SDL_SetTextureBlendMode(r.texture, SDL_BLENDMODE_BLEND);
    return r;
}

void TextRenderer::Draw(const engine::DrawCommand& command, float x, float y, float w, float h, double sdlAngle)
{
    if ((command.text.empty() && !command.caret) || command.fontSize <= 0 || command.color.a <= 0)
        return;
    // The cache works in whole pixels: 15.5 becomes 16, and 0.3 is raised to 1.
    int size = int(std::lround(std::clamp(command.fontSize, 1.0f, 512.0f)));
    Rendered* r = command.text.empty() ? nullptr : &Render(command.text, size, command.align);
    if (r && !r->texture && !command.caret)
        return;
    float tw = r ? float(r->width) : 0.0f;
    // Empty text has no texture to measure, so the font's line height gives the caret its height.
    float th = r && r->height > 0 ? float(r->height) : float(TTF_FontHeight(Font(size)));
    float tx = x;
    if (command.align == engine::TextAlign::Center)
        tx = x + (w - tw) / 2;
    else if (command.align == engine::TextAlign::Right)
        tx = x + w - tw;
    // Size 16 gives a caret of 1 pixel, size 32 one of 3. In a rect 100 wide, text of 120 with a 1
    // pixel caret then starts at x - 21, which puts the caret in the last pixel column.
    float caretWidth = std::max(1.0f, std::round(float(size) / 12));
    // Typing past the end of the rect: the end, where the caret is, stays in view.
    if (command.caret && tx + tw + caretWidth > x + w)
        tx = x + w - tw - caretWidth;
    float ty = y + (h - th) / 2;
    // Rotate about the command rect's centre, not the text's own.
    SDL_FPoint centre { x + w / 2, y + h / 2 };
    const auto& c = command.color;
    if (r && r->texture) {
        SDL_FRect dst { tx, ty, tw, th };
        // SDL takes the pivot relative to the destination's corner: text 40 wide centred in a rect
        // 100 wide starts 30 in, so its pivot is at 20.
        SDL_FPoint about { centre.x - tx, centre.y - ty };
        // Set on every draw, since commands of different colours can share this texture.
        SDL_SetTextureColorMod(r->texture, Channel(c.r), Channel(c.g), Channel(c.b));
        SDL_SetTextureAlphaMod(r->texture, Channel(c.a));
        SDL_RenderCopyExF(renderer_, r->texture, nullptr, &dst, sdlAngle, &about,
            command.mirrorX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    }
    if (command.caret)
        DrawCaret(renderer_, tx + tw, ty, caretWidth, th, centre, sdlAngle,
            SDL_Color { Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a) });
}

void TextRenderer::EndFrame()
{
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.usedFrame == frame_) {
            ++it;
            continue;
        }
        if (it->second.texture)
            SDL_DestroyTexture(it->second.texture);
        it = cache_.erase(it);
    }
    // Entries drawn in this frame now carry an old stamp; the next EndFrame removes them unless
    // they are drawn again.
    ++frame_;
}

}
