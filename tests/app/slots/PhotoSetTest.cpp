/*
 * Checks how a set of photos is gathered from the home screen's slots: which are included, in what
 * order, and which bytes each one brings. The slots are built on bare objects instead of a loaded
 * scene, filled with plain pictures, and read again through a new set each time. The bytes a slot
 * has already encoded are used while they match the picture it shows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/slots/PhotoSet.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Picture.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutRect.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// A picture of a single colour. Tests give each one its own size or shade, so that two pictures
// can be told apart after encoding.
TexturePtr Plain(int width, int height, float red)
{
    auto t = std::make_shared<Texture>(width, height);
    std::vector<Color> pixels(std::size_t(width) * std::size_t(height), Color { red, 0.5f, 0.5f, 1 });
    t->SetPixels(pixels);
    t->Apply();
    return t;
}

// The four slots of a home screen, each on its own object with its image.
struct Slots {
    qvtest::SceneHarness h;
    // These pointers own nothing; the objects belong to the harness, which must live as long as
    // they are used.
    std::vector<ViewBehaviour*> slots;

    Slots()
    {
        for (TypeView kind : allTypeViews) {
            auto& o = h.Create(TypeViewName(kind));
            o.AddComponent<LayoutRect>();
            o.AddComponent<ImageView>();
            auto& slot = o.AddComponent<ViewBehaviour>();
            slot.SetTypeView(kind);
            slots.push_back(&slot);
        }
        h.Step();
    }
    // Uses the kind's value as an index, which holds because the slots were added in the order of
    // allTypeViews.
    ViewBehaviour& Slot(TypeView kind) { return *slots[std::size_t(kind)]; }
    PhotoSet Set() { return PhotoSet::OfSlots(slots); }
};

TEST(PhotoSet, HoldsTheFilledSlotsInKindOrderWithTheirOwnBytes)
{
    Slots s;
    s.Slot(TypeView::ECARTEUR2).SetTexture(Plain(40, 30, 0.2f));
    s.Slot(TypeView::VISAGE).SetTexture(Plain(30, 40, 0.8f));
    auto set = s.Set();
    ASSERT_EQ(set.Size(), 2u);
    EXPECT_EQ(set.Photos()[0].kind, TypeView::VISAGE);
    EXPECT_EQ(set.Photos()[1].kind, TypeView::ECARTEUR2);
    // Taken as the slot encoded them, not encoded again.
    EXPECT_EQ(set.Photos()[0].bytes, s.Slot(TypeView::VISAGE).View().DataImage());
    EXPECT_EQ(set.Missing(), (std::vector<TypeView> { TypeView::GROSPLAN, TypeView::ECARTEUR }));
}

// A picture put on the slot's image without the slot: the set carries that
// picture, never the photo the slot encoded before.
TEST(PhotoSet, ASlotShowingAPictureItsPhotoDoesNotHoldSendsThatPicture)
{
    Slots s;
    auto& slot = s.Slot(TypeView::GROSPLAN);
    slot.SetTexture(Plain(64, 48, 0.9f));
    // The bytes of the first photo, which the slot still holds after its image is changed behind
    // its back.
    auto before = slot.View().DataImage();
    auto replaced = Plain(20, 10, 0.1f);
    slot.Image()->SetPicture(Picture::Create(replaced));

    auto set = s.Set();
    ASSERT_EQ(set.Size(), 1u);
    EXPECT_NE(set.Photos()[0].bytes, before);
    EXPECT_EQ(set.Photos()[0].texture, replaced);
    // Decoding shows what was really encoded: 20 by 10 is the replacement, while 64 by 48 would be
    // the old photo.
    auto decoded = DecodeJpeg(*set.Photos()[0].bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width(), 20);
    EXPECT_EQ(decoded->Height(), 10);
}

TEST(PhotoSet, AnEmptiedSlotIsNotInTheSet)
{
    Slots s;
    s.Slot(TypeView::VISAGE).SetTexture(Plain(8, 8, 0.5f));
    // Emptying takes both steps here: the image is switched off, then the slot's photo is disposed
    // of.
    s.Slot(TypeView::VISAGE).ActivateImage(false);
    s.Slot(TypeView::VISAGE).Dispose();
    EXPECT_TRUE(s.Set().Empty());
}

}
