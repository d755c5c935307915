#include <gtest/gtest.h>

#include "app/scene/CaptureGuides.h"

namespace {

struct Probe {
    GuideShape shape;
    float x, y;  // fractions of the texture
    bool drawn;
};

// Points on and off each outline: the line is where the shape says, and
// the middle of the frame, where the patient is, stays clear.
const Probe probes[] = {
    { GuideShape::FaceOval, 0.5f, 0.9f, true },
    { GuideShape::FaceOval, 0.16f, 0.5f, true },
    { GuideShape::FaceOval, 0.5f, 0.5f, false },
    { GuideShape::FaceOval, 0.02f, 0.02f, false },
    { GuideShape::SmileFrame, 0.15f, 0.25f, true },
    { GuideShape::SmileFrame, 0.85f, 0.75f, true },
    { GuideShape::SmileFrame, 0.5f, 0.25f, false },
    { GuideShape::SmileFrame, 0.5f, 0.5f, false },
    { GuideShape::ArchOutline, 0.5f, 0.8f, true },
    { GuideShape::ArchOutline, 0.5f, 0.24f, true },
    { GuideShape::ArchOutline, 0.3f, 0.5f, true },
    { GuideShape::ArchOutline, 0.5f, 0.65f, false },
};

TEST(CaptureGuides, DrawTheOutlineAndLeaveTheMiddleClear)
{
    for (const auto& p : probes) {
        auto t = MakeGuideTexture(p.shape, 400, 300);
        int x = int(p.x * 400);
        int y = int(p.y * 300);
        float alpha = t->GetPixel(x, y).a;
        EXPECT_EQ(alpha > 0.3f, p.drawn) << GuideShapeName(p.shape) << " at " << p.x << "," << p.y << " alpha " << alpha;
    }
}

TEST(CaptureGuides, TheLineIsWhiteOverADarkerHalo)
{
    auto t = MakeGuideTexture(GuideShape::FaceOval, 400, 400);
    auto onLine = t->GetPixel(200, int(200 + 0.40f * 400));
    EXPECT_GT(onLine.r, 0.9f);
    EXPECT_GT(onLine.a, 0.85f);
    // Just outside the white line only the halo is left: darker and fainter.
    auto halo = t->GetPixel(200, int(200 + 0.40f * 400) + 4);
    EXPECT_LT(halo.r, onLine.r);
    EXPECT_LT(halo.a, onLine.a);
}

}
