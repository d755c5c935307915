#pragma once

namespace Tamrix::Lib::Utils {

// The screen's four auto-rotation flags, copied by value.
struct ScreenAutoRotationParams {
    bool autorotateToLandscapeLeft { false };
    bool autorotateToLandscapeRight { false };
    bool autorotateToPortrait { false };
    bool autorotateToPortraitUpsideDown { false };

    bool operator==(const ScreenAutoRotationParams&) const = default;
};

}
