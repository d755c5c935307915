/*
 * Judges photo files named on the command line, printing a verdict for each one that decodes. A
 * file is read whole into memory, recognised by its leading bytes rather than its name, decoded to
 * an engine texture, then measured and judged. The helpers here report trouble by throwing
 * std::runtime_error with a bare reason; the loop over the files adds the file name and goes on to
 * the next.
 */
#include "frontend/PhotoQualityCommand.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/editing/PhotoQuality.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Texture.h"

namespace frontend {

namespace {

// A photo file larger than this is not one a camera wrote.
constexpr std::uintmax_t MAX_FILE_BYTES = std::uintmax_t(512) << 20;

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error(ec ? ec.message() : "not a regular file");
    auto size = std::filesystem::file_size(path, ec);
    if (ec)
        throw std::runtime_error(ec.message());
    // Checked before reading, so an oversized file costs no memory. A size accepted here, at most
    // 536,870,912, also fits the int that DecodePng passes to SDL.
    if (size > MAX_FILE_BYTES)
        throw std::runtime_error("larger than any photo (" + std::to_string(size) + " bytes)");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::strerror(errno));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("reading failed");
    return bytes;
}

bool IsPng(const std::vector<std::uint8_t>& b)
{
    static constexpr std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // The size test comes first because std::equal would otherwise read past the end of a file
    // shorter than the eight signature bytes.
    return b.size() >= sizeof signature && std::equal(std::begin(signature), std::end(signature), b.begin());
}

bool IsJpeg(const std::vector<std::uint8_t>& b) { return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff; }

engine::TexturePtr DecodePng(const std::vector<std::uint8_t>& bytes)
{
    // SDL reads straight from bytes without copying, so the vector has to stay alive through the
    // load. The 1 hands the stream to IMG_LoadTyped_RW, which closes it whether or not decoding
    // succeeds.
    SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    SDL_Surface* decoded = in ? IMG_LoadTyped_RW(in, 1, "PNG") : nullptr;
    if (!decoded)
        throw std::runtime_error(std::string("not a readable PNG: ") + IMG_GetError());
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba)
        throw std::runtime_error(std::string("PNG conversion failed: ") + SDL_GetError());
    engine::TexturePtr texture;
    try {
        texture = std::make_shared<engine::Texture>(rgba->w, rgba->h, engine::Texture::Init::Uninitialised);
        auto dst = texture->Data();
        // Rows are copied one by one because SDL may pad them: pitch can exceed width * 4. For a
        // height of 3, surface row 0 lands in texture row 2 and surface row 2 in texture row 0.
        const std::size_t row = std::size_t(rgba->w) * 4;
        // Textures keep their rows bottom-up.
        for (int y = 0; y < rgba->h; ++y)
            std::memcpy(dst.data() + std::size_t(rgba->h - 1 - y) * row,
                static_cast<const std::uint8_t*>(rgba->pixels) + std::size_t(y) * std::size_t(rgba->pitch), row);
    } catch (...) {
        // Making the texture can throw, and the surface is a raw pointer that nothing else would
        // free.
        SDL_FreeSurface(rgba);
        throw;
    }
    SDL_FreeSurface(rgba);
    return texture;
}

engine::TexturePtr Decode(const std::filesystem::path& path)
{
    auto bytes = ReadAll(path);
    if (IsJpeg(bytes)) {
        try {
            return engine::DecodeJpeg(bytes);
        } catch (const engine::JpegError& e) {
            throw std::runtime_error(std::string("not a readable JPEG: ") + e.what());
        }
    }
    if (IsPng(bytes))
        return DecodePng(bytes);
    throw std::runtime_error("neither a JPEG nor a PNG");
}

void PrintMeasures(std::ostream& out, const PhotoMeasures& m)
{
    out << std::fixed << std::setprecision(3) << " (sharpness " << m.sharpness << ", isotropy " << m.isotropy << ", mean "
        << m.mean << ", low " << m.low << ", high " << m.high << ", shadows " << m.shadows << ", highlights "
        << m.highlights << ", detail tiles " << m.detailTiles << "/" << m.tiles << ", measured at " << m.width << "x"
        << m.height << ")";
    // The fixed notation is sticky, so it is cleared for whatever is printed next on the caller's
    // stream.
    out.unsetf(std::ios::floatfield);
}

}

int RunPhotoQuality(std::span<const std::filesystem::path> files, bool verbose, std::ostream& out, std::ostream& err)
{
    int status = 0;
    for (const auto& file : files) {
        engine::TexturePtr photo;
        try {
            photo = Decode(file);
        } catch (const std::exception& e) {
            err << "quorvantelis: " << file.string() << ": " << e.what() << "\n";
            // Stays 2 even when later files succeed.
            status = 2;
            continue;
        }
        PhotoMeasures m = PhotoQuality::Measure(*photo);
        out << file.string() << ": " << PhotoVerdictName(PhotoQuality::Judge(m));
        if (verbose)
            PrintMeasures(out, m);
        out << "\n";
    }
    out.flush();
    return status;
}

}
