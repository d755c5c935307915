#include "app/slots/PhotoSet.h"

#include <algorithm>

#include "app/slots/View.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/gfx/Picture.h"
#include "engine/ui/ImageView.h"

PhotoSet::PhotoSet(std::vector<Photo> photos)
    : photos_(std::move(photos))
{
    std::stable_sort(photos_.begin(), photos_.end(), [](const Photo& a, const Photo& b) { return a.kind < b.kind; });
}

PhotoSet PhotoSet::OfSlots(std::span<ViewBehaviour* const> slots)
{
    std::vector<Photo> photos;
    for (auto* slot : slots) {
        if (!slot || !slot->HoldsPhoto())
            continue;
        const engine::TexturePtr& shown = slot->Image()->GetPicture()->GetTexture();
        if (!shown)
            continue;
        const View& view = slot->View();
        if (view.Texture() == shown && view.DataImage()) {
            photos.push_back({ slot->TypeView(), view.DataImage(), shown });
            continue;
        }
        // The picture was put on the image control without the slot: its
        // bytes are made from it, marked as the slot's would be.
        ::View fresh;
        fresh.SetTypeView(slot->TypeView());
        fresh.SetFromTestCamera(view.FromTestCamera());
        fresh.SetTexture(shown);
        auto copy = *fresh.DataImage();
        photos.push_back({ slot->TypeView(), WipedOnRelease(std::move(copy)), shown });
    }
    return PhotoSet(std::move(photos));
}

bool PhotoSet::Holds(TypeView kind) const
{
    return std::any_of(photos_.begin(), photos_.end(), [&](const Photo& p) { return p.kind == kind; });
}

std::vector<TypeView> PhotoSet::Missing() const
{
    std::vector<TypeView> missing;
    for (TypeView kind : allTypeViews)
        if (!Holds(kind))
            missing.push_back(kind);
    return missing;
}

std::shared_ptr<const PhotoSet::Bytes> PhotoSet::WipedOnRelease(Bytes bytes)
{
    // Zeroed when the last holder lets go, whether that is a send under way
    // or the screen going away, as a slot's own bytes are.
    return std::shared_ptr<const Bytes>(new Bytes(std::move(bytes)), [](const Bytes* p) {
        View::Wipe(const_cast<Bytes&>(*p));
        delete p;
    });
}
