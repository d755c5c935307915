/*
 * Checks the JPEG bytes a view keeps beside its texture: that they show the same picture, follow a
 * new texture, are overwritten with zeros once given up, and carry a comment for a test camera's
 * photo. The bytes are shared by pointer, which lets a test hold on to them while the view is
 * disposed of, given another texture or destroyed, and then look at what is left in them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "app/slots/View.h"
#include "engine/gfx/Jpeg.h"

using namespace engine;

namespace {

// A 24x16 photo whose quadrants differ, so a flip or a swap shows.
TexturePtr Quadrants()
{
    auto t = std::make_shared<Texture>(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            t->SetPixel(x, y, Color { x < 12 ? 0.9f : 0.1f, y < 8 ? 0.8f : 0.2f, 0.5f, 1 });
    t->Apply();
    return t;
}

TEST(ViewTest, TheBytesDecodeElsewhereToThePhotoAsShown)
{
    auto photo = Quadrants();
    View view(photo, TypeView::GROSPLAN);
    auto bytes = view.DataImage();
    ASSERT_TRUE(bytes);

    // Decoding with the library directly, not with DecodeJpeg, keeps an error shared by encoder
    // and decoder from cancelling out.
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    ASSERT_EQ(tjDecompressHeader3(tj, bytes->data(), (unsigned long)bytes->size(), &w, &h, &sub, &space), 0);
    ASSERT_EQ(w, 24);
    ASSERT_EQ(h, 16);
    std::vector<unsigned char> rgba(std::size_t(w) * std::size_t(h) * 4);
    // Rows come top-down from the decoder; the texture's are bottom-up.
    ASSERT_EQ(tjDecompress2(tj, bytes->data(), (unsigned long)bytes->size(), rgba.data(), w, 0, h, TJPF_RGBA, 0), 0);
    tjDestroy(tj);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Texture row 0 is the decoder's row 15, hence h - 1 - y.
            const auto* got = &rgba[(std::size_t(h - 1 - y) * std::size_t(w) + std::size_t(x)) * 4];
            const auto* want = &photo->Data()[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            // Red, green and blue may be off by 3 because JPEG is lossy; it stores no alpha to
            // compare.
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(int(got[c]) - int(want[c])), 3) << x << "," << y << " channel " << c;
        }
}

TEST(ViewTest, BytesFollowEachTextureGivenButNotNone)
{
    View empty(nullptr, TypeView::VISAGE);
    EXPECT_EQ(empty.DataImage(), nullptr);

    View view(Quadrants(), TypeView::VISAGE);
    auto first = view.DataImage();
    // Passing null clears the texture but leaves the last bytes, whereas a real texture replaces
    // them.
    view.SetTexture(nullptr);
    EXPECT_EQ(view.Texture(), nullptr);
    EXPECT_EQ(view.DataImage(), first);

    auto other = std::make_shared<Texture>(8, 8);
    view.SetTexture(other);
    EXPECT_EQ(view.Texture(), other);
    EXPECT_EQ(*view.DataImage(), EncodeJpeg(*other, 100));
}

TEST(ViewTest, DisposeZeroesTheBytesEvenForAReaderStillHoldingThem)
{
    auto photo = Quadrants();
    View view(photo, TypeView::ECARTEUR);
    auto held = view.DataImage();
    ASSERT_FALSE(held->empty());

    view.Dispose();
    EXPECT_EQ(view.Texture(), nullptr);
    EXPECT_EQ(view.DataImage(), nullptr);
    EXPECT_EQ(view.TypeView(), TypeView::ECARTEUR);
    // One owner left means that the view has let go of the texture.
    EXPECT_EQ(photo.use_count(), 1) << "the texture itself lives on with its other owners";
    EXPECT_EQ(std::count(held->begin(), held->end(), 0), std::ptrdiff_t(held->size()));

    // Disposing twice must do no harm.
    view.Dispose();
    EXPECT_EQ(view.DataImage(), nullptr);
}

TEST(ViewTest, ReplacedAndDestroyedBytesAreZeroedToo)
{
    auto view = std::make_unique<View>(Quadrants(), TypeView::VISAGE);
    auto first = view->DataImage();
    view->SetTexture(Quadrants());
    EXPECT_EQ(std::count(first->begin(), first->end(), 0), std::ptrdiff_t(first->size()));
    auto second = view->DataImage();
    view.reset();
    EXPECT_EQ(std::count(second->begin(), second->end(), 0), std::ptrdiff_t(second->size()));
}

}

namespace {

// Expects the comment segment right after the two-byte start marker: FF FE, then a big-endian
// length that counts itself and the text but not the marker. For 300 characters it would be 302,
// stored as 01 2E.
bool HasTestCameraComment(const View::Bytes& b)
{
    std::string text = View::testCameraComment;
    std::size_t length = text.size() + 2;
    std::vector<std::uint8_t> segment { 0xFF, 0xFE, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF) };
    segment.insert(segment.end(), text.begin(), text.end());
    // The size is tested first so that the comparison can't read past the end.
    return b.size() > 2 + segment.size() && std::equal(segment.begin(), segment.end(), b.begin() + 2);
}

// A test camera's photo says so inside its JPEG, through later edits too,
// and still decodes to the same picture; other photos carry no comment.
TEST(ViewTest, ATestCamerasPhotoCarriesItsCommentAndStillDecodes)
{
    auto photo = Quadrants();
    View plain(photo, TypeView::VISAGE);
    EXPECT_FALSE(HasTestCameraComment(*plain.DataImage()));

    View marked;
    marked.SetFromTestCamera(true);
    marked.SetTexture(photo);
    ASSERT_TRUE(HasTestCameraComment(*marked.DataImage()));
    // Marker and length take 4 bytes besides the text; the rest is as long as without the comment.
    EXPECT_EQ(marked.DataImage()->size(), plain.DataImage()->size() + 4 + std::string(View::testCameraComment).size());
    auto decoded = DecodeJpeg(*marked.DataImage());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width(), 24);
    marked.SetTexture(Quadrants());
    EXPECT_TRUE(HasTestCameraComment(*marked.DataImage())) << "an edited photo is still the test camera's";
    marked.Dispose();
    // The same photo again, now that Dispose has cleared the mark along with the texture.
    marked.SetTexture(photo);
    EXPECT_FALSE(HasTestCameraComment(*marked.DataImage())) << "an emptied slot forgets it";
}

}
