#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Why a message was not stored, as the verdict line names it.
enum class Refusal { TooLarge, Malformed, NotJpeg, NoSpace, CannotStore, Busy, TooSlow, NotPaired };

// The word on the verdict line ("too-large", ...).
std::string_view RefusalName(Refusal r);
// The refusal a word names, if it names one.
std::optional<Refusal> RefusalNamed(std::string_view word);
// The translation label that puts a refusal word in words for the user; a
// word this side does not know gets the label of a reason not listed.
std::string_view ReasonLabel(std::string_view word);

// The one line the station writes back on a transfer connection.
std::string StoredLine(std::size_t photos, std::string_view messageSha256Hex);
std::string RefusedLine(Refusal r);

// A verdict line as read back, before it is checked against what was sent.
struct VerdictLine {
    bool stored { false };
    std::size_t photos { 0 }; // when stored
    std::string sha256; // when stored: 64 lower-case hex digits
    std::string reason; // when refused: the station's word
};

// Reads exactly the forms the station writes, with or without the line
// end: "QuorvantelisStored;<count>;<sha256>;;" (the count without leading
// zeros) or "QuorvantelisRefused;<word>;;" (lower-case letters and "-").
// Anything else is no verdict.
std::optional<VerdictLine> ReadVerdictLine(std::string_view answer);

}
