#pragma once

#include <cstdint>

namespace frontend {

// Keeps SDL subsystems and SDL2_ttf initialised for its lifetime. Several
// may live at once; SDL counts subsystem and TTF initialisations.
class SdlLibrary {
public:
    // subsystems: SDL_INIT_* flags, 0 for none (software rendering needs none).
    // Throws std::runtime_error with SDL's message on failure.
    explicit SdlLibrary(std::uint32_t subsystems);
    ~SdlLibrary();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;

private:
    std::uint32_t subsystems_;
};

}
