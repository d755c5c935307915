/*
 * Reads the station's answer into an outcome with its reason, and gives each outcome the fixed
 * word that the session logs.
 */
#include "app/network/SendOutcome.h"

#include "base/Verdict.h"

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

SendVerdict SendVerdict::Read(std::string_view answer, std::size_t photos, std::string_view sha256Hex)
{
    auto line = base::ReadVerdictLine(answer);
    if (!line)
        return {};
    if (!line->stored)
        return { SendOutcome::Refused, line->reason };
    // Twelve photos sent and a stored line counting eleven gives the empty verdict, whose default
    // is Unconfirmed.
    if (line->photos != photos || line->sha256 != sha256Hex)
        return {};
    return { SendOutcome::Stored, {} };
}
