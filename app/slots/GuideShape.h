#pragma once

// The outlines laid over the capture preview, so that each kind of photo is
// framed the same way every time.
enum class GuideShape {
    FaceOval,    // the whole face, upright
    SmileFrame,  // corner marks around the smile
    ArchOutline, // both dental arches with the line where they meet
};
