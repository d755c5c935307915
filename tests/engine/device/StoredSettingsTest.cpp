/*
 * Checks the key and value store that keeps its changes in memory until Save writes them to a
 * file. Values are first sent through a save and a reload, then files are read that are cut,
 * partly bad or not settings at all, and last come saves that fail. Two parameterized suites split
 * bad files by outcome: PartlyReadSettings keeps the good lines and leaves the file in place,
 * while DamagedSettings starts empty and moves the file aside. LogCapture counts the messages,
 * since one problem must give one warning and not a stream of them.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <vector>
#include <sstream>
#include <string>

#include "engine/device/StoredSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/TempDir.h"

using namespace engine;
using namespace std::string_literals;

namespace {

// Opens the file in binary mode so that line endings and NUL bytes are compared exactly as they
// are on disk.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Strings that a line format easily gets wrong.
const std::map<std::string, std::string> awkward {
    { "Lang", "French" },
    { "", "empty key" },
    { "empty value", "" },
    { "a=b", "c=d=e" },
    { "=", "==" },
    { "multi\nline\r\nkey", "line one\nline two\n" },
    { "back\\slash", "\\n is not a newline \\" },
    { "nul\0inside"s, "x\0y"s },
    { "#end 0", "#end 1" },
    { "#", "#" },
    { "utf8 Français", "日本語 Ελληνικά 🙂" },
    { "quorvantelis-settings 1", "header look-alike" },
};

TEST(StoredSettings, ValuesSurviveARestartOnTheSameFile)
{
    qvtest::TempDir dir;
    // The "data" folder does not exist yet, so Save has to create it.
    auto file = dir / "data" / "settings";
    {
        StoredSettings s(file);
        for (auto& [k, v] : awkward)
            s.SetString(k, v);
        // A key set and deleted before the first save must leave no trace in the file.
        s.SetString("gone", "soon");
        s.DeleteKey("gone");
        EXPECT_TRUE(s.HasUnsavedChanges());
        ASSERT_TRUE(s.Save());
        EXPECT_FALSE(s.HasUnsavedChanges());
    }
    qvtest::LogCapture logs;
    StoredSettings again(file);
    for (auto& [k, v] : awkward) {
        ASSERT_TRUE(again.HasKey(k)) << k;
        EXPECT_EQ(again.GetString(k), v) << k;
    }
    EXPECT_FALSE(again.HasKey("gone"));
    EXPECT_EQ(again.GetString("missing", "fallback"), "fallback");
    EXPECT_EQ(logs.Count(LogLevel::Warning), 0u);
}

TEST(StoredSettings, ValuesAreNotWrittenUntilSave)
{
    qvtest::TempDir dir;
    auto file = dir / "settings";
    {
        // The store leaves its scope without a Save, so this also checks that destroying it writes
        // nothing.
        StoredSettings s(file);
        s.SetString("Lang", "German");
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    StoredSettings again(file);
    EXPECT_FALSE(again.HasKey("Lang"));
}

TEST(StoredSettings, DeleteAllIsSavedToo)
{
    qvtest::TempDir dir;
    auto file = dir / "settings";
    StoredSettings s(file);
    s.SetString("a", "1");
    ASSERT_TRUE(s.Save());
    s.DeleteAll();
    ASSERT_TRUE(s.Save());
    // A fresh store reads the file, so the key is checked on disk and not in the memory of s.
    EXPECT_FALSE(StoredSettings(file).HasKey("a"));
}

using Verdict = StoredSettings::Decoded::Verdict;

// A cut file is never taken as whole, and what is kept from it is exactly
// what was written: a cut line is dropped, not shortened.
TEST(StoredSettings, EveryCutOfAValidFileKeepsOnlyWholeEntries)
{
    std::string full = StoredSettings::Encode(awkward);
    auto whole = StoredSettings::Decode(full);
    ASSERT_EQ(whole.verdict, Verdict::Whole);
    ASSERT_EQ(whole.values, awkward);
    // Tries each proper prefix, from the empty string to the file without its last byte. Losing
    // just the final newline must already count as cut.
    for (std::size_t n = 0; n < full.size(); ++n) {
        auto cut = StoredSettings::Decode(full.substr(0, n));
        EXPECT_NE(cut.verdict, Verdict::Whole) << "cut at " << n;
        // A key that was never written fails the test too, because at() throws for it.
        for (auto& [k, v] : cut.values)
            EXPECT_EQ(awkward.at(k), v) << "cut at " << n;
    }
}

// One file that can still be read, at least in part. The bytes are a std::string because one case
// holds a NUL, which would end a C string early.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::map<std::string, std::string> kept;
    const char* warning; // part of the one warning; none for a file read whole
};

// GoogleTest finds this overload by the argument type and prints the case name instead of the raw
// bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class PartlyReadSettings : public testing::TestWithParam<ReadCase> { };

// Loads the file, checks what was kept and what was logged, then saves and loads again. The save
// must write a whole file, including LastStation, which the test itself never sets.
TEST_P(PartlyReadSettings, KeepEveryGoodLineWithAtMostOneWarning)
{
    qvtest::TempDir dir;
    auto file = dir.Write("settings", GetParam().bytes);
    qvtest::LogCapture logs;
    StoredSettings s(file);
    // Collects the expected keys that are present, so that one comparison shows both missing keys
    // and wrong values.
    std::map<std::string, std::string> kept;
    for (auto& [k, v] : GetParam().kept)
        if (s.HasKey(k))
            kept[k] = *s.GetString(k);
    EXPECT_EQ(kept, GetParam().kept);
    // The bad line in these cases uses the key Note, apart from the duplicate, so its value must
    // never get in.
    EXPECT_FALSE(s.HasKey("Note"));
    if (GetParam().warning) {
        // Must stop the test on a mismatch, since the message of the first warning is read below.
        ASSERT_EQ(logs.Count(LogLevel::Warning), 1u);
        EXPECT_EQ(logs.CountContaining(LogLevel::Warning, file.string()), 1u);
        EXPECT_EQ(logs.CountContaining(LogLevel::Warning, GetParam().warning), 1u)
            << logs.Entries(LogLevel::Warning)[0].message;
    } else {
        EXPECT_EQ(logs.Entries().size(), 0u);
    }
    EXPECT_TRUE(std::filesystem::exists(file)) << "not moved aside";

    s.SetString("Lang", "Italian");
    ASSERT_TRUE(s.Save());
    // Drops the warnings of the first load, so that the last check counts only those of the
    // reload.
    logs.Clear();
    StoredSettings again(file);
    EXPECT_EQ(again.GetString("Lang"), "Italian");
    if (GetParam().kept.contains("LastStation")) {
        EXPECT_EQ(again.GetString("LastStation"), GetParam().kept.at("LastStation"));
    }
    EXPECT_EQ(logs.Count(LogLevel::Warning), 0u) << "saving repaired the file";
}

// The number at the end is the format version: a file that says 2 is moved aside in the
// DamagedSettings cases.
const std::string head = "quorvantelis-settings 1\n";
const std::map<std::string, std::string> both { { "Lang", "English" }, { "LastStation", "Room 2" } };

// Keeps the header and the entries with their line ends but drops the end marker. The search is
// reliable because no key or value in "both" contains "#end".
std::string CutAfterEntries()
{
    std::string full = StoredSettings::Encode(both);
    return full.substr(0, full.find("#end"));
}

INSTANTIATE_TEST_SUITE_P(Files, PartlyReadSettings,
    testing::Values(ReadCase { "whole", StoredSettings::Encode(both), both, nullptr },
        ReadCase { "crlf", "quorvantelis-settings 1\r\nLang=English\r\nLastStation=Room 2\r\n#end 2\r\n", both,
            nullptr },
        ReadCase { "byteOrderMark", "\xEF\xBB\xBF" + StoredSettings::Encode(both), both, nullptr },
        ReadCase { "unknownEscape", head + "Lang=English\nLastStation=Room 2\nNote=a\\tb\n#end 3\n", both, "line 4" },
        ReadCase { "rawNul", head + "Lang=English\nNote=a\0b\nLastStation=Room 2\n#end 3\n"s, both, "line 3" },
        ReadCase { "noEquals", head + "Lang=English\nNote\nLastStation=Room 2\n#end 3\n", both, "line 3" },
        ReadCase { "duplicateKey", head + "Lang=English\nLastStation=Room 2\nLang=German\n#end 3\n", both, "line 4" },
        ReadCase { "afterEndMarker", StoredSettings::Encode(both) + "Note=x\n", both, "line 5" },
        ReadCase { "cutEndMarker", StoredSettings::Encode(both).substr(0, StoredSettings::Encode(both).size() - 3),
            both, "line 4" },
        ReadCase { "noEndMarker", CutAfterEntries(), both, "ends before its end marker" },
        ReadCase { "cutInsideAnEntry", head + "Lang=English\nLastStation=Room 2\nNote=ab", both, "line 4" },
        ReadCase { "wrongCount", head + "Lang=English\nLastStation=Room 2\n#end 5\n", both, "wrong count" }),
    [](const auto& info) { return std::string(info.param.name); });

// One file from which nothing is kept, so unlike ReadCase it lists no surviving values and always
// expects a warning.
struct DamagedCase {
    const char* name;
    std::string bytes;
    const char* warning;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedSettings : public testing::TestWithParam<DamagedCase> { };

// Lists the copies moved aside, found by their name prefix. Directory order is unspecified, so
// callers use only the count or put the contents in a set.
std::vector<std::filesystem::path> Aside(const qvtest::TempDir& dir)
{
    std::vector<std::filesystem::path> found;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename().string().starts_with("settings.damaged-"))
            found.push_back(e.path());
    return found;
}

// Runs twice in one folder, so the second damaged file meets the copy left by the first and must
// get a name of its own.
TEST_P(DamagedSettings, AreMovedAsideBeforeAnythingIsSavedNeverOverAnEarlierCopy)
{
    qvtest::TempDir dir;
    for (int round = 1; round <= 2; ++round) {
        // The added spaces, one in round 1 and two in round 2, make the two copies differ. They
        // also keep the "blank" case from being zero bytes long, which has a message of its own.
        auto file = dir.Write("settings", GetParam().bytes + std::string(std::size_t(round), ' '));
        qvtest::LogCapture logs;
        StoredSettings s(file);
        EXPECT_FALSE(s.HasKey("Lang"));
        ASSERT_EQ(logs.Count(LogLevel::Warning), 1u);
        auto warning = logs.Entries(LogLevel::Warning)[0].message;
        EXPECT_NE(warning.find(GetParam().warning), std::string::npos) << warning;
        EXPECT_NE(warning.find("moved aside as " + file.string() + ".damaged-"), std::string::npos) << warning;
        // The damaged file is already gone after loading, before any Save, so the save below
        // cannot overwrite it.
        EXPECT_FALSE(std::filesystem::exists(file));

        auto aside = Aside(dir);
        // Each round adds exactly one copy. The store saved in round 1 is valid and is replaced by
        // the next damaged file, so it adds none.
        ASSERT_EQ(aside.size(), std::size_t(round));
        s.SetString("Lang", "Italian");
        ASSERT_TRUE(s.Save());
        EXPECT_EQ(StoredSettings(file).GetString("Lang"), "Italian");
    }
    // A set ignores the order of the files, and a copy overwritten by the other would leave one
    // element instead of two.
    std::set<std::string> copies;
    for (auto& p : Aside(dir))
        copies.insert(ReadAll(p));
    EXPECT_EQ(copies, (std::set<std::string> { GetParam().bytes + " ", GetParam().bytes + "  " }))
        << "both damaged files are kept as they were";
}

// The garbage literal needs its s suffix to keep the bytes after the NUL. The newer format and the
// oversized file are well formed and have the right count, so only the version and the size can be
// the reason to refuse them. The x characters alone reach MAX_FILE_SIZE, and the rest of the file
// takes it past the limit.
INSTANTIATE_TEST_SUITE_P(Files, DamagedSettings,
    testing::Values(DamagedCase { "garbage", "\x89PNG\r\n\x1a\n\xff\xfe\x00\x01 binary junk"s, "not a settings file" },
        DamagedCase { "blank", "", "not a settings file" },
        DamagedCase { "otherFormat", "<?xml version=\"1.0\"?><settings/>\n", "not a settings file" },
        DamagedCase { "newerFormat", "quorvantelis-settings 2\nLang=English\n#end 1\n", "format 2" },
        DamagedCase { "tooLarge",
            head + "Lang=English\nNote=" + std::string(StoredSettings::MAX_FILE_SIZE, 'x') + "\n#end 2\n",
            "larger than 1 MB" }),
    [](const auto& info) { return std::string(info.param.name); });

// A file of zero bytes gets its own wording, "is empty", but is moved aside like other damaged
// files.
TEST(StoredSettings, AnEmptyFileIsMovedAsideToo)
{
    qvtest::TempDir dir;
    auto file = dir.Write("settings", "");
    qvtest::LogCapture logs;
    StoredSettings s(file);
    EXPECT_FALSE(s.HasKey("Lang"));
    EXPECT_EQ(logs.CountContaining(LogLevel::Warning, "is empty; moved aside"), 1u);
    EXPECT_EQ(Aside(dir).size(), 1u);
}

TEST(StoredSettings, AnUnreadablePathGivesAWarningAndEmptySettings)
{
    qvtest::TempDir dir;
    // A folder in place of the file makes reading fail for any user, whereas removed read
    // permission would not stop root.
    std::filesystem::create_directories(dir / "settings");
    qvtest::LogCapture logs;
    StoredSettings s(dir / "settings");
    EXPECT_FALSE(s.HasKey("Lang"));
    EXPECT_EQ(logs.CountContaining(LogLevel::Warning, "could not be read"), 1u);
}

TEST(StoredSettings, AMissingFileIsAFirstRunWithoutWarning)
{
    qvtest::TempDir dir;
    qvtest::LogCapture logs;
    // The parent folder is missing as well, and that must be as silent as a missing file.
    StoredSettings s(dir / "never" / "written");
    EXPECT_FALSE(s.HasKey("Lang"));
    EXPECT_EQ(logs.Entries().size(), 0u);
}

TEST(StoredSettings, SaveReplacesTheFileAndLeavesNoTemporaryFileBehind)
{
    qvtest::TempDir dir;
    auto file = dir / "settings";
    StoredSettings s(file);
    s.SetString("Lang", "Spanish");
    ASSERT_TRUE(s.Save());
    // The second save has an existing file to replace, which the first did not.
    s.SetString("Lang", "Dutch");
    ASSERT_TRUE(s.Save());

    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(e.path().filename().string());
    // The listing holds the one name, so neither a temporary file nor a copy moved aside is left
    // in the folder.
    EXPECT_EQ(names, std::vector<std::string> { "settings" });
    EXPECT_EQ(ReadAll(file), StoredSettings::Encode({ { "Lang", "Dutch" } }));
}

TEST(StoredSettings, AFailedSaveKeepsTheOldFileAndTheValuesAndLogsAnError)
{
    qvtest::TempDir dir;
    auto file = dir / "settings";
    {
        StoredSettings s(file);
        s.SetString("Lang", "Polish");
        ASSERT_TRUE(s.Save());
    }
    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(dir / ("settings.tmp" + std::to_string(::getpid())));
    // The folder made above must have the name the store picks for its temporary file, which ends
    // in the process id. If that naming changes, the saves below would succeed and this test would
    // fail.
    qvtest::LogCapture logs;
    StoredSettings s(file);
    s.SetString("Lang", "Czech");
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(logs.CountContaining(LogLevel::Error, "could not be saved to " + file.string()), 1u);
    // EISDIR is the error for opening a folder for writing, so the log must carry the cause given
    // by the system.
    EXPECT_EQ(logs.CountContaining(LogLevel::Error, std::strerror(EISDIR)), 1u) << "the real reason";
    // The change stays marked as unsaved and the value stays in memory, so a later Save can try
    // again. The file still holds Polish.
    EXPECT_TRUE(s.HasUnsavedChanges());
    EXPECT_EQ(s.GetString("Lang"), "Czech");
    EXPECT_EQ(StoredSettings(file).GetString("Lang"), "Polish");

    s.SetString("Lang", "Slovak");
    // The value differs this time but the cause is the same, so the error count stays at one.
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(logs.Count(LogLevel::Error), 1u) << "the same failure is reported once";

    // With the obstacle gone the save succeeds, and that success ends the silence: the next
    // failure is logged as the second error.
    std::filesystem::remove(dir / ("settings.tmp" + std::to_string(::getpid())));
    EXPECT_TRUE(s.Save());
    std::filesystem::create_directories(dir / ("settings.tmp" + std::to_string(::getpid())));
    s.SetString("Lang", "Czech");
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(logs.Count(LogLevel::Error), 2u) << "a failure after a success is reported again";
}

TEST(StoredSettings, AFolderThatCannotBeMadeIsNamedWithItsReason)
{
    qvtest::TempDir dir;
    dir.Write("plain", "a file, not a folder");
    qvtest::LogCapture logs;
    // The parent of the file is itself a plain file, so the folder cannot be made and the system
    // reports ENOTDIR.
    StoredSettings s(dir / "plain" / "settings");
    s.SetString("Lang", "Czech");
    EXPECT_FALSE(s.Save());
    ASSERT_EQ(logs.Count(LogLevel::Error), 1u);
    auto message = logs.Entries(LogLevel::Error)[0].message;
    EXPECT_NE(message.find((dir / "plain").string()), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOTDIR)), std::string::npos) << message;
}

// A store built without a path has an empty File(). Save still returns true, so callers need no
// special case for it.
TEST(StoredSettings, InMemorySettingsNeverTouchAFile)
{
    StoredSettings s;
    s.SetString("k", "v");
    EXPECT_TRUE(s.Save());
    EXPECT_TRUE(s.File().empty());
    EXPECT_EQ(s.GetString("k"), "v");
}

// Only the end of the path is compared, because the folder above it depends on the user and the
// machine.
TEST(StoredSettings, DefaultFileIsInTheUsersDataFolder)
{
    auto file = StoredSettings::DefaultFile();
    EXPECT_EQ(file.filename(), "settings");
    EXPECT_EQ(file.parent_path().filename(), "quorvantelis");
    EXPECT_TRUE(file.is_absolute());
}

// Scene tests that go through the harness therefore never read or overwrite the settings file of
// the user who runs them.
TEST(StoredSettings, TheHarnessKeepsSettingsInMemory)
{
    qvtest::SceneHarness h;
    EXPECT_TRUE(h.Device().settings->File().empty());
}

}
