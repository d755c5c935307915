#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How one press of Send ended; exactly one per press.
enum class SendOutcome {
    Stored,      // the station's verdict matched what was sent
    Refused,     // the station said why it would not store the set
    NotSent,     // no connection, a stalled or broken write, or a cancel
    Unconfirmed, // everything went, but no matching verdict came back
};

// "stored", "refused", "not-sent", "unconfirmed".
const char* SendOutcomeName(SendOutcome outcome);

// The station's verdict on a set, as read from its answer line.
struct SendVerdict {
    SendOutcome outcome { SendOutcome::Unconfirmed };
    std::string reason; // the station's word, when refused

    // The answer the station wrote before it closed, with or without its
    // line end, checked against what was sent: anything else, or a stored
    // line whose count or SHA-256 differs, is no confirmation.
    static SendVerdict Read(std::string_view answer, std::size_t photos, std::string_view sha256Hex);
};
