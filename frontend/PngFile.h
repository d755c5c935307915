#pragma once

#include <filesystem>

#include "frontend/SdlForward.h"

namespace frontend {

// Writes frames as PNG files the way a program run by one user among many
// should: into a fresh temporary file beside the target (created
// exclusively, never through a link), then renamed over the target, so a
// link planted at the target is replaced, not followed.
class PngFile {
public:
    PngFile() = delete;

    // Throws std::runtime_error naming the path and the failing step's reason.
    static void Save(SDL_Surface* surface, const std::filesystem::path& path);
};

}
