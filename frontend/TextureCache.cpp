/*
 * Keeps one SDL texture for each engine texture that is drawn, and makes or refills it only when
 * the picture, its version or its drawn size calls for it. Get works out the wanted size, looks
 * for an entry of the same picture, then for a reusable one, and passes the result through Resize
 * and Fill. The drawn mark of an entry is set by Get and read and cleared by Prune, so Prune has
 * to run once after each frame. Entries own their SDL textures but have no destructor, so Release
 * must come before an entry with a texture is removed.
 */
#include "frontend/TextureCache.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/gfx/Downscale.h"
#include "engine/gfx/Texture.h"

namespace frontend {

namespace {

// Compares control blocks, which works on an expired weak_ptr too. A new texture allocated at the
// address of a dead one is therefore not taken for it, though the raw key matches.
bool SameOwner(const std::weak_ptr<const engine::Texture>& a, const std::shared_ptr<const engine::Texture>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

// One side of the upload: 99.2 drawn of 640 gives 100, and 5000 drawn of 640 gives 640. Taking the
// minimum before the cast keeps the float within int range, and the clamp needs own to be at least
// 1, which Get checks first.
int Side(float drawn, int own)
{
    // Written as a negation so that NaN also falls back to the picture's own size.
    if (!(drawn > 0))
        return own;
    return std::clamp(int(std::ceil(std::min(drawn, float(own)))), 1, own);
}

}

TextureCache::TextureCache(SDL_Renderer* renderer)
    : renderer_(renderer)
{
}

// The renderer must still exist here, since destroying an SDL renderer frees its textures as well.
TextureCache::~TextureCache() { Clear(); }

TextureCache::Size2 TextureCache::Wanted(const engine::Texture& texture, float drawnWidth, float drawnHeight) const
{
    Size2 s { Side(drawnWidth, texture.Width()), Side(drawnHeight, texture.Height()) };
    double pixels = double(s.width) * double(s.height);
    // A limit of 0 means no limit. Both sides shrink by the same root: 4000x3000 with a limit of
    // 3,000,000 gives k = 0.5 and 2000x1500.
    if (pixelLimit_ > 0 && pixels > double(pixelLimit_)) {
        double k = std::sqrt(double(pixelLimit_) / pixels);
        s.width = std::max(1, int(double(s.width) * k));
        s.height = std::max(1, int(double(s.height) * k));
    }
    return s;
}

TextureCache::Entry* TextureCache::Find(const std::shared_ptr<const engine::Texture>& texture)
{
    for (Entry& e : entries_)
        if (e.key == texture.get() && SameOwner(e.source, texture))
            return &e;
    return nullptr;
}

TextureCache::Entry* TextureCache::Spare(Size2 size)
{
    // Only one whose picture is gone: every other entry was drawn by the
    // last frame and is likely to be drawn again in this one.
    for (Entry& e : entries_)
        if (!e.drawn && e.texture && e.width == size.width && e.height == size.height && e.source.expired())
            return &e;
    return nullptr;
}

// The cache keeps ownership of the returned SDL texture; a later Get that resizes the entry, Prune
// or Clear can destroy it, so callers should ask again each frame.
TextureCache::Upload TextureCache::Get(const std::shared_ptr<const engine::Texture>& texture, float drawnWidth, float drawnHeight)
{
    if (!texture || texture->Width() <= 0 || texture->Height() <= 0)
        return {};
    Size2 wanted = Wanted(*texture, drawnWidth, drawnHeight);
    Entry* entry = Find(texture);
    if (entry) {
        bool fresh = entry->version == texture->Version() && entry->texture;
        // The upload must cover the wanted size on both sides. If not yet drawn this frame, it may
        // also have at most twice the wanted pixels: 1000x1000 is kept for 800x800 (limit
        // 1,280,000) but reduced again for 700x700 (limit 980,000).
        bool keep = entry->width >= wanted.width && entry->height >= wanted.height;
        if (entry->drawn) // drawn twice in one frame: the larger of the two sizes
            wanted = { std::max(wanted.width, entry->width), std::max(wanted.height, entry->height) };
        else // far larger than needed now: reduce again
            keep = keep && double(entry->width) * entry->height <= 2.0 * wanted.width * wanted.height;
        if (!fresh || !keep) {
            if (!Resize(*entry, wanted, *texture))
                return {};
            entry->version = texture->Version();
            Fill(*entry, *texture);
        }
        entry->drawn = true;
        return { entry->texture, entry->width, entry->height, entry->opaque };
    }
    entry = Spare(wanted);
    if (!entry) {
        entries_.emplace_back();
        entry = &entries_.back();
    }
    entry->key = texture.get();
    entry->source = texture;
    entry->drawn = true;
    if (!Resize(*entry, wanted, *texture)) {
        // A failed Resize leaves no SDL texture behind, so the entry can be erased without
        // Release. The index comes from the pointer's distance to the start of the vector.
        entries_.erase(entries_.begin() + (entry - entries_.data()));
        return {};
    }
    entry->version = texture->Version();
    Fill(*entry, *texture);
    return { entry->texture, entry->width, entry->height, entry->opaque };
}

bool TextureCache::Resize(Entry& entry, Size2 size, const engine::Texture& texture)
{
    // An equal size keeps the SDL texture, which is what makes a changed version or a spare entry
    // cost an upload alone.
    if (entry.texture && entry.width == size.width && entry.height == size.height)
        return true;
    Release(entry);
    entry.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
    if (!entry.texture) {
        engine::Log::Error("Cannot upload texture '" + texture.Name() + "' (" + std::to_string(size.width) + "x"
            + std::to_string(size.height) + "): " + SDL_GetError());
        return false;
    }
    ++creates_;
    entry.width = size.width;
    entry.height = size.height;
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    return true;
}

void TextureCache::Fill(Entry& entry, const engine::Texture& texture)
{
    ++uploads_;
    void* pixels = nullptr;
    int pitch = 0;
    // Cleared first, so that a failed lock leaves the entry drawn with blending.
    entry.opaque = false;
    if (SDL_LockTexture(entry.texture, nullptr, &pixels, &pitch) != 0) {
        engine::Log::Error(std::string("Cannot update texture '") + texture.Name() + "': " + SDL_GetError());
        return;
    }
    // The engine's rows are bottom-up: its bottom row goes last.
    auto* last = static_cast<std::uint8_t*>(pixels) + std::ptrdiff_t(entry.height - 1) * pitch;
    const std::uint8_t* src = texture.Data().data();
    if (entry.width == texture.Width() && entry.height == texture.Height()) {
        std::size_t row = std::size_t(texture.Width()) * 4;
        for (int y = 0; y < entry.height; ++y)
            std::memcpy(last - std::ptrdiff_t(y) * pitch, src + std::size_t(y) * row, row);
    } else {
        // The last row with a negative pitch makes the reduction write upwards, giving the same
        // flip as the copy above.
        engine::Downscale::Reduce(src, texture.Width(), texture.Height(), last, -std::ptrdiff_t(pitch), entry.width, entry.height);
    }
    // Read back from the upload, which is at most the screen's size.
    std::uint8_t alpha = 255;
    // The AND stays 255 only if each alpha byte is 255; a single 254 clears a bit for good. The
    // scan must come before the unlock, after which the pixels may not be touched.
    for (int y = 0; y < entry.height; ++y) {
        const std::uint8_t* row = static_cast<const std::uint8_t*>(pixels) + std::ptrdiff_t(y) * pitch;
        for (int x = 0; x < entry.width; ++x)
            alpha &= row[std::size_t(x) * 4 + 3];
    }
    entry.opaque = alpha == 255;
    SDL_UnlockTexture(entry.texture);
}

void TextureCache::Release(Entry& entry)
{
    if (entry.texture)
        SDL_DestroyTexture(entry.texture);
    entry.texture = nullptr;
}

void TextureCache::Prune()
{
    // An entry drawn in frame 1 survives that frame's Prune with its mark cleared; if frame 2 does
    // not draw it, the next Prune frees it.
    std::erase_if(entries_, [](Entry& e) {
        if (e.drawn)
            return false;
        Release(e);
        return true;
    });
    for (Entry& e : entries_)
        e.drawn = false;
}

void TextureCache::Clear()
{
    for (Entry& e : entries_)
        Release(e);
    entries_.clear();
}

std::size_t TextureCache::HeldBytes() const
{
    std::size_t bytes = 0;
    for (const Entry& e : entries_)
        bytes += std::size_t(e.width) * std::size_t(e.height) * 4;
    return bytes;
}

}
