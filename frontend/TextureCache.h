#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/SdlForward.h"

namespace engine {
class Texture;
}

namespace frontend {

// The SDL textures of the engine textures the screen draws. A texture is
// uploaded the first time it is drawn and again only when its Version()
// changes (each Apply()). A picture drawn smaller than it is goes up at the
// size it is drawn at, box-reduced on the way (never more pixels than the
// limit, twice the screen's). A new picture takes over the SDL texture of
// one of the same size that is gone, so that a preview replaced at every
// slider step costs an upload, not a new texture. Uploads hold
// their rows top-down, as the screen shows them.
class TextureCache {
public:
    explicit TextureCache(SDL_Renderer* renderer);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    struct Upload {
        SDL_Texture* texture { nullptr };
        int width { 0 }; // the upload's size, at most the engine texture's
        int height { 0 };
        // Every pixel has alpha 255: drawn untinted it needs no blending.
        bool opaque { false };
        explicit operator bool() const { return texture != nullptr; }
    };

    // The upload for drawing the whole texture at drawnWidth x drawnHeight
    // pixels (0: at its own size). Empty when there is no texture or it
    // cannot be uploaded (logged).
    Upload Get(const std::shared_ptr<const engine::Texture>& texture, float drawnWidth = 0, float drawnHeight = 0);
    // Ends a frame: frees the uploads that were not drawn since the last call.
    void Prune();
    void Clear();
    // Most pixels one reduced upload may have.
    void SetPixelLimit(std::size_t pixels) { pixelLimit_ = pixels; }

    std::size_t Size() const { return entries_.size(); }
    std::uint64_t UploadCount() const { return uploads_; }
    // SDL textures made so far; fewer than uploads when they are reused.
    std::uint64_t CreateCount() const { return creates_; }
    // Bytes held by the SDL textures.
    std::size_t HeldBytes() const;

private:
    struct Entry {
        const engine::Texture* key { nullptr };
        std::weak_ptr<const engine::Texture> source;
        SDL_Texture* texture { nullptr };
        int width { 0 };
        int height { 0 };
        std::uint64_t version { 0 };
        bool opaque { false };
        bool drawn { false };
    };
    struct Size2 {
        int width;
        int height;
    };
    Size2 Wanted(const engine::Texture& texture, float drawnWidth, float drawnHeight) const;
    Entry* Find(const std::shared_ptr<const engine::Texture>& texture);
    Entry* Spare(Size2 size);
    bool Resize(Entry& entry, Size2 size, const engine::Texture& texture);
    void Fill(Entry& entry, const engine::Texture& texture);
    static void Release(Entry& entry);

    SDL_Renderer* renderer_;
    std::vector<Entry> entries_;
    std::size_t pixelLimit_ { 0 };
    std::uint64_t uploads_ { 0 };
    std::uint64_t creates_ { 0 };
};

}
