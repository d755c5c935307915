/*
 * Sets and overwrites named floats on a material and replaces its main colour, which starts white.
 */
#include "engine/gfx/Material.h"

#include <gtest/gtest.h>

using engine::Color;

TEST(Material, HoldsNamedFloatsAndAMainColour)
{
    engine::Material m;
    EXPECT_FALSE(m.HasFloat("_MinX"));
    // An unset name reads as 0, so HasFloat is what tells it from a stored zero.
    EXPECT_EQ(m.GetFloat("_MinX"), 0.0f);
    m.SetFloat("_MinX", 0.25f);
    m.SetFloat("_MaxX", 0.75f);
    m.SetFloat("_MinX", 0.3f);
    EXPECT_TRUE(m.HasFloat("_MinX"));
    EXPECT_EQ(m.GetFloat("_MinX"), 0.3f);
    EXPECT_EQ(m.GetFloat("_MaxX"), 0.75f);
    EXPECT_EQ(m.MainColor(), Color::White());
    m.SetMainColor({ 0, 0, 0, 0.5f });
    EXPECT_EQ(m.MainColor(), (Color { 0, 0, 0, 0.5f }));
}
