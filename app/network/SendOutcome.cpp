/*
 * Turns a station's answer line into an outcome and gives outcomes fixed names. Reading peels the
 * line from the outside in: line end, closing semicolons, tag, then fields. A mismatch at any step
 * falls back to the default verdict, Unconfirmed, so Stored needs both count and digest to agree.
 */
#include "app/network/SendOutcome.h"

#include <charconv>

const char* SendOutcomeName(SendOutcome outcome)
{
    switch (outcome) {
    case SendOutcome::Stored:
        return "stored";
    case SendOutcome::Refused:
        return "refused";
    case SendOutcome::NotSent:
        return "not-sent";
    case SendOutcome::Unconfirmed:
        return "unconfirmed";
    }
    return "unconfirmed";
}

namespace {

constexpr std::string_view storedTag = "QuorvantelisStored;";
constexpr std::string_view refusedTag = "QuorvantelisRefused;";

bool IsReasonCharacter(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }

}

SendVerdict SendVerdict::Read(std::string_view answer, std::size_t photos, std::string_view sha256Hex)
{
    SendVerdict none;
    // Only a single newline is dropped; an answer ending in a carriage return and newline fails
    // the next test.
    if (answer.ends_with('\n'))
        answer.remove_suffix(1);
    if (!answer.ends_with(";;"))
        return none;
    answer.remove_suffix(2);
    if (answer.starts_with(refusedTag)) {
        auto reason = answer.substr(refusedTag.size());
        if (reason.empty() || reason.size() > 64)
            return none;
        for (char c : reason)
            if (!IsReasonCharacter(c))
                return none;
        return { SendOutcome::Refused, std::string(reason) };
    }
    if (!answer.starts_with(storedTag))
        return none;
    auto rest = answer.substr(storedTag.size());
    auto semicolon = rest.find(';');
    if (semicolon == std::string_view::npos || semicolon == 0)
        return none;
    auto count = rest.substr(0, semicolon);
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
    // from_chars stops at the first non-digit, so "4x" yields 4 and is caught by the end check; an
    // overflowing count is caught by ec.
    if (ec != std::errc() || end != count.data() + count.size())
        return none;
    if (n != photos || rest.substr(semicolon + 1) != sha256Hex)
        return none;
    return { SendOutcome::Stored, {} };
}
