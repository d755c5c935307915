#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/gfx/Texture.h"
#include "frontend/Offscreen.h"
#include "frontend/Renderer.h"
#include "tests/frontend/PngProbe.h"

using namespace engine;
using frontend::Offscreen;
using qvtest::PngProbe;

namespace {

constexpr Color32 black { 0, 0, 0, 255 };
constexpr Color32 red { 255, 0, 0, 255 };
constexpr Color32 green { 0, 255, 0, 255 };
constexpr Color32 blue { 0, 0, 255, 255 };
constexpr Color32 white { 255, 255, 255, 255 };
constexpr Color32 yellow { 255, 255, 0, 255 };
constexpr Color32 grey { 128, 128, 128, 255 };

// Row by row from the bottom, as textures store them.
std::shared_ptr<Texture> MakeTexture(int w, int h, std::initializer_list<Color32> pixels)
{
    auto t = std::make_shared<Texture>(w, h);
    auto data = t->Data();
    std::size_t i = 0;
    for (auto c : pixels) {
        data[i++] = c.r;
        data[i++] = c.g;
        data[i++] = c.b;
        data[i++] = c.a;
    }
    t->Apply();
    return t;
}

struct Probe {
    int x;
    int y;
    Color32 expected;
};

// Renders the list offscreen on black, saves it as PNG and checks the
// read-back pixels, bottom-left origin.
void ExpectRendered(const DrawList& list, std::initializer_list<Probe> probes, int w = 64, int h = 48)
{
    Offscreen offscreen(w, h);
    offscreen.GetRenderer().SetBackground(Color::Black());
    offscreen.Render(list);
    qvtest::TestPngFile file;
    auto path = file.Path();
    offscreen.SavePng(path);
    PngProbe png(path);
    ASSERT_EQ(png.Width(), w);
    ASSERT_EQ(png.Height(), h);
    // Blending may round either way by one step.
    for (const auto& p : probes)
        EXPECT_PRED2(qvtest::Near, png.At(p.x, p.y), p.expected) << "at (" << p.x << ", " << p.y << ")";
}

}

TEST(Renderer, FilledRectLandsWithBottomLeftOrigin)
{
    DrawList list;
    list.AddRect({ 10, 20, 30, 16 }, { 1, 0, 0, 1 });
    ExpectRendered(list,
        {
            { 10, 20, red }, // its bottom-left pixel
            { 39, 35, red }, // its top-right pixel
            { 9, 20, black },
            { 10, 19, black },
            { 40, 35, black },
            { 39, 36, black },
            { 0, 47, black },
        });
}

TEST(Renderer, LaterCommandsDrawOverEarlierOnesAndBlend)
{
    DrawList list;
    list.AddRect({ 0, 0, 20, 20 }, { 0, 0, 1, 1 });
    list.AddRect({ 10, 10, 20, 20 }, { 1, 1, 1, 0.5f });
    ExpectRendered(list,
        {
            { 5, 5, blue },
            { 15, 15, { 128, 128, 255, 255 } },
            { 25, 25, grey },
        });
}

TEST(Renderer, TextureShowsItsBottomRowAtTheBottom)
{
    // 3x2: bottom row red, green, blue; top row white, yellow, black.
    auto t = MakeTexture(3, 2, { red, green, blue, white, yellow, black });
    DrawList list;
    list.AddTexture({ 4, 4, 12, 8 }, t); // 4x4 pixels a texel
    ExpectRendered(list,
        {
            { 5, 5, red },
            { 9, 5, green },
            { 13, 6, blue },
            { 5, 9, white },
            { 10, 10, yellow },
            { 14, 10, black },
            { 4, 12, black }, // just above
        });
}

TEST(Renderer, TextureUvRectTintAndRotation)
{
    auto t = MakeTexture(3, 2, { red, green, blue, white, yellow, black });
    DrawList list;
    // The top row's first two texels, measured from the bottom-left.
    list.AddTexture({ 0, 0, 16, 8 }, t, { 0, 0.5f, 2.0f / 3.0f, 0.5f });
    // The white texel tinted blue.
    list.AddTexture({ 20, 0, 8, 8 }, t, { 0, 0.5f, 1.0f / 3.0f, 0.5f }, { 0, 0, 1, 1 });
    // The bottom row's red and green, turned a quarter counter-clockwise:
    // the left texel goes to the bottom.
    list.AddTexture({ 40, 20, 16, 16 }, t, { 0, 0, 2.0f / 3.0f, 0.5f }, Color::White(), 90);
    ExpectRendered(list,
        {
            { 3, 4, white },
            { 12, 4, yellow },
            { 24, 4, blue },
            { 48, 23, red },
            { 48, 32, green },
        });
}

