/*
 * Builds the semicolon-separated verdict lines and the refusal names in them.
 */
#include "tools/station/Verdict.h"

namespace station {

std::string_view RefusalName(Refusal r)
{
    switch (r) {
    case Refusal::TooLarge: return "too-large";
    case Refusal::Malformed: return "malformed";
    case Refusal::NotJpeg: return "not-jpeg";
    case Refusal::NoSpace: return "no-space";
    case Refusal::CannotStore: return "cannot-store";
    case Refusal::Busy: return "busy";
    case Refusal::TooSlow: return "too-slow";
    case Refusal::NotPaired: return "not-paired";
    }
    // Reached only by a value outside the enum, since each named one returns above.
    return "cannot-store";
}

// Three photos with hash "ab12" give "QuorvantelisStored;3;ab12;;" and a newline, which ends the
// line.
std::string StoredLine(std::size_t photos, std::string_view messageSha256Hex)
{
    return "QuorvantelisStored;" + std::to_string(photos) + ";" + std::string(messageSha256Hex) + ";;\n";
}

std::string RefusedLine(Refusal r) { return "QuorvantelisRefused;" + std::string(RefusalName(r)) + ";;\n"; }

}
