/*
 * Builds and reads the semicolon-separated texts for pairing and for the secure part of a
 * discovery answer. Each builder has a fixed field order that the reader on the other end relies
 * on, so both must change together.
 */
#include "base/secure/SecureWire.h"

#include <charconv>
#include <vector>

namespace secure {

std::string PairRequest(std::string_view secretHex, std::string_view label)
{
    return std::string(PAIR_TAG) + ";" + std::string(secretHex) + ";" + std::string(label) + ";;";
}

std::string PairedLine(std::string_view stationName) { return std::string(PAIRED_TAG) + ";" + std::string(stationName) + ";;\n"; }

std::optional<PairRequestRead> ReadPairRequest(std::string_view text)
{
    std::string tag = std::string(PAIR_TAG) + ";";
    if (!text.starts_with(tag) || !text.ends_with(";;"))
        return std::nullopt;
    text.remove_prefix(tag.size());
    text.remove_suffix(2);
    // The first semicolon ends the secret and the label takes the rest, so "ab;My;Tab" gives "ab"
    // and "My;Tab". Whether the secret is right is left to the caller.
    auto semi = text.find(';');
    if (semi == std::string_view::npos)
        return std::nullopt;
    return PairRequestRead { std::string(text.substr(0, semi)), std::string(text.substr(semi + 1)) };
}

std::string AnswerSuffix(const Fingerprint& key, std::uint16_t tlsPort) { return ";" + Hex(key) + ";" + std::to_string(tlsPort); }

std::optional<SecureAnswer> ReadAnswerSuffix(std::string_view answer)
{
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
        auto semi = answer.find(';', from);
        pieces.push_back(answer.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from));
        if (semi == std::string_view::npos)
            break;
        from = semi + 1;
    }
    // A plain answer has two pieces and ends here. Requiring 64 characters also rules out the
    // spaces and colons that ParseFingerprint would skip. The prefix in the first piece is not
    // compared.
    if (pieces.size() != 4 || pieces[2].size() != 64)
        return std::nullopt;
    auto key = ParseFingerprint(pieces[2]);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(pieces[3].data(), pieces[3].data() + pieces[3].size(), port);
    // The end check refuses trailing characters as in "7779x", and the wider unsigned type lets
    // 65536 be rejected instead of wrapping to 0.
    if (!key || ec != std::errc() || end != pieces[3].data() + pieces[3].size() || port == 0 || port > 65535)
        return std::nullopt;
    return SecureAnswer { *key, static_cast<std::uint16_t>(port) };
}

}
