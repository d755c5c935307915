#include "base/Wire.h"

#include <array>

#include "base/MessageParser.h"
#include "base/PhotoKinds.h"
#include "base/Utf8.h"

namespace base::Wire {

std::string DiscoveryTextProblem(std::string_view text, std::size_t maxBytes)
{
    if (text.empty())
        return "must not be empty";
    if (text.size() > maxBytes)
        return "must be at most " + std::to_string(maxBytes) + " bytes";
    if (!Utf8::IsWellFormed(text))
        return "must be UTF-8 text";
    if (text.find(';') != std::string_view::npos)
        return "must not hold ';'";
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = Utf8::SequenceLength(text, i);
        char32_t cp = Utf8::Decode(text, i, n);
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F))
            return "must not hold control characters";
        i += n;
    }
    return {};
}

bool NameEndsLikeAPhoto(std::string_view name)
{
    if (name.empty())
        return false;
    // The station's own reading decides: the name followed by a photo group
    // must come back whole. Any group will do, since the name's end is found
    // from the groups before it and a kind the name repeats is refused too.
    static constexpr std::string_view probe = "\xFF\xD8\xFF\xD9";
    std::array<PhotoGroup, 1> group { { { PHOTO_KINDS[0], probe.size() } } };
    std::string message = Header(name, group);
    message += probe;
    auto parsed = ParseMessage(std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
    return !parsed.ok || parsed.name != name;
}

namespace {

std::string Groups(std::span<const PhotoGroup> photos)
{
    std::string out;
    for (auto& p : photos) {
        out += p.kind;
        out += ';';
        out += std::to_string(p.size);
        out += ';';
    }
    return out + ";;";
}

}

std::string Header(std::string_view name, std::span<const PhotoGroup> photos)
{
    std::string header(TRANSFER_TAG);
    header += ';';
    header += name;
    header += ';';
    return header + Groups(photos);
}

std::string MaskedHeader(std::string_view name, std::span<const PhotoGroup> photos)
{
    return std::string(TRANSFER_TAG) + ";<name: " + std::to_string(name.size()) + " bytes>;" + Groups(photos);
}

}
