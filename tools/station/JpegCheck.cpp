/*
 * Decides whether a whole photo decodes, in this order: the start and end marks, then
 * StripsDecode, whose answer is final when it gives one, then a TurboJPEG decode to grey at 1/8
 * scale whose pixels are thrown away.
 */
#include "tools/station/JpegCheck.h"

#include <turbojpeg.h>

#include <memory>
#include <vector>

#include "base/MessageParser.h"
#include "tools/station/JpegStrips.h"

namespace station {

using base::HasJpegMarks;

bool JpegDecodes(std::span<const std::uint8_t> bytes, std::string& why)
{
    if (!HasJpegMarks(bytes)) {
        why = "no JPEG start and end marks";
        return false;
    }
    if (auto striped = StripsDecode(bytes, why))
        return *striped;
    // The deleter frees the decoder on each return below and is not run for a null handle.
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    if (!tj) {
        why = "no JPEG decoder";
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto* data = const_cast<unsigned char*>(bytes.data());
    auto size = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
        why = std::string("no JPEG header: ") + tjGetErrorStr2(tj.get());
        return false;
    }
    // Tables and no frame: no error is set, and the error text would be
    // whatever another decode left in it.
    if (width <= 0 || height <= 0) {
        why = "no JPEG header: JPEG datastream contains no image";
        return false;
    }
    tjscalingfactor eighth { 1, 8 };
    // TJSCALED rounds up, so a photo 1001 pixels wide gives 126 columns, and the buffer below, one
    // byte a pixel, has room for the last partial block.
    int w = TJSCALED(width, eighth), h = TJSCALED(height, eighth);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Warnings (a cut or corrupt stream) count as failures.
    if (tjDecompress2(tj.get(), data, size, pixels.data(), w, 0, h, TJPF_GRAY, TJFLAG_STOPONWARNING) != 0) {
        why = std::string("does not decode: ") + tjGetErrorStr2(tj.get());
        return false;
    }
    return true;
}

}
