#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "frontend/SdlForward.h"

namespace engine {
class Texture;
}

namespace frontend {

// One SDL texture per engine texture, uploaded the first time it is drawn
// and again only when its Version() changes (each Apply()). Rows are
// uploaded as they are stored, bottom-up; the renderer flips at draw time.
class TextureCache {
public:
    explicit TextureCache(SDL_Renderer* renderer);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Nullptr when the texture is empty or cannot be uploaded (logged once
    // per version).
    SDL_Texture* Get(const std::shared_ptr<const engine::Texture>& texture);
    // Frees the uploads of engine textures nobody holds any more.
    void Prune();
    void Clear();

    std::size_t Size() const { return entries_.size(); }
    std::uint64_t UploadCount() const { return uploads_; }

private:
    struct Entry {
        std::weak_ptr<const engine::Texture> source;
        SDL_Texture* texture { nullptr };
        int width { 0 };
        int height { 0 };
        std::uint64_t version { 0 };
    };
    void Upload(Entry& entry, const engine::Texture& texture);
    static void Release(Entry& entry);

    SDL_Renderer* renderer_;
    std::unordered_map<const engine::Texture*, Entry> entries_;
    std::uint64_t uploads_ { 0 };
};

}
