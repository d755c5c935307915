#pragma once

namespace engine {

// Rendering quality settings.
class Quality {
public:
    virtual ~Quality();

    // Multisample anti-aliasing: 0 (off), 2, 4 or 8 samples. Other values
    // are taken to the nearest of these (ties go up); negatives mean off.
    int AntiAliasing() const { return antiAliasing_; }
    void SetAntiAliasing(int level);

private:
    int antiAliasing_ { 2 };
};

}
