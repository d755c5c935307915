/*
 * Compares the brightness and contrast operations byte for byte with slow definitions written out
 * here pixel by pixel. AllValues builds the input, the Reference functions compute what must come
 * out, and Bytes turns textures into vectors that can be compared whole. The same comparison is
 * repeated over extreme amounts, the slider range, the baseline forms and a large image, because
 * the operations choose between several pixel loops that must agree. Other tests check which loop
 * ran, a few pixels with known results, exact copies for neutral amounts, and the exception for a
 * null texture.
 */
#include "app/editing/ProcessPhoto.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/BaselineForms.h"
#include "tests/support/VectorForms.h"

using engine::Color;
using engine::Texture;
using engine::TexturePtr;

namespace {

// The definitions, pixel by pixel through the per-pixel colour access,
// in the loop order the operations are defined with.
float Clamp01(float v) { return v < 0.0f ? 0.0f : std::min(v, 1.0f); }

TexturePtr ReferenceBrightness(const Texture& in, float brightness)
{
    auto out = std::make_shared<Texture>(in.Width(), in.Height());
    const Color offset { brightness, brightness, brightness, 0 };
    for (int x = 0; x < in.Width(); ++x)
        for (int y = 0; y < in.Height(); ++y) {
            Color p = in.GetPixel(x, y);
            Color q { p.r + offset.r, p.g + offset.g, p.b + offset.b, p.a + offset.a };
            // Alpha is taken from the input pixel, not from the sum, so no amount can change it,
            // not even an infinite one.
            q = { Clamp01(q.r), Clamp01(q.g), Clamp01(q.b), p.a };
            out->SetPixel(x, y, q);
        }
    out->Apply();
    return out;
}

TexturePtr ReferenceContrast(const Texture& in, float contrast)
{
    auto out = std::make_shared<Texture>(in.Width(), in.Height());
    const Color factor { contrast, contrast, contrast, 0 };
    const Color mid { 0.5f, 0.5f, 0.5f, 0 };
    for (int x = 0; x < in.Width(); ++x)
        for (int y = 0; y < in.Height(); ++y) {
            Color p = in.GetPixel(x, y);
            // Keep the order of these float operations. An algebraically equal form such as p * (1
            // + c) - 0.5 * c can round differently, and the tests compare exact bytes.
            Color q { p.r + factor.r * (p.r - mid.r), p.g + factor.g * (p.g - mid.g), p.b + factor.b * (p.b - mid.b),
                p.a + factor.a * (p.a - mid.a) };
            q = { Clamp01(q.r), Clamp01(q.g), Clamp01(q.b), p.a };
            out->SetPixel(x, y, q);
        }
    out->Apply();
    return out;
}

// Every channel takes each of the 256 values, in different pixels for the
// four channels; the odd width leaves a tail after any vector loop.
TexturePtr AllValues(int width = 67, int height = 5)
{
    auto t = std::make_shared<Texture>(width, height);
    auto d = t->Data();
    // The casts wrap modulo 256. The multipliers 7 and 13 are odd, so k * 7 + 3 and k * 13 + 1 run
    // through all 256 values before repeating; pixel 0 is 0, 255, 3, 1 and pixel 1 is 1, 254, 10,
    // 14. This needs at least 256 pixels: the default size has 67 * 5 = 335, and 64 by 4 has
    // exactly 256.
    for (std::size_t k = 0; k < d.size() / 4; ++k) {
        d[k * 4 + 0] = std::uint8_t(k);
        d[k * 4 + 1] = std::uint8_t(255 - k);
        d[k * 4 + 2] = std::uint8_t(k * 7 + 3);
        d[k * 4 + 3] = std::uint8_t(k * 13 + 1);
    }
    return t;
}

// Returns a copy, so a result taken before an operation still holds the old bytes if the operation
// writes into its input.
std::vector<std::uint8_t> Bytes(const Texture& t) { return { t.Data().begin(), t.Data().end() }; }

// Besides ordinary amounts these hold one step of an 8-bit channel (1/255), half a step, amounts
// too small to move a channel, and amounts far beyond the range up to infinity, where a conversion
// to integer must not overflow. NaN is not among them.
const float BRIGHTNESS_VALUES[] = {
    0.0f, 0.2f, -0.2f, 1.0f, -1.0f, 0.1f, -0.1f, 0.05f, 0.5f, -0.5f, 0.37f, 0.999f, -0.999f, 1.0f / 255.0f,
    0.5f / 255.0f, 1e-8f, -1e-8f, FLT_MIN, 2.0f, -2.0f, 100.0f, -100.0f, 1e30f, -1e30f, FLT_MAX, -FLT_MAX,
    INFINITY, -INFINITY,
};

// 0.04 and 1 put many channel values exactly between two steps, where only
// the float rounding decides; 0.3 and 0.25 put none there.
const float CONTRAST_VALUES[] = {
    0.0f, 0.2f, -0.2f, 1.0f, -1.0f, 0.3f, 0.25f, 0.5f, -0.5f, 0.04f, 0.12f, 0.01f, -0.01f, 0.999f, -0.999f,
    1e-7f, -1e-7f, 2.0f, -2.0f, 3.0f, 10.0f, -10.0f, 1000.0f, -1000.0f, 1e20f, -1e20f, FLT_MAX, -FLT_MAX,
    INFINITY, -INFINITY,
};

}

