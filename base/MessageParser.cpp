/*
 * Splits a transfer message into its name and photos. Scan checks the tag, then offers the ";;;"
 * it finds, in order, to TryEnd, which decides whether one closes a photo group and, if so, reads
 * groups from right to left until something is no group; what is left is the name. ParseMessage
 * runs one scan over a finished message, then checks the byte count and the photos' marks. A
 * scanner remembers in from_ where to resume, so it serves a single message.
 */
#include "base/MessageParser.h"

#include <algorithm>

#include "base/PhotoKinds.h"

namespace base {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::size_t MAX_SIZE_DIGITS = 15;
constexpr std::size_t MAX_KIND_BYTES = 16;

// The token that ends right before `end` and starts after a ";" no further
// back than `limit` bytes; npos when there is no such ";".
std::size_t TokenStart(std::string_view text, std::size_t end, std::size_t floor, std::size_t limit)
{
    std::size_t i = end;
    while (i > floor && end - i <= limit) {
        if (text[i - 1] == ';')
            return i;
        --i;
    }
    return std::string_view::npos;
}

}

// At least four bytes, so the two marks cannot overlap; a photo of size 0, which the header
// allows, fails here.
bool HasJpegMarks(std::span<const std::uint8_t> b)
{
    return b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9;
}

std::optional<Header> HeaderScanner::TryEnd(std::string_view text, std::size_t at) const
{
    // text[at..at+3) is ";;;": the last group's size ends at `at`.
    const std::size_t floor = tag_.size() + 1; // the name starts here
    // The 5 extra digits let a number of 16 to 20 digits count as a size here, so that it is
    // refused below with its own error instead of passing for part of the name.
    auto sizeStart = TokenStart(text, at, floor, MAX_SIZE_DIGITS + 5);
    if (sizeStart == std::string_view::npos || sizeStart == at
        || !std::all_of(text.begin() + static_cast<long>(sizeStart), text.begin() + static_cast<long>(at), IsDigit))
        return std::nullopt;
    auto kindStart = TokenStart(text, sizeStart - 1, floor, MAX_KIND_BYTES);
    if (kindStart == std::string_view::npos || !PhotoKindIndex(text.substr(kindStart, sizeStart - 1 - kindStart)))
        return std::nullopt;

    // With the tag "T", "T;Al;VISAGE;4;;;" has at 13 and floor 2. The size starts at 12 and the
    // kind at 5, so end moves to 4 and the name is the text from 2 up to 4, "Al". The header is 16
    // bytes long.
    Header h;
    h.state = Header::State::Refused;
    h.size = at + 3;
    // Walk the groups backwards; `end` is where the current group's size ends.
    std::size_t end = at;
    std::vector<ParsedPhoto> backwards;
    std::size_t nameEnd = 0;
    while (true) {
        auto s = TokenStart(text, end, floor, MAX_SIZE_DIGITS + 5);
        if (s == std::string_view::npos || s == end
            || !std::all_of(text.begin() + static_cast<long>(s), text.begin() + static_cast<long>(end), IsDigit)) {
            nameEnd = end;
            break;
        }
        auto k = TokenStart(text, s - 1, floor, MAX_KIND_BYTES);
        if (k == std::string_view::npos || !PhotoKindIndex(text.substr(k, s - 1 - k))) {
            nameEnd = end;
            break;
        }
        auto digits = text.substr(s, end - s);
        if (digits.size() > MAX_SIZE_DIGITS || (digits.size() > 1 && digits[0] == '0')) {
            h.error = "photo size '" + std::string(digits) + "' is not a size";
            return h;
        }
        std::size_t v = 0;
        for (char c : digits)
            v = v * 10 + static_cast<std::size_t>(c - '0');
        backwards.push_back({ std::string(text.substr(k, s - 1 - k)), 0, v });
        // The ";" before the kind closes the name or the group before.
        end = k - 1;
        if (end < floor) {
            h.error = "no name";
            return h;
        }
    }
    h.name = std::string(text.substr(floor, nameEnd - floor));
    if (h.name.empty()) {
        h.error = "empty name";
        return h;
    }
    std::size_t offset = h.size;
    std::size_t sum = 0;
    // Walked in reverse to get back to message order, since an offset is the header's length plus
    // the sizes before it: sizes 4 and 6 after a 16-byte header give offsets 16 and 20.
    for (auto it = backwards.rbegin(); it != backwards.rend(); ++it) {
        for (auto& seen : h.photos)
            if (seen.kind == it->kind) {
                h.error = "kind " + it->kind + " twice";
                return h;
            }
        it->offset = offset;
        offset += it->size;
        sum += it->size; // at most 4 sizes below 10^15: no overflow
        h.photos.push_back(std::move(*it));
    }
    h.dataSize = sum;
    h.state = Header::State::Complete;
    return h;
}

Header HeaderScanner::Scan(std::string_view received, bool atEnd)
{
    Header h;
    // Just as much of the tag as has arrived is compared, so a wrong start is refused early and a
    // short but right one waits for more.
    std::string_view prefix = std::string_view(received).substr(0, std::min(received.size(), tag_.size() + 1));
    if (std::string_view(tag_ + ";").substr(0, prefix.size()) != prefix) {
        h.state = Header::State::Refused;
        h.error = received.empty() ? "empty message" : "no transfer tag";
        return h;
    }
    std::string_view text = received.substr(0, std::min(received.size(), Wire::MAX_HEADER_BYTES));
    from_ = std::max(from_, tag_.size() + 1);
    for (std::size_t at = text.find(";;;", from_); at != std::string_view::npos; at = text.find(";;;", at + 1)) {
        if (auto end = TryEnd(text, at))
            return *end;
    }
    // Two bytes are kept back because a ";;;" may be split between calls: after 40 bytes the next
    // search starts at 38. Those already rejected need no second look, as TryEnd reads only what
    // stands before them.
    if (text.size() >= 2)
        from_ = std::max(from_, text.size() - 2);
    if (received.size() >= Wire::MAX_HEADER_BYTES) {
        h.state = Header::State::Refused;
        h.error = "no header end in the first " + std::to_string(Wire::MAX_HEADER_BYTES) + " bytes";
    } else if (atEnd) {
        h.state = Header::State::Refused;
        h.error = received.empty() ? "empty message" : "cut before the header's end";
    }
    return h;
}

ParsedMessage ParseMessage(std::span<const std::uint8_t> message, std::string_view tag)
{
    ParsedMessage out;
    HeaderScanner scanner(tag);
    auto h = scanner.Scan(std::string_view(reinterpret_cast<const char*>(message.data()), message.size()), true);
    if (h.state != Header::State::Complete) {
        out.error = h.error;
        return out;
    }
    if (h.photos.empty()) {
        out.error = "no photo";
        return out;
    }
    // The sizes must fill the rest exactly, which also keeps each subspan below inside the
    // message.
    if (message.size() - h.size != h.dataSize) {
        out.error = "photo bytes (" + std::to_string(message.size() - h.size) + ") do not add up to the sizes ("
            + std::to_string(h.dataSize) + ")";
        return out;
    }
    out.name = std::move(h.name);
    out.headerSize = h.size;
    out.photos = std::move(h.photos);
    for (auto& p : out.photos) {
        if (!HasJpegMarks(message.subspan(p.offset, p.size))) {
            out.refusal = Refusal::NotJpeg;
            out.error = p.kind + " is not a whole JPEG";
            return out;
        }
    }
    out.ok = true;
    return out;
}

}
