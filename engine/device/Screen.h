#pragma once

namespace engine {

enum class ScreenOrientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    // As a setting only: the screen follows the device among the
    // orientations whose auto-rotation flag is set.
    AutoRotation,
};

const char* ScreenOrientationName(ScreenOrientation);
bool IsLandscape(ScreenOrientation);

// The display: size in pixels, the current orientation, the orientation
// setting and the auto-rotation flags. Turning between portrait and
// landscape swaps width and height, as a phone's screen does.
class Screen {
public:
    Screen(int width, int height, ScreenOrientation orientation);
    virtual ~Screen();

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The size in the current orientation (the front end reports a resize).
    void SetSize(int width, int height);

    // Never AutoRotation.
    ScreenOrientation CurrentOrientation() const { return current_; }
    ScreenOrientation OrientationSetting() const { return setting_; }
    // A fixed orientation turns the screen at once; AutoRotation lets it
    // follow the device orientation where the flags allow.
    void SetOrientation(ScreenOrientation setting);

    // The way the device is held (a simulator or the front end reports it).
    ScreenOrientation DeviceOrientation() const { return device_; }
    void SetDeviceOrientation(ScreenOrientation orientation);

    bool AutorotateToPortrait() const { return autorotateToPortrait_; }
    bool AutorotateToPortraitUpsideDown() const { return autorotateToPortraitUpsideDown_; }
    bool AutorotateToLandscapeLeft() const { return autorotateToLandscapeLeft_; }
    bool AutorotateToLandscapeRight() const { return autorotateToLandscapeRight_; }
    void SetAutorotateToPortrait(bool v);
    void SetAutorotateToPortraitUpsideDown(bool v);
    void SetAutorotateToLandscapeLeft(bool v);
    void SetAutorotateToLandscapeRight(bool v);
    bool AutorotateAllowed(ScreenOrientation orientation) const;

private:
    void TurnTo(ScreenOrientation orientation);
    void FollowDevice();

    int width_;
    int height_;
    ScreenOrientation current_;
    ScreenOrientation setting_ { ScreenOrientation::AutoRotation };
    ScreenOrientation device_;
    bool autorotateToPortrait_ { true };
    bool autorotateToPortraitUpsideDown_ { true };
    bool autorotateToLandscapeLeft_ { true };
    bool autorotateToLandscapeRight_ { true };
};

}
