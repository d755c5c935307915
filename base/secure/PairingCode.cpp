/*
 * Converts between a pairing code's two values, a key prefix and a secret, and the 28 characters a
 * person types. Text packs the values into five-bit groups and appends a check character; Parse
 * maps characters back to numbers, verifies the check and unpacks the bits in the same order. Pack
 * and the unpacking in Parse therefore have to change together. Errors come out in the order
 * character, length, check.
 */
#include "base/secure/PairingCode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <openssl/rand.h>

namespace secure {

namespace {

constexpr std::string_view ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int N = 32;

int Value(char c)
{
    // Upper-casing comes first so that the look-alike rules below also catch "i", "l" and "o".
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    if (c == 'I' || c == 'L')
        c = '1';
    if (c == 'O')
        c = '0';
    auto at = ALPHABET.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Luhn mod 32: finds every single mistyped character and every swap of two
// neighbours.
int CheckValue(const std::vector<int>& values)
{
    // Working from the right, every second value is doubled and the two base-32 digits of the
    // product are added: 20 becomes 40, which counts as 1 + 8 = 9. Doubling this way still maps
    // the 32 values to 32 different results, so changing one value always changes the sum.
    int factor = 2, sum = 0;
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        int addend = factor * *it;
        factor = factor == 2 ? 1 : 2;
        sum += addend / N + addend % N;
    }
    return (N - sum % N) % N;
}

// The 135 bits (80 of prefix, 55 of secret) as 27 five-bit values, first bit first.
std::vector<int> Pack(const PairingCode& code)
{
    std::vector<bool> bits;
    for (auto b : code.keyPrefix)
        for (int i = 7; i >= 0; --i)
            bits.push_back((b >> i) & 1);
    for (int i = PairingCode::SECRET_BITS - 1; i >= 0; --i)
        bits.push_back((code.secret >> i) & 1);
    std::vector<int> values;
    // 80 + 55 = 135 bits divide evenly by five, so the inner loop never reads past the end. Other
    // sizes would need padding here and a new LENGTH.
    for (std::size_t i = 0; i < bits.size(); i += 5) {
        int v = 0;
        for (std::size_t j = 0; j < 5; ++j)
            v = v << 1 | (bits[i + j] ? 1 : 0);
        values.push_back(v);
    }
    return values;
}

}

PairingCode PairingCode::Make(const Fingerprint& stationKey)
{
    PairingCode code;
    std::copy_n(stationKey.begin(), PREFIX_BYTES, code.keyPrefix.begin());
    std::uint64_t random = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) != 1)
        throw std::runtime_error("no random numbers for a pairing secret");
    // Keeps the low 55 of the 64 random bits, as Pack writes no more than that and higher bits
    // would be lost in the text.
    code.secret = random & ((std::uint64_t(1) << SECRET_BITS) - 1);
    return code;
}

PairingCode PairingCode::Parse(std::string_view text)
{
    std::vector<int> values;
    std::size_t position = 0;
    for (char c : text) {
        ++position;
        if (c == ' ' || c == '-')
            continue;
        int v = Value(c);
        if (v < 0)
            throw PairingCodeError(PairingCodeError::Kind::Character,
                "'" + std::string(1, c) + "' (character " + std::to_string(position)
                    + ") is not in a pairing code: it holds only digits and the letters A to Z without U",
                std::string(1, c));
        values.push_back(v);
    }
    if (values.size() != LENGTH)
        throw PairingCodeError(PairingCodeError::Kind::Length,
            "a pairing code has " + std::to_string(LENGTH) + " characters, this one has " + std::to_string(values.size()),
            std::to_string(values.size()));
    int check = values.back();
    values.pop_back();
    if (CheckValue(values) != check)
        throw PairingCodeError(PairingCodeError::Kind::Check, "the code does not add up: a character is mistyped", {});
    PairingCode code;
    std::size_t bit = 0;
    auto take = [&](int count) {
        std::uint64_t v = 0;
        // Reads on from where the previous call stopped, highest bit first. Bit 7, for example, is
        // in values[7 / 5] = values[1], shifted down by 4 - 7 % 5 = 2.
        for (int i = 0; i < count; ++i, ++bit)
            v = v << 1 | ((values[bit / 5] >> (4 - bit % 5)) & 1);
        return v;
    };
    for (auto& b : code.keyPrefix)
        b = static_cast<std::uint8_t>(take(8));
    code.secret = take(SECRET_BITS);
    return code;
}

std::string PairingCode::Text() const
{
    auto values = Pack(*this);
    values.push_back(CheckValue(values));
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i && i % 4 == 0)
            s += '-';
        s += ALPHABET[static_cast<std::size_t>(values[i])];
    }
    return s;
}

std::string PairingCode::SecretHex() const
{
    // 55 bits need 14 hex digits, padded with zeros so the length is constant; the buffer would
    // hold a full 64-bit value and its terminator.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%014llx", static_cast<unsigned long long>(secret));
    return buffer;
}

bool PairingCode::Pins(const Fingerprint& key) const { return std::equal(keyPrefix.begin(), keyPrefix.end(), key.begin()); }

}
