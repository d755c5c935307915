/*
 * Tests helpers that make text fit for file paths, set layers and search in a scene object tree,
 * and read a byte source to its end. The path cases run from a table, one test for each row, while
 * the scene tests build small trees whose shape and creation order decide the expected results.
 * Reading is checked with a fake source that records the size of each delivery, so the chunking
 * can be verified as well as the bytes.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "lib/utils/Utilities.h"
#include "tests/support/SceneHarness.h"

using Tamrix::Lib::Utils::ByteReader;
using Tamrix::Lib::Utils::Utilities;

namespace {

struct SafeCase {
    const char* in;
    const char* out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SafeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SafeCase& c, std::ostream* os) { *os << '"' << c.in << '"'; }

class SafeFilePathCases : public ::testing::TestWithParam<SafeCase> { };

TEST_P(SafeFilePathCases, ReplacesOnlyTheTableCharacters)
{
    qvtest::SceneHarness h;
    EXPECT_EQ(Utilities::SafeFilePath(std::string(GetParam().in)), std::string(GetParam().out));
    // A path that is present logs nothing, whether or not a character was replaced.
    EXPECT_TRUE(h.Logs().Entries().empty());
}

// A replaced character becomes a percent sign and its two-digit Windows-1252 code: É gives %C9 and
// Ž gives %8E. The percent sign, the slash, × Ø ÷ ø « ¿ and the no-break space stay as they are.
INSTANTIATE_TEST_SUITE_P(Table, SafeFilePathCases,
    ::testing::Values(SafeCase { "Été à Zürich", "%C9t%E9 %E0 Z%FCrich" }, SafeCase { "100% øre", "100% øre" },
        SafeCase { "Žž Ÿ ÿ", "%8E%9E %9F %FF" }, SafeCase { "¡ª", "%A1%AA" }, SafeCase { "× Ø ÷ ø « ¿ \u00A0", "× Ø ÷ ø « ¿ \u00A0" },
        SafeCase { "/data/ÀÖÙöù", "/data/%C0%D6%D9%F6%F9" }, SafeCase { "", "" }));

// Each of the 73 table rows, 0 to 72, is tried and logged as skipped, and the result is still
// none, not an empty string.
TEST(SafeFilePath, NoneGivesNoneAfterLoggingEveryRowIndex)
{
    qvtest::SceneHarness h;
    EXPECT_EQ(Utilities::SafeFilePath(std::nullopt), std::nullopt);
    auto lines = h.Logs().Entries(engine::LogLevel::Information);
    // Fatal, because front() and back() need a non-empty list.
    ASSERT_EQ(lines.size(), 73u);
    EXPECT_EQ(lines.front().message, "[Utilities] Safe file path: replacement 0 failed and was skipped");
    EXPECT_EQ(lines.back().message, "[Utilities] Safe file path: replacement 72 failed and was skipped");
}

TEST(SceneSearch, SetLayerSkipsColliderWindowSubtrees)
{
    qvtest::SceneHarness h;
    auto& root = h.Create("root");
    auto& a = h.Create("A", &root);
    auto& a1 = h.Create("a1", &a);
    auto& cw = h.Create("ColliderWindow", &root);
    auto& cw1 = h.Create("cw1", &cw);
    // The starting layers differ from each other and from 5, so any change below ColliderWindow
    // would show.
    cw.SetLayer(3);
    cw1.SetLayer(4);
    Utilities::SetLayer(root, 5);
    EXPECT_EQ(root.Layer(), 5);
    EXPECT_EQ(a.Layer(), 5);
    EXPECT_EQ(a1.Layer(), 5);
    EXPECT_EQ(cw.Layer(), 3);
    EXPECT_EQ(cw1.Layer(), 4);
    // The name matters only for objects met on the way down, not for the one passed in.
    Utilities::SetLayer(cw, 7);
    EXPECT_EQ(cw.Layer(), 7) << "the object itself is set whatever its name";
}

// The tree is x with two children named c, and g below the first. The first c wins, and neither
// the grandchild nor the root itself is found.
TEST(SceneSearch, ByNameLooksAtDirectChildrenOnly)
{
    qvtest::SceneHarness h;
    auto& root = h.Create("x");
    auto& child = h.Create("c", &root);
    h.Create("g", &child);
    auto& second = h.Create("c", &root);
    EXPECT_EQ(Utilities::FindSceneObjectByNameInChildren(root, "c"), &child);
    EXPECT_EQ(Utilities::FindSceneObjectByNameInChildren(root, "g"), nullptr);
    EXPECT_EQ(Utilities::FindSceneObjectByNameInChildren(root, "x"), nullptr);
    (void)second;
}

TEST(SceneSearch, ByTagIsDepthFirstPreOrderIncludingTheRootAndInactiveObjects)
{
    struct Marker : engine::Component {
    };
    qvtest::SceneHarness h;
    auto& root = h.Create("root");
    auto& child = h.Create("child", &root);
    auto& grandchild = h.Create("grandchild", &child);
    auto& other = h.Create("other", &root);
    for (auto* o : { &root, &child, &grandchild, &other })
        o->SetTag("VISAGE");
    // Inactive objects must still be found, so other stays in the expected list.
    other.SetActive(false);
    auto all = Utilities::FindSceneObjectsByTagInChildren(root, "VISAGE");
    // The grandchild comes before other, which a level-by-level walk would reverse.
    EXPECT_EQ(all, (std::vector<engine::SceneObject*> { &root, &child, &grandchild, &other }));
    EXPECT_EQ(Utilities::FindSceneObjectByTagInChildren(root, "VISAGE"), all.front());
    EXPECT_EQ(Utilities::FindSceneObjectByTagInChildren(child, "VISAGE"), &child);
    EXPECT_TRUE(Utilities::FindSceneObjectsByTagInChildren(root, "NONE").empty());
    EXPECT_EQ(Utilities::FindSceneObjectByTagInChildren(root, "NONE"), nullptr);
    auto& m = grandchild.AddComponent<Marker>();
    // Leaves the grandchild as the first object in walk order with the tag, and it is the one that
    // holds the Marker.
    root.SetTag("Untagged");
    child.SetTag("Untagged");
    EXPECT_EQ(Utilities::FindComponentByTagInChildren<Marker>(root, "VISAGE"), &m);
    EXPECT_EQ(Utilities::FindComponentByTagInChildren<Marker>(root, "NONE"), nullptr);
}

// Delivers a fixed content in whatever chunk the caller asks for, and notes the sizes delivered.
class ChunkReader : public ByteReader {
public:
    explicit ChunkReader(std::size_t size)
    {
        // The values wrap at 256: index 37 gives 259, stored as 3.
        for (std::size_t i = 0; i < size; ++i)
            data.push_back(std::uint8_t(i * 7));
    }
    std::size_t Read(std::span<std::uint8_t> buffer) override
    {
        // pos never passes the end, so the subtraction cannot wrap; once all is delivered n is 0,
        // which tells the caller to stop.
        std::size_t n = std::min(buffer.size(), data.size() - pos);
        std::copy_n(data.begin() + std::ptrdiff_t(pos), n, buffer.begin());
        pos += n;
        delivered.push_back(n);
        return n;
    }
    std::vector<std::uint8_t> data;
    std::size_t pos { 0 };
    std::vector<std::size_t> delivered;
};

TEST(ReadAllBytes, ReadsEverythingInChunksOf4096)
{
    ChunkReader empty(0);
    EXPECT_TRUE(Utilities::ReadAllBytes(empty).empty());
    ChunkReader r(10000);
    EXPECT_EQ(Utilities::ReadAllBytes(r), r.data);
    // 10000 bytes are two full chunks and a rest of 1808. The short read does not end the loop;
    // only the following read of 0 does.
    EXPECT_EQ(r.delivered, (std::vector<std::size_t> { 4096, 4096, 1808, 0 }));
    std::istringstream stream(std::string(5000, 'q'));
    EXPECT_EQ(Utilities::ReadAllBytes(stream).size(), 5000u);
}

}
