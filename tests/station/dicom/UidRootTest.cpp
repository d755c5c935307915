/*
 * Checks the rules for DICOM UIDs and for the root that a station puts in front of its own. The
 * first two tests cover the syntax and the length a root may have so that the UIDs built on it
 * still fit. The last covers how the root is kept in a file: made once, read again later, and left
 * alone when damaged.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/station/dicom/DicomFixtures.h"
#include "tests/support/TempDir.h"
#include "tools/station/dicom/UidRoot.h"

using station::dicom::UidRoot;

namespace {

TEST(UidRootTest, ValidUid)
{
    // The limit is 64 characters: "1." with 62 digits just fits, and one more digit is too long. A
    // component may be 0 by itself but may not begin with 0.
    struct Case {
        std::string uid;
        bool valid;
    } cases[] = {
        { "1.2.840.10008.1.2.4.50", true },
        { "2.25.0", true },
        { "2.25.01", false },
        { "1..2", false },
        { ".1.2", false },
        { "1.2.", false },
        { "1.2a", false },
        { "", false },
        { "1." + std::string(62, '1'), true },
        { "1." + std::string(63, '1'), false },
    };
    for (auto& c : cases)
        EXPECT_EQ(UidRoot::ValidUid(c.uid), c.valid) << c.uid;
}

TEST(UidRootTest, RootsLeaveRoomForEveryUid)
{
    EXPECT_EQ(UidRoot::Problem("1.2.826.0.1.3680043.10.999"), "");
    EXPECT_NE(UidRoot::Problem("1.2.03"), "");
    EXPECT_NE(UidRoot::Problem("1." + std::string(43, '2')), "") << "45 characters";
    EXPECT_EQ(UidRoot::Problem("1." + std::string(42, '2')), "") << "44 characters";
    // The longest UID under the longest root: set number of 17 digits, one more component.
    std::string longest = "1." + std::string(42, '2') + "." + std::to_string((std::uint64_t(1) << 56) - 1) + ".6";
    // The length adds up exactly: 44 for the root, 1 for the dot, 17 for 72057594037927935 and 2
    // for ".6" make 64. A longer root or set number would break the limit.
    EXPECT_TRUE(UidRoot::ValidUid(longest)) << longest << " has " << longest.size();
    // The values are random, so many draws are tested. The upper bound on the set number is what
    // keeps it to 17 digits.
    for (int i = 0; i < 200; ++i) {
        auto r = UidRoot::Random();
        ASSERT_TRUE(r.starts_with("2.25.")) << r;
        ASSERT_EQ(UidRoot::Problem(r), "") << r;
        auto n = UidRoot::RandomSetNumber();
        ASSERT_TRUE(n >= 1 && n < (std::uint64_t(1) << 56));
    }
    EXPECT_NE(UidRoot::Random(), UidRoot::Random());
}

TEST(UidRootTest, KeptInTheFolderFromTheFirstStart)
{
    qvtest::TempDir dir;
    auto first = UidRoot::LoadOrCreate(dir.Path());
    EXPECT_EQ(UidRoot::Problem(first), "");
    EXPECT_EQ(UidRoot::LoadOrCreate(dir.Path()), first);
    struct stat st {};
    ASSERT_EQ(::stat((dir / UidRoot::FILE_NAME).c_str(), &st), 0);
    // The mask drops the file type from st_mode and leaves the permissions: read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A damaged root is reported, never silently replaced by a new one.
    dir.Write(UidRoot::FILE_NAME, "2.25.0123\n");
    // The component 0123 starts with a zero, so the stored root is invalid and loading must throw.
    EXPECT_THROW(UidRoot::LoadOrCreate(dir.Path()), std::runtime_error);
    auto bytes = qvtest::ReadBytes(dir / UidRoot::FILE_NAME);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "2.25.0123\n");
}

}
