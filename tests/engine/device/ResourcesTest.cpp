/*
 * Checks how a resource path without an extension becomes bytes or text from an ordered list of
 * root folders, and where the default roots come from. The fixture fills two roots and a folder
 * outside them, and most lookups go through one Resources object. Paths that leave the roots must
 * log a warning, while a resource that is simply absent stays silent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/device/Resources.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

std::string Text(const std::optional<std::vector<std::uint8_t>>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

class ResourcesLookup : public testing::Test {
protected:
    ResourcesLookup()
    {
        first.Write("translations.data.xml", "<first/>");
        first.Write("ui/labels.txt", "labels\r\n\xef\xbb\xbf raw");
        first.Write("photo.png", "\x89PNG");
        first.Write("a.xml", "xml");
        first.Write("a.txt", "txt");
        second.Write("translations.data.xml", "<second/>");
        second.Write("translations.collections.data.xml", "<collections/>");
        outside.Write("secret.txt", "secret");
    }
    // The folders must stay declared before resources, whose initializer reads their paths. The
    // files are written later, in the constructor body, so lookups must see files added after
    // Resources was built.
    qvtest::TempDir first, second, outside;
    Resources resources { { first.Path(), second.Path() } };
};

struct Lookup {
    const char* path;
    const char* bytes;
};

// Only the last extension is left out of a path: "translations.data" finds translations.data.xml,
// while "translations" and the full file name find nothing. Both roots hold translations.data.xml,
// and the first root wins.
TEST_F(ResourcesLookup, FindsByPathWithoutExtensionInRootOrder)
{
    const Lookup cases[] = {
        { "translations.data", "<first/>" },
        { "translations.collections.data", "<collections/>" },
        { "ui/labels", "labels\r\n\xef\xbb\xbf raw" }, // raw bytes: no newline or BOM handling
        { "./ui//labels", "labels\r\n\xef\xbb\xbf raw" },
        { "a", "txt" }, // several extensions: the first name in order
        { "translations", "<none>" },
        { "translations.data.xml", "<none>" },
        { "missing", "<none>" },
        { "ui", "<none>" },
    };
    for (auto& c : cases)
        EXPECT_EQ(Text(resources.LoadBytes(c.path)), c.bytes) << c.path;
}

TEST_F(ResourcesLookup, TextLoadsSkipFilesThatAreNotText)
{
    EXPECT_EQ(Text(resources.LoadText("translations.data")), "<first/>");
    EXPECT_EQ(Text(resources.LoadText("photo")), "<none>");
    EXPECT_EQ(Text(resources.LoadBytes("photo")), "\x89PNG");
}

TEST_F(ResourcesLookup, PathsThatLeaveTheRootAreRefusedWithAWarning)
{
    // The outside folder holds a real secret.txt, so following its absolute path would find a file
    // rather than miss by luck. "ui/../../x/secret" starts inside the root and then climbs out of
    // it.
    auto escape = "../" + outside.Path().filename().string() + "/secret";
    const std::string refused[] = { escape, "ui/../../x/secret", "..", (outside.Path() / "secret").string(), "/etc/hostname", "" };
    for (auto& path : refused) {
        // A new capture for each path keeps the count at two: one warning from LoadBytes and one
        // from Find.
        qvtest::LogCapture logs;
        EXPECT_FALSE(resources.LoadBytes(path)) << path;
        EXPECT_FALSE(resources.Find(path)) << path;
        EXPECT_EQ(logs.CountContaining(LogLevel::Warning, "not inside the resources folder"), 2u) << path;
    }
}

TEST_F(ResourcesLookup, AMissingResourceIsNoneWithoutWarning)
{
    qvtest::LogCapture logs;
    EXPECT_FALSE(resources.Find("nothing/here"));
    EXPECT_EQ(logs.Entries().size(), 0u);
}

TEST(Resources, DefaultRootsComeFromTheEnvironmentThenBesideTheExecutable)
{
    auto roots = Resources::DefaultRoots();
    // Stops the test here if the list is short, since size() - 2 would wrap around below.
    ASSERT_GE(roots.size(), 2u);
    auto exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(roots[roots.size() - 2], exeDir / "resources");
    // The ".." is resolved in the text of the path, so an executable in /opt/bin gives /opt/share.
    EXPECT_EQ(roots.back(), (exeDir / ".." / "share" / "quorvantelis" / "resources").lexically_normal());
    if (const char* env = std::getenv("QV_RESOURCES"); env && *env) {
        EXPECT_EQ(roots.front(), std::filesystem::path(env));
    }
}

TEST(Resources, AnEnvironmentFolderThatCannotBeReadGivesOneWarningNamingIt)
{
    qvtest::TempDir dir;
    auto file = dir.Write("not-a-folder", "x");
    // Tries the two ways a folder can be unusable: the path is a plain file, or nothing exists
    // there.
    for (auto bad : { file, dir / "missing" }) {
        qvtest::ScopedEnvironment environment("QV_RESOURCES", bad.c_str());
        qvtest::LogCapture logs;
        auto roots = Resources::DefaultRoots();
        EXPECT_EQ(std::count(roots.begin(), roots.end(), bad), 0) << bad;
        // One warning in total and one that quotes the path means they are the same warning.
        EXPECT_EQ(logs.Count(LogLevel::Warning), 1u) << bad;
        EXPECT_EQ(logs.CountContaining(LogLevel::Warning, "'" + bad.string() + "'"), 1u) << bad;
    }
    qvtest::ScopedEnvironment environment("QV_RESOURCES", dir.Path().c_str());
    qvtest::LogCapture logs;
    EXPECT_EQ(Resources::DefaultRoots().front(), dir.Path());
    EXPECT_EQ(logs.Count(LogLevel::Warning), 0u);
}

TEST(Resources, TheHarnessRootsResourcesAtAFolder)
{
    qvtest::TempDir dir;
    dir.Write("values.json", "{}");
    qvtest::SceneHarness h;
    h.UseResources(dir.Path());
    EXPECT_EQ(Text(h.Device().resources->LoadText("values")), "{}");
}

}
