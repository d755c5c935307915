/*
 * Starts the requested SDL subsystems, then SDL2_ttf, and shuts them down in reverse order.
 */
#include "frontend/SdlLibrary.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <stdexcept>
#include <string>

namespace frontend {

SdlLibrary::SdlLibrary(std::uint32_t subsystems)
    : subsystems_(subsystems)
{
    if (subsystems_ != 0 && SDL_InitSubSystem(subsystems_) != 0)
        throw std::runtime_error(std::string("SDL initialisation failed: ") + SDL_GetError());
    if (TTF_Init() != 0) {
        std::string error = TTF_GetError();
        // No destructor follows a throwing constructor, so the subsystems started above are given
        // back here.
        if (subsystems_ != 0)
            SDL_QuitSubSystem(subsystems_);
        throw std::runtime_error("SDL2_ttf initialisation failed: " + error);
    }
}

SdlLibrary::~SdlLibrary()
{
    TTF_Quit();
    if (subsystems_ != 0)
        SDL_QuitSubSystem(subsystems_);
}

}
