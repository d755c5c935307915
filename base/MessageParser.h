#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Verdict.h"
#include "base/Wire.h"

namespace base {

struct ParsedPhoto {
    std::string kind;
    std::size_t offset { 0 }; // from the start of the message
    std::size_t size { 0 };
};

struct Header {
    enum class State { NeedMore, Complete, Refused };
    State state { State::NeedMore };
    std::string error; // when refused: what is wrong, for the log
    std::string name;
    std::size_t size { 0 }; // bytes of the header itself
    std::size_t dataSize { 0 }; // the photos' sizes added up
    std::vector<ParsedPhoto> photos;
};

// Finds and reads the header "<tag>;<name>;" + "<KIND>;<size>;" per photo +
// ";;" while the bytes arrive. The header ends at the first ";;;" that closes
// a group of a known kind; the groups are read from there backwards, as long
// as they are "<known kind>;<digits>", and what stays before them is the name,
// which may hold ";" (only a name that itself ends in ";<KIND>;<digits>" is
// read wrongly). Linear in the header over all calls together.
class HeaderScanner {
public:
    explicit HeaderScanner(std::string_view tag = Wire::TRANSFER_TAG)
        : tag_(tag)
    {
    }

    // `received`: every byte so far (the same start each call, only longer);
    // `atEnd`: nothing more will come.
    Header Scan(std::string_view received, bool atEnd);

private:
    std::optional<Header> TryEnd(std::string_view text, std::size_t at) const;

    std::string tag_;
    std::size_t from_ { 0 };
};

struct ParsedMessage {
    bool ok { false };
    Refusal refusal { Refusal::Malformed }; // when not ok
    std::string error; // why it was refused, when not ok
    std::string name;
    std::size_t headerSize { 0 };
    std::vector<ParsedPhoto> photos;
};

// Reads one whole transfer message: its header, photo bytes that add up to
// the sizes, at least one photo, each one with the JPEG start and end marks.
ParsedMessage ParseMessage(std::span<const std::uint8_t> message, std::string_view tag = Wire::TRANSFER_TAG);

// Whether the bytes start and end as a JPEG does (FF D8 ... FF D9).
bool HasJpegMarks(std::span<const std::uint8_t> bytes);

}
