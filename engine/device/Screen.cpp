/*
 * Models a display that is turned either by a fixed setting or by following how the device is
 * held. The setters for the setting, the device orientation and the flags store their value first
 * and then call FollowDevice or TurnTo. After construction only TurnTo changes the current
 * orientation, and it swaps width and height with it so that the size keeps matching.
 */
#include "engine/device/Screen.h"

#include <stdexcept>
#include <utility>

namespace engine {

const char* ScreenOrientationName(ScreenOrientation o)
{
    switch (o) {
    case ScreenOrientation::Portrait: return "Portrait";
    case ScreenOrientation::PortraitUpsideDown: return "PortraitUpsideDown";
    case ScreenOrientation::LandscapeLeft: return "LandscapeLeft";
    case ScreenOrientation::LandscapeRight: return "LandscapeRight";
    case ScreenOrientation::AutoRotation: return "AutoRotation";
    }
    return "?";
}

bool IsLandscape(ScreenOrientation o)
{
    return o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
}

// The orientation given is only the starting one: setting_ stays AutoRotation, so a device turn
// can change it. device_ is initialised from current_, which works because current_ is declared
// before it.
Screen::Screen(int width, int height, ScreenOrientation orientation)
    : width_(width)
    , height_(height)
    , current_(orientation == ScreenOrientation::AutoRotation ? ScreenOrientation::Portrait : orientation)
    , device_(current_)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("Screen size must not be negative");
}

Screen::~Screen() = default;

void Screen::SetSize(int width, int height)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("Screen size must not be negative");
    width_ = width;
    height_ = height;
}

void Screen::TurnTo(ScreenOrientation o)
{
    if (o == current_)
        return;
    // A 1080x1920 portrait screen becomes 1920x1080 in either landscape; turning it upside down
    // keeps the size.
    if (IsLandscape(o) != IsLandscape(current_))
        std::swap(width_, height_);
    current_ = o;
}

void Screen::FollowDevice()
{
    // If the flag for the held orientation is off, the screen stays as it is and no other
    // orientation is tried.
    if (setting_ == ScreenOrientation::AutoRotation && AutorotateAllowed(device_))
        TurnTo(device_);
}

void Screen::SetOrientation(ScreenOrientation setting)
{
    setting_ = setting;
    if (setting == ScreenOrientation::AutoRotation)
        FollowDevice();
    else
        TurnTo(setting);
}

void Screen::SetDeviceOrientation(ScreenOrientation o)
{
    if (o == ScreenOrientation::AutoRotation)
        throw std::invalid_argument("A device is never held in AutoRotation");
    // Stored under a fixed setting too, so a later switch to AutoRotation can turn the screen to
    // match.
    device_ = o;
    FollowDevice();
}

bool Screen::AutorotateAllowed(ScreenOrientation o) const
{
    switch (o) {
    case ScreenOrientation::Portrait: return autorotateToPortrait_;
    case ScreenOrientation::PortraitUpsideDown: return autorotateToPortraitUpsideDown_;
    case ScreenOrientation::LandscapeLeft: return autorotateToLandscapeLeft_;
    case ScreenOrientation::LandscapeRight: return autorotateToLandscapeRight_;
    case ScreenOrientation::AutoRotation: return false;
    }
    return false;
}

void Screen::SetAutorotateToPortrait(bool v)
{
    // Setting a flag can turn the screen at once if the device is already held that way; clearing
    // one leaves the screen where it is.
    autorotateToPortrait_ = v;
    FollowDevice();
}

void Screen::SetAutorotateToPortraitUpsideDown(bool v)
{
    autorotateToPortraitUpsideDown_ = v;
    FollowDevice();
}

void Screen::SetAutorotateToLandscapeLeft(bool v)
{
    autorotateToLandscapeLeft_ = v;
    FollowDevice();
}

void Screen::SetAutorotateToLandscapeRight(bool v)
{
    autorotateToLandscapeRight_ = v;
    FollowDevice();
}

}
