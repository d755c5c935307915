#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/DrawList.h"
#include "frontend/SdlForward.h"

namespace frontend {

// Text through SDL2_ttf in DejaVu Sans. Rendered strings are kept as
// textures while they are drawn every frame and dropped the frame after
// they are not.
class TextRenderer {
public:
    // Throws std::runtime_error naming the places searched when no font is found.
    explicit TextRenderer(SDL_Renderer* renderer);
    TextRenderer(SDL_Renderer* renderer, std::filesystem::path font);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The first existing file of the list; throws std::runtime_error naming
    // them all when there is none.
    static std::filesystem::path FindFont(std::span<const std::filesystem::path> candidates);
    // $QV_FONT, a bundled font among the resources, then the usual system places.
    static std::vector<std::filesystem::path> DefaultFontCandidates();

    const std::filesystem::path& FontPath() const { return fontPath_; }

    // Draws the command's text into its rect (SDL coordinates given), aligned
    // horizontally as asked and centred vertically, rotated about the rect's
    // centre by SDL's clockwise angle. A caret command also gets an
    // insertion mark after its text.
    void Draw(const engine::DrawCommand& command, float x, float y, float w, float h, double sdlAngle);
    void EndFrame();

    std::size_t CachedCount() const { return cache_.size(); }

private:
    struct Rendered {
        SDL_Texture* texture { nullptr };
        int width { 0 };
        int height { 0 };
        std::uint64_t usedFrame { 0 };
    };
    TTF_Font* Font(int pixelSize);
    Rendered& Render(const std::string& text, int pixelSize, engine::TextAlign align);

    SDL_Renderer* renderer_;
    std::filesystem::path fontPath_;
    std::map<int, TTF_Font*> fonts_;
    std::unordered_map<std::string, Rendered> cache_;
    std::uint64_t frame_ { 0 };
};

}