TEST(ProcessPhoto, BrightnessEqualsTheDefinitionForEveryChannelValue)
{
    auto input = AllValues();
    auto before = Bytes(*input);
    for (float b : BRIGHTNESS_VALUES) {
        TexturePtr result = ProcessPhoto::UpdateBrightness(input, b);
        // The result has to be a new texture for all amounts, also for 0, where the pixels do not
        // change.
        ASSERT_NE(result, input);
        ASSERT_EQ(result->Width(), input->Width());
        ASSERT_EQ(result->Height(), input->Height());
        EXPECT_EQ(Bytes(*result), Bytes(*ReferenceBrightness(*input, b))) << "brightness " << b;
        EXPECT_GT(result->Version(), 0u);
    }
    // Compared after the loop, so a write to the input by any of the calls shows here.
    EXPECT_EQ(Bytes(*input), before);
}

TEST(ProcessPhoto, ContrastEqualsTheDefinitionForEveryChannelValue)
{
    auto input = AllValues();
    auto before = Bytes(*input);
    // Contrast multiplies, so large amounts push channels past both ends of the range in the same
    // image: those below 0.5 go to 0 and those above to 1, and the reverse when the amount is
    // negative.
    for (float c : CONTRAST_VALUES) {
        TexturePtr result = ProcessPhoto::UpdateContrast(input, c);
        ASSERT_NE(result, input);
        ASSERT_EQ(result->Width(), input->Width());
        ASSERT_EQ(result->Height(), input->Height());
        EXPECT_EQ(Bytes(*result), Bytes(*ReferenceContrast(*input, c))) << "contrast " << c;
        EXPECT_GT(result->Version(), 0u) << "the result is applied";
    }
    EXPECT_EQ(Bytes(*input), before);
}

TEST(ProcessPhoto, SliderRangeEqualsTheDefinition)
{
    // Every hundredth of the usual slider range, each fast path or its fallback.
    auto input = AllValues(64, 4);
    // Dividing an integer counter keeps the amounts from drifting as a repeated addition of 0.01
    // would. It reaches -1, 0 and 1 exactly, and i = 20 gives the same float as the literal 0.2f.
    for (int i = -100; i <= 100; ++i) {
        float v = float(i) / 100.0f;
        EXPECT_EQ(Bytes(*ProcessPhoto::UpdateBrightness(input, v)), Bytes(*ReferenceBrightness(*input, v))) << "brightness " << v;
        EXPECT_EQ(Bytes(*ProcessPhoto::UpdateContrast(input, v)), Bytes(*ReferenceContrast(*input, v))) << "contrast " << v;
    }
}

TEST(ProcessPhoto, BaselineFormsEqualTheDefinitionToo)
{
    // Without AVX2 the operations take the SSE2 and scalar forms.
    qvtest::BaselineForms forms;
    // The forms object above stays alive to the end of the test, so the calls in both loops below
    // run under it.
    auto input = AllValues(64, 4);
    for (int i = -100; i <= 100; ++i) {
        float v = float(i) / 100.0f;
        EXPECT_EQ(Bytes(*ProcessPhoto::UpdateBrightness(input, v)), Bytes(*ReferenceBrightness(*input, v))) << "brightness " << v;
        EXPECT_EQ(Bytes(*ProcessPhoto::UpdateContrast(input, v)), Bytes(*ReferenceContrast(*input, v))) << "contrast " << v;
    }
    for (float c : CONTRAST_VALUES)
        EXPECT_EQ(Bytes(*ProcessPhoto::UpdateContrast(input, c)), Bytes(*ReferenceContrast(*input, c))) << "contrast " << c;
}

