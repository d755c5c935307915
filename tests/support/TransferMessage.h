#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/slots/PhotoSet.h"
#include "base/Wire.h"

namespace qvtest {

// The transfer message in one array, as the application's send writes it
// in parts: the header, then each photo's bytes. For checks that need the
// bytes on the wire without a send.
inline std::string Header(std::string_view name, std::span<const PhotoSet::Photo> photos)
{
    std::vector<base::Wire::PhotoGroup> groups;
    for (auto& p : photos)
        groups.push_back({ TypeViewName(p.kind), p.bytes ? p.bytes->size() : 0 });
    return base::Wire::Header(name, groups);
}

inline std::vector<std::uint8_t> PrepareData(std::string_view name, std::span<const PhotoSet::Photo> photos)
{
    std::string header = Header(name, photos);
    std::size_t total = header.size();
    for (auto& p : photos)
        total += p.bytes ? p.bytes->size() : 0;
    // Allocated once and never zero-filled: each byte is written once.
    std::vector<std::uint8_t> message;
    message.reserve(total);
    message.insert(message.end(), header.begin(), header.end());
    for (auto& p : photos)
        if (p.bytes)
            message.insert(message.end(), p.bytes->begin(), p.bytes->end());
    return message;
}

inline std::vector<std::uint8_t> Combine(std::span<const std::vector<std::uint8_t>> listBytes)
{
    std::vector<std::uint8_t> out;
    for (auto& b : listBytes)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

inline std::vector<std::uint8_t> Combine(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second)
{
    std::vector<std::uint8_t> out(first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

}
