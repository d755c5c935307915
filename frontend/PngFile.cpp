/*
 * Saves a surface through a chain of handles: a descriptor from open, a FILE around it, then an
 * SDL stream around that. Each step takes over the one before, so a failure branch closes just the
 * outermost handle still held and removes the temporary file.
 */
#include "frontend/PngFile.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace frontend {

void PngFile::Save(SDL_Surface* surface, const std::filesystem::path& path)
{
    auto fail = [&](const std::string& reason) {
        return std::runtime_error("Cannot save the frame to " + path.string() + ": " + reason);
    };
    std::error_code ec;
    // create_directories also returns false when the folder already exists, so ec tells that case
    // from a failure.
    if (path.has_parent_path() && !std::filesystem::create_directories(path.parent_path(), ec) && ec)
        throw fail("the folder " + path.parent_path().string() + " could not be made: " + ec.message());
    auto temp = path;
    temp += ".tmp-" + std::to_string(::getpid());
    // Only the user may read it: a frame may show a photo or a name.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw fail("creating " + temp.string() + " failed: " + std::strerror(errno));
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        // Kept now, since close and unlink may change errno.
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw fail(std::strerror(err));
    }
    SDL_RWops* out = SDL_RWFromFP(file, SDL_TRUE);
    if (!out) {
        std::fclose(file);
        ::unlink(temp.c_str());
        throw fail(SDL_GetError());
    }
    // Cleared so that a leftover value is not reported as the reason for a failed write.
    errno = 0;
    if (IMG_SavePNG_RW(surface, out, 1) != 0) {
        std::string reason = errno ? std::strerror(errno) : IMG_GetError();
        ::unlink(temp.c_str());
        throw fail("writing failed: " + reason);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw fail("renaming " + temp.string() + " over it failed: " + std::strerror(err));
    }
}

}