// A fast form that fails its self-check falls back to a slower one with the
// same pixels; only the form that ran tells. 0.2 and 0.04 need the AVX2
// form's correction of halfway values, which the baseline has not.
TEST(ProcessPhoto, TheVectorFormsRunWhereTheMachineHasThem)
{
    // One call and the name of the form expected for it at each of three levels. The loop member
    // is both the key for LastPixelForm and what selects the operation to call.
    struct Case {
        const char* loop;
        float value;
        const char* avx2;
        const char* sse2;
        const char* scalar;
    };
    // Contrast 0.3 and -0.5 are expected to use the fixed-point form at all three levels. For 0.2
    // and 0.04 the expected form below AVX2 is the table.
    const Case cases[] = {
        { "UpdateBrightness", 0.2f, "SaturatingAdd AVX2", "SaturatingAdd SSE2", "SaturatingAdd scalar" },
        { "UpdateBrightness", -0.37f, "SaturatingAdd AVX2", "SaturatingAdd SSE2", "SaturatingAdd scalar" },
        { "UpdateContrast", 0.3f, "Fixed AVX2", "Fixed SSE2", "Fixed scalar" },
        { "UpdateContrast", -0.5f, "Fixed AVX2", "Fixed SSE2", "Fixed scalar" },
        { "UpdateContrast", 0.2f, "Fixed AVX2", "Table", "Table" },
        { "UpdateContrast", 0.04f, "Fixed AVX2", "Table", "Table" },
    };
    auto input = AllValues(64, 4);
    // The forms object is created anew in each pass and destroyed at its end, so the first pass
    // runs with the machine's own forms and the second with the baseline.
    for (bool baseline : { false, true }) {
        qvtest::BaselineForms forms(baseline);
        for (const Case& c : cases) {
            // Compared as a std::string because == on two const char pointers would compare
            // addresses.
            if (std::string(c.loop) == "UpdateBrightness")
                (void)ProcessPhoto::UpdateBrightness(input, c.value);
            else
                (void)ProcessPhoto::UpdateContrast(input, c.value);
            // Read directly after the call it asks about, since a later run of the same loop would
            // replace the recorded form.
            EXPECT_EQ(engine::LastPixelForm(c.loop), qvtest::ExpectedForm(c.avx2, c.sse2, c.scalar))
                << c.loop << " " << c.value << (baseline ? " with the baseline forms" : "");
        }
    }
}

TEST(ProcessPhoto, LargeImagesEqualTheDefinition)
{
    // Large enough for the streaming stores; a per-channel map taken from the
    // reference on every value stands in for the per-pixel reference.
    auto small = AllValues(256, 1);
    // 2100 * 2050 pixels of 4 bytes are 17,220,000 bytes.
    auto large = std::make_shared<Texture>(2100, 2050);
    auto d = large->Data();
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = std::uint8_t(i * 2654435761u >> 13);
    // These amounts cover both signs and, for contrast, values with halfway cases (0.04) and
    // without (0.3).
    for (float v : { 0.2f, -0.2f, 0.1f, 0.3f, 0.04f }) {
        for (bool brightness : { true, false }) {
            // Pixel k of the small image has red value k, so the red byte of the reference's pixel
            // k is the result for input byte k. One map serves red, green and blue because the
            // definitions treat those three alike.
            auto ref = brightness ? ReferenceBrightness(*small, v) : ReferenceContrast(*small, v);
            std::uint8_t map[256];
            for (int k = 0; k < 256; ++k)
                map[k] = ref->Data()[std::size_t(k) * 4];
            auto result = brightness ? ProcessPhoto::UpdateBrightness(large, v) : ProcessPhoto::UpdateContrast(large, v);
            auto r = result->Data();
            std::size_t mismatches = 0;
            // Every fourth byte is alpha and must equal the input; the others go through the map.
            // Mismatches are counted and checked once, so a broken loop gives one failure instead
            // of millions.
            for (std::size_t i = 0; i < d.size(); ++i)
                mismatches += r[i] != (i % 4 == 3 ? d[i] : map[d[i]]);
            EXPECT_EQ(mismatches, 0u) << (brightness ? "brightness " : "contrast ") << v;
        }
    }
}

