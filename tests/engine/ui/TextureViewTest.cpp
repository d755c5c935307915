/*
 * Checks the draw commands a texture view yields for a plain texture, for a material with bounds
 * and for a camera stream. Each test places one view, gives it something to show and calls
 * BuildDrawList; the commands come in drawing order, the picture before its shading. The camera
 * test advances the stream by hand with Update, and the next build brings the view's texture up to
 * that frame.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/device/SyntheticCamera.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Texture.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/TextureView.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

TEST(TextureView, DrawsItsTextureWithUvAndTintOrAPlainRect)
{
    qvtest::SceneHarness h;
    auto texture = std::make_shared<Texture>(3, 2);
    auto& view = qvtest::PlacedControl<TextureView>(h, { 5, 6, 30, 20 });
    view.SetTint({ 0, 0, 0, 0 });
    h.Step();
    DrawList dl;
    h.Engine().Ui().BuildDrawList(dl);
    EXPECT_TRUE(dl.commands.empty()) << "no texture and a clear tint draw nothing";

    view.SetTexture(texture);
    view.SetUvRect({ 0, 0, 0.5f, 1 });
    view.SetTint({ 1, 1, 1, 0.5f });
    // No step is run after the setters; a build alone picks up the new texture, uv and tint.
    h.Engine().Ui().BuildDrawList(dl);
    ASSERT_EQ(dl.commands.size(), 1u);
    auto& c = dl.commands[0];
    EXPECT_EQ(c.kind, DrawCommand::Kind::Texture);
    EXPECT_EQ(c.texture.get(), texture.get());
    EXPECT_EQ(c.uv, (Rect { 0, 0, 0.5f, 1 }));
    EXPECT_EQ(c.rect, (Rect { 5, 6, 30, 20 }));
    EXPECT_EQ(c.color, (Color { 1, 1, 1, 0.5f }));
}

}

namespace {

TEST(TextureView, MaterialBoundsShadeWhatLiesOutsideThem)
{
    qvtest::SceneHarness h;
    auto& view = qvtest::PlacedControl<TextureView>(h, { 0, 0, 100, 100 });
    view.SetTexture(std::make_shared<Texture>(3, 2));
    auto material = std::make_shared<Material>();
    material->SetMainColor({ 0, 0, 0, 0.5f });
    material->SetFloat("_MinX", 0.25f);
    material->SetFloat("_MaxX", 0.75f);
    // A bound of 0 counts as set: adding only the fourth bound below is enough to start the
    // shading.
    material->SetFloat("_MinY", 0);
    view.SetMaterial(material);
    h.Step();
    DrawList dl;
    h.Engine().Ui().BuildDrawList(dl);
    EXPECT_EQ(dl.commands.size(), 1u) << "no shading until all four bounds are set";

    // The view shares the material, so a change made after SetMaterial shows in the next build.
    material->SetFloat("_MaxY", 0.5f);
    h.Engine().Ui().BuildDrawList(dl);
    // The picture and three strips. The left one is 0.25 * 100 = 25 wide and the right one starts
    // at 75. The last covers y 50..100 only between them, so the half-transparent colour is never
    // laid on twice. With _MinY at 0 there is no strip at that end.
    ASSERT_EQ(dl.commands.size(), 4u);
    EXPECT_EQ(dl.commands[0].kind, DrawCommand::Kind::Texture);
    EXPECT_EQ(dl.commands[1].rect, (Rect { 0, 0, 25, 100 }));
    EXPECT_EQ(dl.commands[2].rect, (Rect { 75, 0, 25, 100 }));
    EXPECT_EQ(dl.commands[3].rect, (Rect { 25, 50, 50, 50 }));
    EXPECT_EQ(dl.commands[3].color, (Color { 0, 0, 0, 0.5f }));
}

}

namespace {

// The stream is read at the size the frame is drawn (the part shown by
// the uv filling the rect), never above the frame's own, once per frame.
TEST(TextureView, ShowsTheCurrentFrameOfACameraStreamAtTheSizeDrawn)
{
    struct Case {
        const char* name;
        Rect box;
        Rect uv;
        int width, height;
    };
    // The expected size is the box divided by the uv extent, rounded up and capped at the 640x480
    // frame. Half the width shown in a box 100 wide needs 100 / 0.5 = 200 pixels across; 63.2 by
    // 47.5 becomes 64 by 48.
    const Case cases[] = {
        { "a tenth of the frame", { 0, 0, 64, 48 }, { 0, 0, 1, 1 }, 64, 48 },
        { "half the width shown", { 0, 0, 100, 200 }, { 0.25f, 0, 0.5f, 1 }, 200, 200 },
        { "a fraction of a pixel", { 0, 0, 63.2f, 47.5f }, { 0, 0, 1, 1 }, 64, 48 },
        { "larger than the frame", { 0, 0, 1280, 960 }, { 0, 0, 1, 1 }, 640, 480 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::SceneHarness h;
        SyntheticCameraOptions options;
        options.startFrames = 1;
        // Takes the first device of the default options, so that list must not be empty.
        CameraDevice device = options.devices.front();
        auto stream = std::make_shared<SyntheticCameraStream>(device, 640, 480, 30, options);
        auto& view = qvtest::PlacedControl<TextureView>(h, c.box);
        view.SetCameraStream(stream);
        view.SetUvRect(c.uv);
        stream->Play();
        DrawList dl;
        for (int frame = 1; frame <= 3; ++frame) {
            stream->Update(std::uint64_t(frame));
            h.Engine().Ui().BuildDrawList(dl);
            ASSERT_EQ(dl.commands.size(), 1u);
            ASSERT_EQ(dl.commands[0].kind, DrawCommand::Kind::Texture);
            // A copy of the pointer, not a reference into the list, because the list is built
            // again below while shown is still in use.
            auto shown = dl.commands[0].texture;
            if (frame == 1) // the 16x16 start frame
                continue;
            ASSERT_EQ(shown->Width(), c.width);
            ASSERT_EQ(shown->Height(), c.height);
            // Four bytes per pixel. The stream is read directly at the same size, so the two must
            // match byte for byte.
            std::vector<std::uint8_t> expected(std::size_t(c.width) * std::size_t(c.height) * 4);
            stream->ReadPixelsReduced(expected, c.width, c.height);
            EXPECT_EQ(std::vector<std::uint8_t>(shown->Data().begin(), shown->Data().end()), expected) << "frame " << frame;
            auto version = shown->Version();
            h.Engine().Ui().BuildDrawList(dl);
            EXPECT_EQ(dl.commands[0].texture->Version(), version) << "drawn again without a new frame: not read again";
        }
        // Reading at a reduced size leaves the stream's own size alone.
        EXPECT_EQ(stream->Width(), 640);
        // Setting a texture, even a null one, also lets go of the stream.
        view.SetTexture(nullptr);
        EXPECT_EQ(view.GetCameraStream(), nullptr);
    }
}

}
