#include "frontend/TextureCache.h"

#include <SDL.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/gfx/Texture.h"

namespace frontend {

TextureCache::TextureCache(SDL_Renderer* renderer)
    : renderer_(renderer)
{
}

TextureCache::~TextureCache() { Clear(); }

namespace {
bool SameOwner(const std::weak_ptr<const engine::Texture>& a, const std::shared_ptr<const engine::Texture>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}
}

SDL_Texture* TextureCache::Get(const std::shared_ptr<const engine::Texture>& texture)
{
    if (!texture || texture->Width() <= 0 || texture->Height() <= 0)
        return nullptr;
    auto [it, added] = entries_.try_emplace(texture.get());
    Entry& entry = it->second;
    // The address of a freed texture can come back for a new one.
    if (!added && !SameOwner(entry.source, texture)) {
        Release(entry);
        entry = Entry {};
        added = true;
    }
    if (added) {
        entry.source = texture;
        Upload(entry, *texture);
    } else if (entry.version != texture->Version()) {
        Upload(entry, *texture);
    }
    return entry.texture;
}

void TextureCache::Upload(Entry& entry, const engine::Texture& texture)
{
    entry.version = texture.Version();
    ++uploads_;
    if (entry.texture && (entry.width != texture.Width() || entry.height != texture.Height()))
        Release(entry);
    if (!entry.texture) {
        entry.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
            texture.Width(), texture.Height());
        if (!entry.texture) {
            engine::Log::Error("Cannot upload texture '" + texture.Name() + "' (" + std::to_string(texture.Width()) + "x"
                + std::to_string(texture.Height()) + "): " + SDL_GetError());
            return;
        }
        entry.width = texture.Width();
        entry.height = texture.Height();
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    }
    if (SDL_UpdateTexture(entry.texture, nullptr, texture.Data().data(), texture.Width() * 4) != 0)
        engine::Log::Error(std::string("Cannot update texture '") + texture.Name() + "': " + SDL_GetError());
}

void TextureCache::Release(Entry& entry)
{
    if (entry.texture)
        SDL_DestroyTexture(entry.texture);
    entry.texture = nullptr;
}

void TextureCache::Prune()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.source.expired()) {
            Release(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::Clear()
{
    for (auto& [key, entry] : entries_)
        Release(entry);
    entries_.clear();
}

}
