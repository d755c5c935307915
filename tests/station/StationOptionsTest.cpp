/*
 * Checks how a command line becomes a StationOptions value: the defaults left by a lone --out, the
 * field a flag fills, and the argument lists that are turned away. The refusals share one
 * parameterised body, which expects std::invalid_argument with a message, and take their lists
 * from the table at the end. No station is started, so a new flag or limit is tested here by its
 * parsing alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/station/StationOptions.h"

using station::StationOptions;

namespace {

TEST(StationOptions, DefaultsWorkWithTheApplicationsDefaults)
{
    // --out is given because it has no default: the empty list is among the refused ones below.
    auto o = StationOptions::Parse({ "--out", "/tmp/x" });
    EXPECT_EQ(o.discoveryPort, 7777);
    EXPECT_EQ(o.transferPort, 7778);
    EXPECT_EQ(o.request, "QuorvantelisSearch");
    EXPECT_EQ(o.answerPrefix, "QuorvantelisStation");
    EXPECT_EQ(o.maxMessageBytes, 256u * 1024 * 1024);
    EXPECT_EQ(o.idleTimeoutSeconds, 30);
    EXPECT_EQ(o.maxConnections, 16u);
    EXPECT_EQ(o.headerTimeoutSeconds, 10);
    EXPECT_EQ(o.minRate, 65536);
    EXPECT_EQ(o.maxMemoryBytes, std::size_t(1) << 30);
    EXPECT_EQ(o.storeThreads, 2u);
    // The default name depends on the machine, so only its presence can be checked.
    EXPECT_FALSE(o.name.empty()) << "the host name";
}

TEST(StationOptions, EveryFlagIsRead)
{
    // The numbers differ from the defaults checked above, so a flag that was accepted but not
    // stored would show.
    auto o = StationOptions::Parse({ "--out", "d", "--name", "Room 2", "--listen", "127.0.0.1", "--discovery-port", "9",
        "--transfer-port", "10", "--request", "Q", "--answer-prefix", "P", "--max-message-bytes", "100",
        "--idle-timeout", "0.5", "--max-connections", "3", "--header-timeout", "2", "--min-rate", "100",
        "--max-memory", "5000", "--store-threads", "4" });
    EXPECT_EQ(o.name, "Room 2");
    EXPECT_EQ(o.listen, "127.0.0.1");
    EXPECT_EQ(o.discoveryPort, 9);
    EXPECT_EQ(o.transferPort, 10);
    EXPECT_EQ(o.request, "Q");
    EXPECT_EQ(o.answerPrefix, "P");
    EXPECT_EQ(o.maxMessageBytes, 100u);
    EXPECT_EQ(o.idleTimeoutSeconds, 0.5);
    EXPECT_EQ(o.maxConnections, 3u);
    EXPECT_EQ(o.headerTimeoutSeconds, 2);
    EXPECT_EQ(o.minRate, 100);
    EXPECT_EQ(o.maxMemoryBytes, 5000u);
    EXPECT_EQ(o.storeThreads, 4u);
    // Both are parsed without --out, which a normal start needs.
    EXPECT_TRUE(StationOptions::Parse({ "--help" }).help);
    EXPECT_TRUE(StationOptions::Parse({ "--version" }).version);
    // The application's names for the discovery texts.
    auto a = StationOptions::Parse({ "--out", "d", "--discovery-request", "R", "--discovery-answer-prefix", "Station \xC3\xA9" });
    EXPECT_EQ(a.request, "R");
    // C3 A9 is one valid UTF-8 character; a lone FF is refused in the table below.
    EXPECT_EQ(a.answerPrefix, "Station \xC3\xA9");
}

class StationOptionsBad : public ::testing::TestWithParam<std::vector<std::string>> { };

TEST_P(StationOptionsBad, AreRefusedWithAMessage)
{
    // A plain EXPECT_THROW would not see the text. An exception of another type escapes and
    // GoogleTest fails the test.
    try {
        StationOptions::Parse(GetParam());
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_GT(std::string(e.what()).size(), 5u);
    }
}

// Some lists differ from a good one in a subtle way: 70000 is past the last port, 65535; in --out
// --name x the value is itself a flag; C2 85 is valid UTF-8 but encodes the control character
// U+0085. The last has a well-formed path whose parent folder does not exist.
INSTANTIATE_TEST_SUITE_P(Arguments, StationOptionsBad,
    ::testing::Values(std::vector<std::string> {}, std::vector<std::string> { "--out" },
        std::vector<std::string> { "--out", "d", "--bogus" },
        std::vector<std::string> { "--out", "d", "--discovery-port", "70000" },
        std::vector<std::string> { "--out", "d", "--transfer-port", "x" },
        std::vector<std::string> { "--out", "d", "--listen", "::1" },
        std::vector<std::string> { "--out", "d", "--max-connections", "0" },
        std::vector<std::string> { "--out", "d", "--answer-prefix", "a;b" },
        std::vector<std::string> { "--out", "d", "--idle-timeout", "nan" },
        std::vector<std::string> { "--out", "d", "--idle-timeout", "inf" },
        std::vector<std::string> { "--out", "d", "--header-timeout", "-inf" },
        std::vector<std::string> { "--out", "d", "--min-rate", "nan" },
        std::vector<std::string> { "--out", "d", "--store-threads", "0" },
        std::vector<std::string> { "--out", "d", "--max-memory", "0" },
        std::vector<std::string> { "--out", "--name", "x" },
        std::vector<std::string> { "--out", "d", "--name", "--listen" },
        std::vector<std::string> { "--out", "d", "--name", "Room;2" },
        std::vector<std::string> { "--out", "d", "--name", "Room\n2" },
        std::vector<std::string> { "--out", "d", "--name", "Room \xFF" },
        std::vector<std::string> { "--out", "d", "--name", "" },
        std::vector<std::string> { "--out", "d", "--discovery-request", "\xFF" },
        std::vector<std::string> { "--out", "d", "--discovery-answer-prefix", "\xFF" },
        std::vector<std::string> { "--out", "d", "--discovery-request", "a;b" },
        std::vector<std::string> { "--out", "d", "--discovery-request", "a\xC2\x85" "b" },
        std::vector<std::string> { "--out", "d", "--discovery-answer-prefix", std::string(257, 'a') },
        std::vector<std::string> { "--out", "d", "--name", std::string(513, 'a') },
        std::vector<std::string> { "--out", "/nonexistent-quorvantelis/out" }));

}
