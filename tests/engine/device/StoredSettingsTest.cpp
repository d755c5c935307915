#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/device/StoredSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/TempDir.h"

using namespace engine;
using namespace std::string_literals;

namespace {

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
    auto file = dir / "data" / "settings";
    {
        StoredSettings s(file);
        for (auto& [k, v] : awkward)
            s.SetString(k, v);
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
    EXPECT_FALSE(StoredSettings(file).HasKey("a"));
}

TEST(StoredSettings, EveryCutOfAValidFileIsRejected)
{
    std::string full = StoredSettings::Encode(awkward);
    ASSERT_EQ(StoredSettings::Decode(full), awkward);
    for (std::size_t n = 0; n < full.size(); ++n)
        EXPECT_FALSE(StoredSettings::Decode(full.substr(0, n))) << "cut at " << n;
}

struct DamagedCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedSettings : public testing::TestWithParam<DamagedCase> { };

TEST_P(DamagedSettings, GiveOneWarningAndEmptySettingsThenSaveRepairs)
{
    qvtest::TempDir dir;
    auto file = dir.Write("settings", GetParam().bytes);
    qvtest::LogCapture logs;
    StoredSettings s(file);
    EXPECT_FALSE(s.HasKey("Lang"));
    EXPECT_FALSE(s.GetString("Lang"));
    EXPECT_EQ(logs.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(logs.CountContaining(LogLevel::Warning, "damaged"), 1u);
    EXPECT_EQ(logs.Count(LogLevel::Error), 0u);

    s.SetString("Lang", "Italian");
    ASSERT_TRUE(s.Save());
    logs.Clear();
    EXPECT_EQ(StoredSettings(file).GetString("Lang"), "Italian");
    EXPECT_EQ(logs.Count(LogLevel::Warning), 0u);
}

std::string Truncated()
{
    std::string full = StoredSettings::Encode({ { "Lang", "English" }, { "other", "value" } });
    return full.substr(0, full.size() / 2);
}

std::string CutAtLineEnd()
{
    std::string full = StoredSettings::Encode({ { "Lang", "English" }, { "other", "value" } });
    return full.substr(0, full.find('\n', full.find("Lang")) + 1);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSettings,
    testing::Values(DamagedCase { "garbage", "\x89PNG\r\n\x1a\n\xff\xfe\x00\x01 binary junk"s },
        DamagedCase { "empty", "" }, DamagedCase { "truncated", Truncated() },
        DamagedCase { "cutAtLineEnd", CutAtLineEnd() },
        DamagedCase { "wrongCount", "quorvantelis-settings 1\nLang=French\n#end 2\n" },
        DamagedCase { "badEscape", "quorvantelis-settings 1\nLang=Fr\\qench\n#end 1\n" },
        DamagedCase { "noEquals", "quorvantelis-settings 1\nLang French\n#end 1\n" },
        DamagedCase { "duplicateKey", "quorvantelis-settings 1\na=1\na=2\n#end 2\n" },
        DamagedCase { "trailingBytes", "quorvantelis-settings 1\n#end 0\nmore\n" },
        DamagedCase { "otherFormat", "<?xml version=\"1.0\"?><settings/>\n" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredSettings, AnUnreadablePathGivesAWarningAndEmptySettings)
{
    qvtest::TempDir dir;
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
    s.SetString("Lang", "Dutch");
    ASSERT_TRUE(s.Save());

    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(e.path().filename().string());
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
    qvtest::LogCapture logs;
    StoredSettings s(file);
    s.SetString("Lang", "Czech");
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(logs.CountContaining(LogLevel::Error, "could not be saved"), 1u);
    EXPECT_TRUE(s.HasUnsavedChanges());
    EXPECT_EQ(s.GetString("Lang"), "Czech");
    EXPECT_EQ(StoredSettings(file).GetString("Lang"), "Polish");
}

TEST(StoredSettings, InMemorySettingsNeverTouchAFile)
{
    StoredSettings s;
    s.SetString("k", "v");
    EXPECT_TRUE(s.Save());
    EXPECT_TRUE(s.File().empty());
    EXPECT_EQ(s.GetString("k"), "v");
}

TEST(StoredSettings, DefaultFileIsInTheUsersDataFolder)
{
    auto file = StoredSettings::DefaultFile();
    EXPECT_EQ(file.filename(), "settings");
    EXPECT_EQ(file.parent_path().filename(), "quorvantelis");
    EXPECT_TRUE(file.is_absolute());
}

TEST(StoredSettings, TheHarnessKeepsSettingsInMemory)
{
    qvtest::SceneHarness h;
    EXPECT_TRUE(h.Device().settings->File().empty());
}

}