TEST(Renderer, NegativeUvExtentOrMirrorFlagMirrorsTheTexture)
{
    // 3x2: bottom row red, green, blue; top row white, yellow, black.
    auto t = MakeTexture(3, 2, { red, green, blue, white, yellow, black });
    struct Case {
        const char* name;
        Rect uv;
        Color32 bottomLeft, bottomRight, topLeft, topRight;
    };
    const Case cases[] = {
        { "plain", { 0, 0, 1, 1 }, red, blue, white, black },
        { "left-right", { 1, 0, -1, 1 }, blue, red, black, white },
        { "upside down", { 0, 1, 1, -1 }, white, black, red, blue },
        { "both", { 1, 1, -1, -1 }, black, white, blue, red },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawList list;
        list.AddTexture({ 4, 4, 12, 8 }, t, c.uv); // 4x4 pixels a texel
        ExpectRendered(list,
            {
                { 5, 5, c.bottomLeft },
                { 14, 5, c.bottomRight },
                { 5, 10, c.topLeft },
                { 14, 10, c.topRight },
            });
        // A mirrored command turns each case left-right once more.
        list.commands.back().mirrorX = true;
        ExpectRendered(list,
            {
                { 5, 5, c.bottomRight },
                { 14, 5, c.bottomLeft },
                { 5, 10, c.topRight },
                { 14, 10, c.topLeft },
            });
    }
}

TEST(Renderer, RotatedRectTurnsAboutItsCentre)
{
    DrawList list;
    // 30x6 centred on (32, 24); a quarter turn makes it 6 wide and 30 tall.
    list.AddRect({ 17, 21, 30, 6 }, { 0, 1, 0, 1 }, 90);
    ExpectRendered(list,
        {
            { 32, 24, green },
            { 32, 12, green },
            { 32, 36, green },
            { 20, 24, black },
            { 44, 24, black },
        });
}

TEST(Renderer, ClipRectLimitsADrawAndWidthZeroMeansNone)
{
    DrawList list;
    list.AddRect({ 0, 0, 64, 48 }, { 1, 0, 0, 1 });
    list.commands.back().clip = { 8, 8, 16, 8 };
    list.AddRect({ 40, 30, 10, 10 }, { 0, 1, 0, 1 });
    list.commands.back().clip = { 0, 0, 0, 0 };
    // A clip with no area hides the command altogether.
    list.AddRect({ 0, 0, 64, 48 }, { 0, 0, 1, 1 });
    list.commands.back().clip = { 10, 10, 20, 0 };
    ExpectRendered(list,
        {
            { 8, 8, red },
            { 23, 15, red },
            { 7, 8, black },
            { 8, 16, black },
            { 24, 15, black },
            { 45, 35, green },
        });
}

// A camera-sized picture drawn at a tenth of its size, the way a 12-megapixel
// preview or photo meets the screen: the upload holds only the drawn pixels,
// still the right way up and round, and a half-transparent one still blends.
TEST(Renderer, APictureDrawnSmallerIsUploadedAtTheSizeItIsDrawn)
{
    // Quadrants: bottom-left red, bottom-right green, top-left blue, top-right white.
    const int w = 1600, h = 1200;
    auto t = std::make_shared<Texture>(w, h);
    auto d = t->Data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color32 c = y < h / 2 ? (x < w / 2 ? red : green) : (x < w / 2 ? blue : white);
            std::memcpy(&d[(std::size_t(y) * w + std::size_t(x)) * 4], &c, 4);
        }
    t->Apply();
    Offscreen offscreen(320, 240);
    offscreen.GetRenderer().SetBackground(Color::Black());
    DrawList list;
    list.AddTexture({ 10, 20, 160, 120 }, t);
    list.AddTexture({ 200, 20, 80, 60 }, t, { 0, 0, 1, 1 }, { 1, 1, 1, 0.5f });
    offscreen.Render(list);
    // The larger of the two sizes it is drawn at.
    EXPECT_EQ(offscreen.GetRenderer().Textures().HeldBytes(), std::size_t(160) * 120 * 4);
    qvtest::TestPngFile file;
    offscreen.SavePng(file.Path());
    PngProbe png(file.Path());
    for (Probe p : std::initializer_list<Probe> { { 20, 30, red }, { 160, 30, green }, { 20, 130, blue }, { 160, 130, white },
             { 9, 30, black }, { 210, 30, { 128, 0, 0, 255 } }, { 270, 70, { 128, 128, 128, 255 } } })
        EXPECT_PRED2(qvtest::Near, png.At(p.x, p.y), p.expected) << "at (" << p.x << ", " << p.y << ")";
}
