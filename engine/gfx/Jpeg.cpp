#include "engine/gfx/Jpeg.h"

#include <string>

#include <turbojpeg.h>

namespace engine {

namespace {

// A TurboJPEG instance per thread: creating one per call costs allocations
// that a photo encoding need not pay.
class Handle {
public:
    explicit Handle(bool compress)
        : compress_(compress)
        , handle_(Make())
    {
    }
    ~Handle()
    {
        if (handle_)
            tjDestroy(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    tjhandle Get(const char* what) const
    {
        if (!handle_)
            throw JpegError(std::string(what) + ": cannot initialise TurboJPEG: " + tjGetErrorStr2(nullptr));
        return handle_;
    }

    // A failed call can leave the codec mid-stream (the next header read
    // then fails too), so the instance is replaced after every failure.
    void Renew()
    {
        if (handle_)
            tjDestroy(handle_);
        handle_ = Make();
    }

private:
    tjhandle Make() const { return compress_ ? tjInitCompress() : tjInitDecompress(); }

    bool compress_;
    tjhandle handle_;
};

std::string Message(const char* what, tjhandle h) { return std::string(what) + ": " + tjGetErrorStr2(h); }

}

std::vector<std::uint8_t> EncodeJpeg(const Texture& texture, int quality)
{
    if (quality < 1 || quality > 100)
        throw std::invalid_argument("EncodeJpeg: quality must be 1..100, got " + std::to_string(quality));
    thread_local Handle compressor(true);
    tjhandle h = compressor.Get("EncodeJpeg");

    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(h, texture.Data().data(), texture.Width(), 0, texture.Height(), TJPF_RGBA, &out, &size,
        TJSAMP_444, quality, TJFLAG_BOTTOMUP);
    if (rc != 0) {
        std::string message = Message("EncodeJpeg", h);
        tjFree(out);
        compressor.Renew();
        throw JpegError(message);
    }
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    return bytes;
}

TexturePtr DecodeJpeg(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        throw JpegError("DecodeJpeg: no data");
    thread_local Handle decompressor(false);
    tjhandle h = decompressor.Get("DecodeJpeg");

    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    auto fail = [&](const char* what) {
        std::string message = Message(what, h);
        decompressor.Renew();
        return JpegError(message);
    };
    if (tjDecompressHeader3(h, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling, &colourspace) != 0)
        throw fail("DecodeJpeg: not a JPEG image");
    if (width <= 0 || height <= 0)
        throw JpegError("DecodeJpeg: image has no pixels");
    // A few hundred bytes may claim a 65500 x 65500 image. Huffman-coded data
    // needs at least a bit per 8x8 block, so at most 512 pixels a byte: above
    // 16 megapixels a claim past twice that is refused before its buffer is taken.
    constexpr std::uint64_t anySize = std::uint64_t(1) << 24;
    constexpr std::uint64_t pixelsPerByte = 1024;
    std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels > MAX_DECODE_PIXELS)
        throw JpegError("DecodeJpeg: a " + std::to_string(width) + "x" + std::to_string(height)
            + " image is more than the " + std::to_string(MAX_DECODE_PIXELS >> 20) + " megapixels a decode may produce");
    if (pixels > anySize && pixels / pixelsPerByte > bytes.size())
        throw JpegError("DecodeJpeg: " + std::to_string(bytes.size()) + " bytes cannot hold a " + std::to_string(width)
            + "x" + std::to_string(height) + " image");

    TexturePtr texture;
    try {
        texture = std::make_shared<Texture>(width, height, Texture::Init::Uninitialised);
    } catch (const std::invalid_argument& e) {
        throw JpegError(std::string("DecodeJpeg: ") + e.what());
    }
    if (tjDecompress2(h, bytes.data(), static_cast<unsigned long>(bytes.size()), texture->Data().data(), width, 0, height,
            TJPF_RGBA, TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING)
        != 0) {
        // Stop at the first warning (a truncated tail, a bogus progression)
        // rather than grind on through data that is damaged or made to waste
        // time, and at TurboJPEG's limit on progressive scans.
        throw fail("DecodeJpeg: corrupt JPEG data");
    }
    texture->Apply();
    return texture;
}

}
