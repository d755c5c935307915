/*
 * Writes and reads the one-line answer to a transfer. REASONS ties a refusal to its word and its
 * label, and the three lookups search it by refusal or by word. ReadVerdictLine takes apart what
 * StoredLine and RefusedLine put together, peeling the line end and the closing ";;" first and
 * then choosing by tag, and it yields a value only when the whole line fits.
 */
#include "base/Verdict.h"

#include <array>

namespace base {

namespace {

struct Reason {
    Refusal refusal;
    std::string_view word;
    std::string_view label;
};

// Each enumerator needs a row, or RefusalName sends it as "cannot-store". A word may hold just a
// to z and "-", up to 64 bytes, or ReadVerdictLine turns the line down.
constexpr std::array<Reason, 8> REASONS { {
    { Refusal::TooLarge, "too-large", "SEND_REASON_TOO_LARGE" },
    { Refusal::Malformed, "malformed", "SEND_REASON_MALFORMED" },
    { Refusal::NotJpeg, "not-jpeg", "SEND_REASON_NOT_JPEG" },
    { Refusal::NoSpace, "no-space", "SEND_REASON_NO_SPACE" },
    { Refusal::CannotStore, "cannot-store", "SEND_REASON_CANNOT_STORE" },
    { Refusal::Busy, "busy", "SEND_REASON_BUSY" },
    { Refusal::TooSlow, "too-slow", "SEND_REASON_TOO_SLOW" },
    { Refusal::NotPaired, "not-paired", "SEND_REASON_NOT_PAIRED" },
} };

constexpr std::string_view STORED_TAG = "QuorvantelisStored;";
constexpr std::string_view REFUSED_TAG = "QuorvantelisRefused;";
constexpr std::size_t MAX_REASON_BYTES = 64;
constexpr std::size_t SHA256_HEX_DIGITS = 64;

bool IsReasonCharacter(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

}

std::string_view RefusalName(Refusal r)
{
    for (auto& reason : REASONS)
        if (reason.refusal == r)
            return reason.word;
    return "cannot-store";
}

std::optional<Refusal> RefusalNamed(std::string_view word)
{
    for (auto& reason : REASONS)
        if (reason.word == word)
            return reason.refusal;
    return std::nullopt;
}

std::string_view ReasonLabel(std::string_view word)
{
    for (auto& reason : REASONS)
        if (reason.word == word)
            return reason.label;
    return "SEND_REASON_OTHER";
}

// The reader takes counts from 1 to 999 and 64 lower-case hex digits; a line written with other
// values is not read back.
std::string StoredLine(std::size_t photos, std::string_view messageSha256Hex)
{
    return std::string(STORED_TAG) + std::to_string(photos) + ";" + std::string(messageSha256Hex) + ";;\n";
}

std::string RefusedLine(Refusal r) { return std::string(REFUSED_TAG) + std::string(RefusalName(r)) + ";;\n"; }

std::optional<VerdictLine> ReadVerdictLine(std::string_view answer)
{
    if (answer.ends_with('\n'))
        answer.remove_suffix(1);
    // One line feed at most has been removed, so a line ending in "\r\n" still has its "\r" and
    // fails here.
    if (!answer.ends_with(";;"))
        return std::nullopt;
    answer.remove_suffix(2);
    VerdictLine v;
    if (answer.starts_with(REFUSED_TAG)) {
        auto reason = answer.substr(REFUSED_TAG.size());
        if (reason.empty() || reason.size() > MAX_REASON_BYTES)
            return std::nullopt;
        for (char c : reason)
            if (!IsReasonCharacter(c))
                return std::nullopt;
        // The word is not looked up in REASONS, so a refusal with an unknown word still counts as
        // one.
        v.reason = reason;
        return v;
    }
    if (!answer.starts_with(STORED_TAG))
        return std::nullopt;
    auto rest = answer.substr(STORED_TAG.size());
    auto semicolon = rest.find(';');
    if (semicolon == std::string_view::npos)
        return std::nullopt;
    auto count = rest.substr(0, semicolon);
    // Takes all that follows the first ";", so an extra field fails the length or hex test.
    auto sha = rest.substr(semicolon + 1);
    // As the station writes a count: digits, no leading zero, never zero.
    if (count.empty() || count.size() > 3 || count[0] == '0')
        return std::nullopt;
    for (char c : count)
        if (!IsDigit(c))
            return std::nullopt;
    if (sha.size() != SHA256_HEX_DIGITS)
        return std::nullopt;
    for (char c : sha)
        if (!IsLowerHex(c))
            return std::nullopt;
    v.stored = true;
    // Three digits at most, so this cannot overflow: "12" gives 1, then 12.
    for (char c : count)
        v.photos = v.photos * 10 + static_cast<std::size_t>(c - '0');
    v.sha256 = sha;
    return v;
}

}
