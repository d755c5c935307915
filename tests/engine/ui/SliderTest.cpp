/*
 * Checks how a slider turns pointer positions and set values into a value within its range.
 * Pointer input maps to a fraction of the rectangle along the slider's direction, then onto the
 * range, while SetValue goes through clamping and optional rounding. The tests compare the final
 * value with what the change and release listeners recorded.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/Slider.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

// A -1..1 slider over x 100..300 (y 0..20).
struct SliderScene {
    // Both vectors come before the harness so that they outlive the slider whose listeners write
    // to them.
    std::vector<float> changes;
    std::vector<float> releases;
    qvtest::SceneHarness h;
    Slider& slider = qvtest::PlacedControl<Slider>(h, { 100, 0, 200, 20 });

    SliderScene()
    {
        slider.SetMinValue(-1);
        slider.SetMaxValue(1);
        slider.onValueChanged.Add([this](float v) { changes.push_back(v); });
        slider.onRelease.Add([this](float v) { releases.push_back(v); });
        h.Step();
    }
};

TEST(Slider, DragMapsThePointerAlongTheRectOntoTheRangeWithClamping)
{
    struct Case {
        float toX;
        float expected;
    };
    // The value is -1 + 2 * (x - 100) / 200: x 250 is three quarters along and gives 0.5, while x
    // 500 is held at the right end and gives 1.
    const Case cases[] = {
        { 200, 0 }, { 250, 0.5f }, { 300, 1 }, { 100, -1 }, { 150, -0.5f },
        { 500, 1 }, // past the right end
        { -80, -1 }, // past the left end
    };
    for (const auto& c : cases) {
        SliderScene s;
        s.h.Drag({ 200, 10 }, { c.toX, 10 });
        EXPECT_FLOAT_EQ(s.slider.Value(), c.expected) << "to x " << c.toX;
        ASSERT_EQ(s.releases.size(), 1u);
        EXPECT_FLOAT_EQ(s.releases[0], c.expected);
        // The drag starts at x 200, which maps to the current value 0. When it also ends there
        // nothing need change, so only the release is checked.
        if (c.expected != 0) {
            ASSERT_FALSE(s.changes.empty());
            EXPECT_FLOAT_EQ(s.changes.back(), c.expected);
        }
    }
}

TEST(Slider, PressSetsTheValueAndMovesOffTheRectKeepTracking)
{
    SliderScene s;
    s.h.Press({ 150, 10 });
    EXPECT_FLOAT_EQ(s.slider.Value(), -0.5f);
    s.h.Move({ 290, 400 }); // far above the rect: only x counts
    EXPECT_FLOAT_EQ(s.slider.Value(), 0.9f);
    s.h.Release({ 290, 400 });
    EXPECT_EQ(s.changes, (std::vector<float> { -0.5f, 0.9f }));
    EXPECT_EQ(s.releases, (std::vector<float> { 0.9f }));
}

TEST(Slider, SetValueClampsAndNotifiesOnlyRealChanges)
{
    SliderScene s;
    s.slider.SetValue(0.3f);
    s.slider.SetValue(0.3f);
    s.slider.SetValue(7);
    s.slider.SetValue(0, Notify::No);
    EXPECT_EQ(s.slider.Value(), 0.0f);
    EXPECT_EQ(s.changes, (std::vector<float> { 0.3f, 1.0f }));
    // The range is now -1..-0.5, so the current 0 no longer fits and moves to the nearest end.
    s.slider.SetMaxValue(-0.5f);
    EXPECT_EQ(s.slider.Value(), -0.5f) << "a narrowed range pulls the value in";
    s.slider.SetWholeNumbers(true);
    s.slider.SetMinValue(-10);
    s.slider.SetMaxValue(10);
    s.slider.SetValue(2.6f);
    EXPECT_EQ(s.slider.Value(), 3.0f);
}

TEST(Slider, WholeNumbersStayInsideARangeWithFractionalEnds)
{
    struct Case {
        float min, max, set, expected;
    };
    // Rounding must not leave the range. In 0.5..2.5 the whole numbers are 1 and 2, so setting 9
    // gives 2, although its clamped 2.5 would round up to 3. Halves otherwise round up, as 4.5 to
    // 5.
    const Case cases[] = {
        { 0.5f, 2.5f, 2.5f, 2 },
        { 0.5f, 2.5f, 9, 2 },
        { 0.5f, 2.5f, 0.5f, 1 },
        { 0.5f, 2.5f, -9, 1 },
        { 0.5f, 2.5f, 1.6f, 2 },
        { -2.5f, -0.5f, -2.5f, -2 },
        { 0, 10, 4.5f, 5 },
        { 0.2f, 0.8f, 0.7f, 0.7f }, // no whole number inside
    };
    for (const auto& c : cases) {
        qvtest::SceneHarness h;
        auto& s = qvtest::PlacedControl<Slider>(h, { 0, 0, 100, 20 });
        s.SetMinValue(c.min);
        s.SetMaxValue(c.max);
        s.SetWholeNumbers(true);
        s.SetValue(c.set);
        EXPECT_FLOAT_EQ(s.Value(), c.expected) << c.min << ".." << c.max << " set " << c.set;
        EXPECT_GE(s.NormalizedValue(), 0.0f);
        EXPECT_LE(s.NormalizedValue(), 1.0f);
    }
}

TEST(Slider, VerticalAndReversedDirectionsMapTheirAxis)
{
    qvtest::SceneHarness h;
    auto& s = qvtest::PlacedControl<Slider>(h, { 0, 0, 20, 100 });
    s.SetDirection(SliderDirection::BottomToTop);
    h.Step();
    h.Press({ 10, 25 });
    h.Release({ 10, 25 });
    EXPECT_FLOAT_EQ(s.Value(), 0.25f);
    s.SetDirection(SliderDirection::TopToBottom);
    // The same point a quarter of the way up now counts from the top, giving 1 - 0.25 = 0.75 on
    // the default range.
    h.Press({ 10, 25 });
    h.Release({ 10, 25 });
    EXPECT_FLOAT_EQ(s.Value(), 0.75f);
}

TEST(Slider, NonInteractableSliderIgnoresThePointer)
{
    SliderScene s;
    s.slider.SetInteractable(false);
    s.h.Drag({ 200, 10 }, { 300, 10 });
    EXPECT_EQ(s.slider.Value(), 0.0f);
    EXPECT_TRUE(s.changes.empty());
    EXPECT_TRUE(s.releases.empty());
}

}
