/*
 * Draws text commands into an offscreen target, saves the frame as a PNG and measures the lit
 * pixels read back from it. A test fills a DrawList, InkOf renders it on black and returns an Ink
 * box, and the test compares that box with the rect the text was given. Red text on black lets one
 * pass check both place and colour. The font lookup test stands apart: it passes path lists
 * straight to FindFont and renders nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "frontend/Offscreen.h"
#include "frontend/Renderer.h"
#include "frontend/TextRenderer.h"
#include "tests/frontend/PngProbe.h"

using namespace engine;
using frontend::Offscreen;
using frontend::TextRenderer;

TEST(TextRenderer, FindFontTakesTheFirstExistingAndNamesAllWhenNoneIs)
{
    auto dir = std::filesystem::path(::testing::TempDir());
    std::vector<std::filesystem::path> missing { dir / "nowhere/a.ttf", dir / "nowhere/b.ttf" };
    try {
        TextRenderer::FindFont(missing);
        FAIL() << "no font should be found";
    } catch (const std::runtime_error& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("fonts-dejavu-core"), std::string::npos) << message;
        EXPECT_NE(message.find(missing[0].string()), std::string::npos) << message;
        EXPECT_NE(message.find(missing[1].string()), std::string::npos) << message;
    }

    // This half needs one of the default fonts on the machine; with none, FindFont throws here and
    // the test fails.
    auto found = TextRenderer::FindFont(TextRenderer::DefaultFontCandidates());
    // The real font sits between two missing paths, so a missing entry ahead of it has to be
    // skipped rather than end the search.
    std::vector<std::filesystem::path> list { missing[0], found, missing[1] };
    EXPECT_EQ(TextRenderer::FindFont(list), found);
}

namespace {

// The box of lit pixels in a PNG (bottom-left origin), and their reddest colour.
struct Ink {
    // The box starts inside out, so the first lit pixel sets all four edges. With no ink maxX -
    // minX is hugely negative and passes any upper bound on width, which is why the tests assert
    // on pixels first.
    int minX { 1 << 30 }, minY { 1 << 30 }, maxX { -1 }, maxY { -1 };
    int pixels { 0 };
    bool onlyRed { true };
};

Ink InkOf(const DrawList& list, int w, int h)
{
    Offscreen offscreen(w, h);
    offscreen.GetRenderer().SetBackground(Color::Black());
    offscreen.Render(list);
    qvtest::TestPngFile file;
    auto path = file.Path();
    offscreen.SavePng(path);
    qvtest::PngProbe png(path);
    Ink ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto c = png.At(x, y);
            // One channel at 64 or more makes a pixel lit: (63, 0, 0) is skipped as a faint glyph
            // edge, (64, 0, 0) counts.
            if (c.r < 64 && c.g < 64 && c.b < 64)
                continue;
            ++ink.pixels;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
            // Red needs no test of its own: a lit pixel with green and blue below 32 must owe it
            // to red. One failing pixel clears the flag for good.
            ink.onlyRed = ink.onlyRed && c.g < 32 && c.b < 32;
        }
    return ink;
}

}

TEST(TextRenderer, TextIsDrawnInItsColourAlignedInsideItsRect)
{
    const Rect box { 20, 30, 160, 40 };
    // The last column inside the box: 20 + 160 - 1 = 179. Right-aligned ink must therefore end in
    // columns 176 to 179, and left-aligned ink start in 20 to 23.
    const int right = int(box.x + box.width) - 1;
    const int centreX = int(box.x + box.width / 2);
    const int centreY = int(box.y + box.height / 2);
    for (auto align : { TextAlign::Left, TextAlign::Center, TextAlign::Right }) {
        SCOPED_TRACE(int(align));
        DrawList list;
        list.AddText(box, "Quorvantelis", 20, { 1, 0, 0, 1 }, align);
        Ink ink = InkOf(list, 200, 100);
        ASSERT_GT(ink.pixels, 50);
        EXPECT_TRUE(ink.onlyRed);
        // Narrower than the box, so each alignment has room to show.
        EXPECT_LT(ink.maxX - ink.minX, int(box.width) - 20);
        if (align == TextAlign::Left) {
            EXPECT_GE(ink.minX, int(box.x));
            EXPECT_LE(ink.minX, int(box.x) + 3);
        } else if (align == TextAlign::Right) {
            EXPECT_LE(ink.maxX, right);
            EXPECT_GE(ink.maxX, right - 3);
        } else {
            EXPECT_LE(std::abs((ink.minX + ink.maxX) / 2 - centreX), 3);
        }
        // Vertically centred in the box, which is in the lower half of the
        // target: a missing flip would put it in the upper half.
        EXPECT_GE(ink.minY, int(box.y));
        EXPECT_LT(ink.maxY, int(box.y + box.height));
        EXPECT_LE(std::abs((ink.minY + ink.maxY) / 2 - centreY), 5);
    }
}

TEST(TextRenderer, EmptyTextDrawsNothing)
{
    DrawList list;
    list.AddText({ 0, 0, 100, 50 }, "", 20, Color::White());
    // The second way to be empty: a character, but at size 0. Both commands share one frame, so
    // ink from either fails the count.
    list.AddText({ 0, 0, 100, 50 }, "x", 0, Color::White());
    EXPECT_EQ(InkOf(list, 100, 50).pixels, 0);
}

TEST(TextRenderer, CaretMarksTheEndOfTheTextAlsoWhenEmpty)
{
    const Rect box { 20, 10, 160, 40 };
    auto withCaret = [&](const char* text, bool caret) {
        DrawList list;
        list.AddText(box, text, 20, { 1, 0, 0, 1 });
        // The flag goes on the command just added, so AddText has to append one even for an empty
        // string.
        list.commands.back().caret = caret;
        return InkOf(list, 200, 60);
    };
    Ink empty = withCaret("", true);
    ASSERT_GT(empty.pixels, 10) << "a focused empty field shows its caret";
    EXPECT_TRUE(empty.onlyRed);
    EXPECT_LE(empty.maxX - empty.minX, 3) << "a thin upright mark";
    EXPECT_GE(empty.minX, int(box.x));
    EXPECT_LE(empty.maxX, int(box.x) + 4);
    EXPECT_GE(empty.minY, int(box.y));
    EXPECT_LT(empty.maxY, int(box.y + box.height));

    Ink text = withCaret("ab", false);
    // Same text, only the caret differs, so ink further right than before can only be the caret.
    Ink marked = withCaret("ab", true);
    ASSERT_GT(text.pixels, 10);
    EXPECT_GT(marked.maxX, text.maxX) << "the caret follows the text";
    EXPECT_LE(marked.maxX, text.maxX + 8);
}

TEST(TextRenderer, CaretOfTextLongerThanItsRectStaysInView)
{
    const Rect box { 20, 10, 60, 40 };
    auto inkWithin = [&](Rect clip) {
        DrawList list;
        list.AddText(box, "WWWWWWWWWWWW", 20, { 1, 0, 0, 1 });
        list.commands.back().caret = true;
        list.commands.back().clip = clip;
        return InkOf(list, 200, 60);
    };
    Ink all = inkWithin(box);
    ASSERT_GT(all.pixels, 10);
    EXPECT_GE(all.minX, int(box.x));
    EXPECT_LT(all.maxX, int(box.x + box.width));
    // The last columns of the rect hold the caret: an upright bar about a
    // line high, not the slanted strokes of a letter cut off there.
    Ink edge = inkWithin({ box.x + box.width - 3, box.y, 3, box.height });
    EXPECT_GE(edge.maxY - edge.minY, 14);
    // 28 pixels in three columns fit a bar two wide and 14 high.
    EXPECT_GE(edge.pixels, 28);
}
