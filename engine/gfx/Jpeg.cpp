#include "engine/gfx/Jpeg.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include <turbojpeg.h>

namespace engine {

namespace {

// A TurboJPEG instance per thread: creating one per call costs allocations
// that a photo encoding need not pay.
class Handle {
public:
    explicit Handle(bool compress)
        : handle_(compress ? tjInitCompress() : tjInitDecompress())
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

private:
    tjhandle handle_;
};

// A codec output buffer kept per thread between encodings of photo size.
class Scratch {
public:
    ~Scratch() { tjFree(buffer_); }
    unsigned char* Reserve(unsigned long bytes)
    {
        if (bytes > capacity_) {
            tjFree(buffer_);
            buffer_ = tjAlloc(int(std::min<unsigned long>(bytes, INT32_MAX)));
            capacity_ = buffer_ ? bytes : 0;
            if (!buffer_)
                throw std::bad_alloc();
        }
        return buffer_;
    }
    // Larger buffers than a full-size photo needs are not kept.
    void Shrink()
    {
        if (capacity_ > KEEP_BYTES) {
            tjFree(buffer_);
            buffer_ = nullptr;
            capacity_ = 0;
        }
    }

private:
    static constexpr unsigned long KEEP_BYTES = 64ul << 20;
    unsigned char* buffer_ { nullptr };
    unsigned long capacity_ { 0 };
};

std::string Message(const char* what, tjhandle h) { return std::string(what) + ": " + tjGetErrorStr2(h); }

}

std::vector<std::uint8_t> EncodeJpeg(const Texture& texture, int quality)
{
    if (quality < 1 || quality > 100)
        throw std::invalid_argument("EncodeJpeg: quality must be 1..100, got " + std::to_string(quality));
    thread_local Handle compressor(true);
    tjhandle h = compressor.Get("EncodeJpeg");

    // The codec writes into a kept buffer of the worst-case size, so a call
    // pays neither for mapping fresh pages nor for the codec growing its
    // output; the result is one copy of the bytes written.
    thread_local Scratch scratch;
    unsigned long capacity = tjBufSize(texture.Width(), texture.Height(), TJSAMP_444);
    if (capacity == static_cast<unsigned long>(-1))
        throw JpegError(Message("EncodeJpeg", h));
    unsigned char* out = scratch.Reserve(capacity);
    unsigned long size = capacity;
    int rc = tjCompress2(h, texture.Data().data(), texture.Width(), 0, texture.Height(), TJPF_RGBA, &out, &size,
        TJSAMP_444, quality, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC);
    if (rc != 0)
        throw JpegError(Message("EncodeJpeg", h));
    std::vector<std::uint8_t> bytes(out, out + size);
    scratch.Shrink();
    return bytes;
}

TexturePtr DecodeJpeg(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        throw JpegError("DecodeJpeg: no data");
    thread_local Handle decompressor(false);
    tjhandle h = decompressor.Get("DecodeJpeg");

    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(h, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling, &colourspace) != 0)
        throw JpegError(Message("DecodeJpeg: not a JPEG image", h));
    if (width <= 0 || height <= 0)
        throw JpegError("DecodeJpeg: image has no pixels");

    TexturePtr texture;
    try {
        texture = std::make_shared<Texture>(width, height, Texture::Init::Uninitialised);
    } catch (const std::invalid_argument& e) {
        throw JpegError(std::string("DecodeJpeg: ") + e.what());
    }
    if (tjDecompress2(h, bytes.data(), static_cast<unsigned long>(bytes.size()), texture->Data().data(), width, 0, height,
            TJPF_RGBA, TJFLAG_BOTTOMUP)
        != 0) {
        // A warning (for example a truncated tail) still leaves a usable image
        // in newer TurboJPEG; treat every failure as fatal for a clear contract.
        throw JpegError(Message("DecodeJpeg: corrupt JPEG data", h));
    }
    texture->Apply();
    return texture;
}

}
