#include <gtest/gtest.h>

#include "engine/device/CameraStream.h"

using namespace engine;

namespace {

struct ModeCase {
    int width, height, frameRate;
    int expected;
};

TEST(CameraStream, TheNearestModeIsChosen)
{
    const std::vector<CameraMode> modes {
        { 640, 480, 30 }, // 0
        { 1280, 720, 30 }, // 1
        { 1920, 1080, 30 }, // 2
        { 1280, 720, 60 }, // 3
        { 320, 240, 15 }, // 4
    };
    const ModeCase cases[] = {
        { 1280, 720, 30, 1 }, // exact
        { 1280, 720, 60, 3 }, // exact, the rate decides
        { 1280, 720, 50, 3 }, // same size, nearest rate
        { 1280, 720, 0, 1 }, // rate free: the first of equal sizes
        { 1280, 2773, 30, 1 }, // a portrait phone's request: 0+2053 beats 640+1693
        { 1280, 590, 30, 1 },
        { 1280, 0, 30, 1 }, // height free
        { 100, 100, 30, 4 },
        { 4000, 3000, 30, 2 },
        { 0, 0, 0, 0 }, // nothing asked: the device's first mode
        { 960, 600, 30, 0 }, // 320+120 against 320+120: a tie goes to the first listed
    };
    for (auto& c : cases)
        EXPECT_EQ(ChooseCameraMode(modes, c.width, c.height, c.frameRate), c.expected)
            << c.width << "x" << c.height << "@" << c.frameRate;
    EXPECT_EQ(ChooseCameraMode({}, 640, 480, 30), -1);
}

}
