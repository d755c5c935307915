/*
 * Checks a received transfer message and works out where each photo lies in it. ParseMessage tries
 * the possible header ends in turn; for each, Split looks for a reading of the header text whose
 * sizes add up to the bytes that follow. The photos of the accepted reading are then checked for
 * kind, repeats and JPEG start and end bytes. Photos are returned as offsets into the message, not
 * copies. ok is set only after the last check, so a refused message may still carry a name and
 * photos.
 */
#include "tools/station/MessageParser.h"

#include <algorithm>
#include <array>
#include <optional>

namespace station {

namespace {

constexpr std::array<std::string_view, 4> KINDS { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" };

// Tests only the shape of a kind. Membership in KINDS is checked later, so an unknown kind gets
// its own error instead of being read as part of the name.
bool IsKindToken(std::string_view s)
{
    if (s.empty() || s.size() > 32)
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::optional<std::size_t> ParseSize(std::string_view s)
{
    // Fifteen digits cannot overflow a 64-bit size_t. "0" is accepted but "007" is not, so each
    // size has one spelling.
    if (s.empty() || s.size() > 15 || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    std::size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    return v;
}

struct Group {
    std::string_view kind;
    std::size_t size;
};

// body is "<name>;" followed by the groups "<KIND>;<size>;": the groups
// read from the right, as many as parse, and every split that leaves a name.
// Returns the split whose sizes sum to `available`, preferring the most groups.
std::optional<std::pair<std::string_view, std::vector<Group>>> Split(std::string_view body, std::size_t available)
{
    if (body.empty() || body.back() != ';')
        return std::nullopt;
    std::vector<std::size_t> semis; // positions of ";" in body
    for (std::size_t i = 0; i < body.size(); ++i)
        if (body[i] == ';')
            semis.push_back(i);
    // Pieces end at each ";": the last ";" closes the last group (or the name).
    std::vector<Group> groups;
    std::size_t end = semis.size() - 1; // index of the ";" that closes the current rightmost piece
    std::vector<std::pair<std::size_t, std::vector<Group>>> candidates; // name end, groups
    // The reading with no groups: the whole body is the name, which fits only when no bytes follow
    // the header.
    candidates.push_back({ semis[end], {} });
    // A group needs three semicolons: the one before its kind, which also closes the name or the
    // previous group, and its own two. For "set 1;VISAGE;100;GROSPLAN;50;" end goes 4, 2, 0 and
    // the candidate names end at offsets 28, 16 and 5; with 150 bytes available the last one fits
    // and the name is "set 1".
    while (end >= 2) {
        std::size_t sizeStart = semis[end - 1] + 1;
        std::size_t kindStart = semis[end - 2] + 1;
        auto size = ParseSize(body.substr(sizeStart, semis[end] - sizeStart));
        auto kind = body.substr(kindStart, semis[end - 1] - kindStart);
        if (!size || !IsKindToken(kind))
            break;
        // Groups are read from right to left, so inserting at the front keeps them in message
        // order, on which the photo offsets depend.
        groups.insert(groups.begin(), Group { kind, *size });
        end -= 2;
        candidates.push_back({ semis[end], groups });
    }
    // Backwards, from the most groups to none. This decides when several readings fit, as a group
    // of size 0 makes possible.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        std::size_t sum = 0;
        bool overflow = false;
        for (auto& g : it->second) {
            // Compares with the room left rather than adding first, so sum never passes available
            // or wraps: with 150 available and 100 used, a size of 60 is refused against 50.
            if (g.size > available - std::min(sum, available)) {
                overflow = true;
                break;
            }
            sum += g.size;
        }
        if (!overflow && sum == available)
            return std::make_pair(body.substr(0, it->first), it->second);
    }
    return std::nullopt;
}

}

ParsedMessage ParseMessage(std::span<const std::uint8_t> message, std::string_view tag)
{
    ParsedMessage out;
    std::string_view text(reinterpret_cast<const char*>(message.data()), message.size());
    std::string prefix = std::string(tag) + ";";
    if (message.empty()) {
        out.error = "empty message";
        return out;
    }
    if (!text.starts_with(prefix)) {
        out.error = "no transfer tag";
        return out;
    }
    std::string_view scan = text.substr(0, std::min(text.size(), MAX_HEADER_BYTES));
    bool anyEnd = false;
    // Each ";;" may close the header; the first whose sizes fit wins.
    for (std::size_t at = scan.find(";;", prefix.size()); at != std::string_view::npos; at = scan.find(";;", at + 1)) {
        // The search moves on by one byte because the last group's own ";" precedes the ";;". In
        // "50;;;" the first pair leaves a body without its closing ";" and Split refuses it; the
        // second pair gives "50;" and can fit.
        std::size_t headerSize = at + 2;
        anyEnd = true;
        // The name, its ";" and the groups, each closed by its own ";".
        auto body = text.substr(prefix.size(), at - prefix.size());
        auto split = Split(body, message.size() - headerSize);
        if (!split)
            continue;
        out.name = std::string(split->first);
        out.headerSize = headerSize;
        std::size_t offset = headerSize;
        for (auto& g : split->second) {
            out.photos.push_back({ std::string(g.kind), offset, g.size });
            offset += g.size;
        }
        break;
    }
    // An accepted header is at least as long as the prefix and ";;", so 0 means that no split was
    // found.
    if (out.headerSize == 0) {
        out.error = anyEnd ? "header sizes do not match the bytes received" : "no header end";
        return out;
    }
    if (out.name.empty()) {
        out.error = "empty name";
        return out;
    }
    // Views into the kinds held by out.photos, which must not grow or change during this loop.
    std::vector<std::string_view> seen;
    for (auto& p : out.photos) {
        if (std::find(KINDS.begin(), KINDS.end(), p.kind) == KINDS.end()) {
            out.error = "unknown kind " + p.kind;
            return out;
        }
        if (std::find(seen.begin(), seen.end(), p.kind) != seen.end()) {
            out.error = "kind " + p.kind + " twice";
            return out;
        }
        seen.push_back(p.kind);
        auto bytes = message.subspan(p.offset, p.size);
        // The size test comes first so that the indexing stays in range. Only the first and last
        // two bytes are looked at; nothing is decoded here.
        if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[bytes.size() - 2] != 0xFF
            || bytes[bytes.size() - 1] != 0xD9) {
            out.error = p.kind + " is not a whole JPEG";
            return out;
        }
    }
    out.ok = true;
    return out;
}

}
