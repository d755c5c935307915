#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/slots/TypeView.h"
#include "engine/gfx/Texture.h"

class ViewBehaviour;

// The photos of one set as the slots hold them: per filled kind, in
// TypeView order, the JPEG bytes of the picture its slot shows now.
class PhotoSet {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Photo {
        TypeView kind { TypeView::VISAGE };
        std::shared_ptr<const Bytes> bytes;
        engine::TexturePtr texture; // the texture the bytes encode
    };

    PhotoSet() = default;
    explicit PhotoSet(std::vector<Photo> photos);

    // The slots that show a picture. A slot's own bytes are taken when they
    // encode the picture shown; otherwise that picture is encoded now, so
    // the set never carries the bytes of a photo no longer shown.
    static PhotoSet OfSlots(std::span<ViewBehaviour* const> slots);

    const std::vector<Photo>& Photos() const { return photos_; }
    std::size_t Size() const { return photos_.size(); }
    bool Empty() const { return photos_.empty(); }
    bool Holds(TypeView kind) const;
    // The kinds without a photo, in TypeView order.
    std::vector<TypeView> Missing() const;

    // Bytes held as shared bytes that are zeroed once nothing holds them.
    static std::shared_ptr<const Bytes> WipedOnRelease(Bytes bytes);

private:
    std::vector<Photo> photos_;
};
