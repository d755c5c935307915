#pragma once

#include <cstdint>
#include <span>

#include "engine/gfx/Texture.h"

// What the quality check says of a photo. Where several apply, the first of
// UNIFORM, DARK, BRIGHT, BLURRED is named: a covered lens is also dark, and a
// dark or burnt-out photo also looks soft.
enum class PhotoVerdict { OK, UNIFORM, DARK, BRIGHT, BLURRED };

// "ok", "uniform", "dark", "bright", "blurred".
const char* PhotoVerdictName(PhotoVerdict verdict);

// The measures of one photo, all on its luminance reduced to about 500
// pixels on the long side. Levels and shares are fractions 0..1.
struct PhotoMeasures {
    int width { 0 };  // of the reduced luminance
    int height { 0 };
    float mean { 0 };
    float low { 0 };  // 2nd percentile
    float high { 0 }; // 98th percentile
    float shadows { 0 };    // share at or below SHADOW_LEVEL
    float highlights { 0 }; // share at or above HIGHLIGHT_LEVEL
    // Over the tiles that have detail, per direction (across, up, two
    // diagonals), the energy of second differences over that of first
    // differences: a crisp edge gives about 2, an edge spread over w pixels
    // about 2 / w², so blur lowers it whatever the photo's contrast. The
    // least of the four directions; 0 when no tile has detail.
    float sharpness { 0 };
    // The least direction's value over the greatest: a streak of motion
    // softens one direction only.
    float isotropy { 0 };
    int detailTiles { 0 };
    int tiles { 0 };
};

// A warning about a photo, never a refusal: cheap enough to run on every
// shot (a fraction of a copy of the photo), and the same for a photo of the
// test camera as for any other.
class PhotoQuality {
public:
    PhotoQuality() = delete;

    // The reduced luminance has at most this many pixels on its long side
    // (and more than half as many): enough to see an edge that a screen
    // shows, a fraction of the photo's pixels to look at.
    static constexpr int ANALYSIS_LONG_SIDE = 500;

    // Levels on the 0..255 scale of the luminance. A shadow this deep or a
    // highlight this bright holds no detail any more.
    static constexpr int SHADOW_LEVEL = 10;
    static constexpr int HIGHLIGHT_LEVEL = 250;

    // Near-uniform: the 2nd to 98th percentile span less than this, about
    // 18 levels; a lens cap, a finger, or a wall with the lens's fall-off
    // towards the corners (0.05). The flattest photo of the set that holds
    // something, the moon three stops under, spans 0.08.
    static constexpr float UNIFORM_SPAN = 0.07f;
    // Too dark: even the brightest 2 % stays below this (a fair photo puts
    // its highlights above half; three stops under, none of the set's
    // photos reaches 0.37), or most of the frame is lost in the shadows.
    static constexpr float DARK_HIGH = 0.42f;
    static constexpr float DARK_SHADOWS = 0.5f;
    // Too bright: a tenth of the frame burnt out to white, or a mean so
    // light that nothing keeps its shape. Fair photos of the set clip
    // under 1 % and average at most 0.67.
    static constexpr float BRIGHT_HIGHLIGHTS = 0.10f;
    static constexpr float BRIGHT_MEAN = 0.82f;
    // Blurred: sharpness under this is an edge spread over more than about
    // one and a half pixels of the reduced photo, which a screen shows as
    // soft. Every sharp photo of the set measures 1.0 or more, the
    // Gaussian-blurred ones 0.45 or less, motion-blurred ones up to 0.76
    // (and one at 1.03, caught by its isotropy).
    static constexpr float BLURRED_SHARPNESS = 0.85f;
    // Or one direction much softer than another: a streak of motion. Sharp
    // photos of the set stay at 0.75 and above, that streaked one is 0.56.
    static constexpr float BLURRED_ISOTROPY = 0.65f;
    // A tile has detail when the mean square of its first differences is at
    // least this in every direction (two levels), above the noise of an
    // empty wall; flat tiles say nothing of focus.
    static constexpr float DETAIL_FLOOR = (2.0f / 255.0f) * (2.0f / 255.0f);

    // Each reduced pixel averages a block of factor x factor photo pixels.
    static int ReductionFactor(int width, int height);

    // The photo's measures; rows may be in either order. Throws
    // std::invalid_argument for a size that does not match the bytes.
    static PhotoMeasures Measure(std::span<const std::uint8_t> rgba, int width, int height);
    static PhotoMeasures Measure(const engine::Texture& photo);
    static PhotoVerdict Judge(const PhotoMeasures& measures);
    static PhotoVerdict Check(const engine::Texture& photo) { return Judge(Measure(photo)); }
};
