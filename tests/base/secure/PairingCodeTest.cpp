/*
 * Checks the pairing code and the fingerprint it is made from, using fixed keys from Key so that
 * only the secret changes between runs. A code carries the first 80 bits of a key's fingerprint
 * and a random secret; Make builds it, Text and Parse carry it through its typed form, and Pins
 * compares a key with the prefix. Parse reports bad input by throwing std::invalid_argument.
 */
#include <gtest/gtest.h>

#include "base/secure/Fingerprint.h"
#include "base/secure/PairingCode.h"

namespace {

using secure::PairingCode;

secure::Fingerprint Key(std::uint8_t seed)
{
    secure::Fingerprint f {};
    // Sums wrap at 256: seed 11 starts at 341 - 256 = 85, which is 55 in hex, and goes on in steps
    // of 7 with 5C, 63, 6A.
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
    return f;
}

TEST(PairingCode, TextIsSevenGroupsOfFourAndReadsBack)
{
    for (std::uint8_t seed : { 0, 1, 200 }) {
        auto code = PairingCode::Make(Key(seed));
        auto text = code.Text();
        ASSERT_EQ(text.size(), 7u * 4 + 6) << text;
        // With four characters to a group the dashes fall at 4, 9, 14 and so on up to 29.
        for (std::size_t i = 4; i < text.size(); i += 5)
            EXPECT_EQ(text[i], '-') << text;
        auto back = PairingCode::Parse(text);
        EXPECT_EQ(back.keyPrefix, code.keyPrefix);
        EXPECT_EQ(back.secret, code.secret);
        EXPECT_TRUE(back.Pins(Key(seed)));
        EXPECT_LT(code.secret, std::uint64_t(1) << PairingCode::SECRET_BITS);
    }
}

TEST(PairingCode, SecretsDifferBetweenCodes)
{
    auto a = PairingCode::Make(Key(1)), b = PairingCode::Make(Key(1));
    EXPECT_NE(a.secret, b.secret);
    EXPECT_EQ(a.keyPrefix, b.keyPrefix);
}

TEST(PairingCode, ReadsWhatPeopleType)
{
    auto code = PairingCode::Make(Key(3));
    std::string text = code.Text(), typed;
    for (char c : text) {
        // Letter case, spaces for dashes, l for 1 and O for 0 must all make no difference to the
        // reader.
        if (c == '-')
            typed += "  ";
        else
            typed += static_cast<char>(c == '1' ? 'l' : c == '0' ? 'O' : std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(PairingCode::Parse(typed).secret, code.secret);
}

TEST(PairingCode, EveryMistypedCharacterAndNeighbourSwapIsCaught)
{
    static constexpr std::string_view ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    auto text = PairingCode::Make(Key(9)).Text();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-')
            continue;
        for (char c : ALPHABET) {
            if (c == text[i])
                continue;
            auto wrong = text;
            wrong[i] = c;
            EXPECT_THROW(PairingCode::Parse(wrong), std::invalid_argument) << wrong;
        }
        // The neighbour is the next character that isn't a dash: from index 3 it is 5. The last
        // character has none, and swapping two equal characters would leave a valid code, so both
        // are passed over.
        std::size_t j = i + 1 < text.size() && text[i + 1] == '-' ? i + 2 : i + 1;
        if (j < text.size() && text[i] != text[j]) {
            auto swapped = text;
            std::swap(swapped[i], swapped[j]);
            EXPECT_THROW(PairingCode::Parse(swapped), std::invalid_argument) << swapped;
        }
    }
}

TEST(PairingCode, ErrorsSayWhatIsWrong)
{
    auto text = PairingCode::Make(Key(5)).Text();
    // The count leaves out dashes, so a full code has 28 characters. The position includes them
    // and starts at 1, which makes index 5, just after the first dash, character 6.
    struct Case {
        std::string typed;
        std::string says;
    } cases[] = {
        { text.substr(0, text.size() - 1), "has 27" },
        { text + "7", "has 29" },
        { "", "has 0" },
        { "U" + text.substr(1), "'U' (character 1)" },
        { text.substr(0, 5) + "#" + text.substr(6), "'#' (character 6)" },
    };
    for (auto& c : cases) {
        try {
            PairingCode::Parse(c.typed);
            ADD_FAILURE() << c.typed << " was read";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(PairingCode, PinsOnlyTheKeyItWasMadeFor)
{
    auto key = Key(7);
    auto code = PairingCode::Make(key);
    // These are the first, a middle and the last bit of the prefix; bit 79 is the top bit of byte
    // 9.
    for (std::size_t bit : { 0u, 41u, 79u }) {
        auto other = key;
        other[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(code.Pins(other)) << bit;
    }
    auto tail = key;
    tail[20] ^= 1; // past the code's 80 bits
    EXPECT_TRUE(code.Pins(tail));
}

TEST(Fingerprint, HexAndReadableFormsReadBack)
{
    auto f = Key(11);
    auto readable = secure::Readable(f);
    // 64 digits in sixteen groups of four have 15 spaces between them.
    EXPECT_EQ(readable.size(), 64u + 15);
    EXPECT_EQ(readable.substr(0, 10), "555C 636A ");
    EXPECT_EQ(secure::ParseFingerprint(readable), f);
    EXPECT_EQ(secure::ParseFingerprint(secure::Hex(f)), f);
    // One digit short, one too many, a non-hex letter at the right length, and nothing at all.
    for (std::string bad : { secure::Hex(f).substr(1), secure::Hex(f) + "0", "g" + secure::Hex(f).substr(1), std::string() })
        EXPECT_FALSE(secure::ParseFingerprint(bad)) << bad;
}

}