TEST(ProcessPhoto, DocumentedPixels)
{
    struct Case {
        const char* name;
        bool brightness;
        float amount;
        Color in;
        Color expected;
    };
    // The expected colours can be worked out by hand. For contrast 1e6, 0.1 gives 0.1 - 400000,
    // clamped to 0, and 0.8 gives about 300000, clamped to 1, while alpha stays 0.3.
    const Case cases[] = {
        { "brightness clips red, keeps alpha", true, 0.2f, { 0.9f, 0.5f, 0.1f, 0.7f }, { 1, 0.7f, 0.3f, 0.7f } },
        { "brightness +1 is white", true, 1, { 0.2f, 0.5f, 0.0f, 0.4f }, { 1, 1, 1, 0.4f } },
        { "brightness -1 is black", true, -1, { 0.2f, 0.5f, 1.0f, 0.4f }, { 0, 0, 0, 0.4f } },
        { "contrast 1 spreads", false, 1, { 0.25f, 0.5f, 0.9f, 1 }, { 0, 0.5f, 1, 1 } },
        { "contrast -1 is mid-grey", false, -1, { 0.1f, 0.8f, 1, 0.3f }, { 0.5f, 0.5f, 0.5f, 0.3f } },
        { "huge contrast keeps alpha", false, 1e6f, { 0.1f, 0.8f, 1, 0.3f }, { 0, 1, 1, 0.3f } },
        { "huge negative brightness keeps alpha", true, -1e6f, { 0.1f, 0.8f, 1, 0.3f }, { 0, 0, 0, 0.3f } },
    };
    for (const Case& c : cases) {
        auto t = std::make_shared<Texture>(1, 1);
        t->SetPixel(0, 0, c.in);
        auto r = c.brightness ? ProcessPhoto::UpdateBrightness(t, c.amount) : ProcessPhoto::UpdateContrast(t, c.amount);
        Color got = r->GetPixel(0, 0);
        // The input is stored in 8 bits first, and contrast 1 doubles that
        // error, so allow two steps.
        EXPECT_NEAR(got.r, c.expected.r, 2.01f / 255) << c.name;
        EXPECT_NEAR(got.g, c.expected.g, 2.01f / 255) << c.name;
        EXPECT_NEAR(got.b, c.expected.b, 2.01f / 255) << c.name;
        // Alpha is compared exactly, but with the stored input and not with the literal, because
        // storing 0.7 in 8 bits already rounds it.
        EXPECT_EQ(got.a, t->GetPixel(0, 0).a) << c.name;
    }
}

TEST(ProcessPhoto, NeutralValuesAndCloneCopyExactly)
{
    auto input = AllValues();
    auto before = Bytes(*input);
    // An amount of 0 must give the input's bytes without any rounding, in a texture of its own,
    // just as Clone does.
    for (TexturePtr r : { ProcessPhoto::UpdateBrightness(input, 0), ProcessPhoto::UpdateContrast(input, 0), ProcessPhoto::Clone(input) }) {
        EXPECT_NE(r, input);
        EXPECT_EQ(r->Width(), input->Width());
        EXPECT_EQ(r->Height(), input->Height());
        EXPECT_EQ(Bytes(*r), before);
        EXPECT_GT(r->Version(), 0u) << "the result is applied";
    }
    // The copy is independent of its source.
    auto copy = ProcessPhoto::Clone(input);
    // Flipping all bits changes the byte whatever its value, so shared pixel memory would show up
    // in the input.
    copy->Data()[0] ^= 0xFF;
    EXPECT_EQ(Bytes(*input), before);
}

TEST(ProcessPhoto, MissingTextureIsTheCallersError)
{
    EXPECT_THROW(ProcessPhoto::UpdateBrightness(nullptr, 0.1f), std::invalid_argument);
    EXPECT_THROW(ProcessPhoto::UpdateContrast(nullptr, 0.1f), std::invalid_argument);
    EXPECT_THROW(ProcessPhoto::Clone(nullptr), std::invalid_argument);
}
