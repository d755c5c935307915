#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/station/Admission.h"

using station::Admission;

namespace {

struct Holding {
    Admission::Id id;
    std::string owner;
    std::size_t total, held;
};

struct Ask {
    const char* what;
    std::vector<Holding> before; // each granted at once
    Holding ask; // held: the bytes asked for
    bool hadAtOnce;
};

}

// Whether a chunk is had at once, from what the others hold: the budget,
// the owner's half, the owner's only message, and the messages holding
// memory still all able to finish.
TEST(AdmissionMemory, AChunkIsHadOnlyWithinTheBudgetTheShareAndWhileAllCanFinish)
{
    const std::size_t budget = 100;
    const std::vector<Ask> cases {
        { "into an empty budget", {}, { 1, "", 80, 10 }, true },
        { "the budget's last byte", { { 1, "a", 60, 60 } }, { 2, "b", 40, 40 }, true },
        { "one byte past the budget", { { 1, "a", 60, 60 } }, { 2, "b", 41, 41 }, false },
        { "an owner's only message may pass its half", { { 1, "a", 90, 60 } }, { 1, "a", 90, 30 }, true },
        { "a second message of that owner may not", { { 1, "a", 40, 40 } }, { 2, "a", 20, 20 }, false },
        { "within the owner's half", { { 1, "a", 30, 30 } }, { 2, "a", 20, 20 }, true },
        { "another owner beside one at its half", { { 1, "a", 50, 50 } }, { 2, "b", 20, 20 }, true },
        { "the paired and the unpaired are apart", { { 1, "", 50, 50 } }, { 2, "tablet", 50, 50 }, true },
        // 40 + 40 held, 20 free: neither could get its last 40.
        { "both would hold a part and neither finish", { { 1, "a", 80, 40 } }, { 2, "b", 80, 40 }, false },
        { "the first may finish, then the second", { { 1, "a", 80, 40 } }, { 2, "b", 30, 10 }, true },
        // 20 held together: either one's last 35 would pass their half.
        { "an owner's two that could not both finish", { { 1, "a", 45, 10 } }, { 2, "a", 45, 10 }, false },
        { "an owner's two that can", { { 1, "a", 40, 10 } }, { 2, "a", 10, 10 }, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Admission a(8, budget);
        for (auto& h : c.before)
            ASSERT_TRUE(a.Reserve(h.id, h.owner, h.total, h.held, {}));
        bool called = false;
        EXPECT_EQ(a.Reserve(c.ask.id, c.ask.owner, c.ask.total, c.ask.held, [&] { called = true; }), c.hadAtOnce);
        EXPECT_FALSE(called) << "a chunk had at once, or waiting, calls nothing yet";
        std::size_t before = 0;
        for (auto& h : c.before)
            before += h.held;
        EXPECT_EQ(a.InUse(), before + (c.hadAtOnce ? c.ask.held : 0));
    }
}

// What is counted is what each holds, in chunks, and what a message gives
// back lets the waiting in, in their turn, as far as it goes.
TEST(AdmissionMemory, HeldAsGrantedAndGivenBackWholeLettingTheWaitingIn)
{
    Admission a(8, 100);
    ASSERT_TRUE(a.Reserve(1, "", 90, 30, {}));
    ASSERT_TRUE(a.Reserve(1, "", 90, 30, {}));
    EXPECT_EQ(a.HeldFor(1), 60u);
    EXPECT_EQ(a.HeldBy(""), 60u);

    std::vector<int> granted;
    // Another of the unpaired would pass their half; a tablet's would leave
    // the first unable to finish; a small one of the tablet's fits.
    EXPECT_FALSE(a.Reserve(2, "", 20, 20, [&] { granted.push_back(2); }));
    EXPECT_FALSE(a.Reserve(3, "t", 50, 20, [&] { granted.push_back(3); }));
    EXPECT_TRUE(a.Reserve(4, "t", 10, 10, {}));
    EXPECT_EQ(a.InUse(), 70u);

    // One that gives up while waiting is never let in.
    a.Release(3);
    a.Release(4);
    EXPECT_TRUE(granted.empty());
    EXPECT_EQ(a.InUse(), 60u);

    // The first finishes and gives back all of it at once.
    ASSERT_TRUE(a.Reserve(1, "", 90, 30, {}));
    EXPECT_EQ(a.HeldFor(1), 90u);
    a.Release(1);
    EXPECT_EQ(granted, std::vector<int> { 2 });
    EXPECT_EQ(a.HeldFor(1), 0u);
    EXPECT_EQ(a.HeldBy(""), 20u);
    EXPECT_EQ(a.InUse(), 20u);
    a.Release(1); // twice is nothing
    EXPECT_EQ(a.InUse(), 20u);
}

// A grant may ask again, or give back, from within the release that let it
// in: the others waiting are still seen to.
TEST(AdmissionMemory, AGrantThatAsksAgainOrGivesBackLeavesTheCountRight)
{
    Admission a(8, 100);
    ASSERT_TRUE(a.Reserve(1, "a", 100, 100, {}));
    std::vector<int> order;
    EXPECT_FALSE(a.Reserve(2, "b", 50, 25, [&] {
        order.push_back(2);
        // Its next chunk at once, within the same release.
        EXPECT_TRUE(a.Reserve(2, "b", 50, 25, {}));
    }));
    EXPECT_FALSE(a.Reserve(3, "c", 30, 30, [&] {
        order.push_back(3);
        a.Release(3); // refused as soon as let in
    }));
    EXPECT_FALSE(a.Reserve(4, "d", 20, 20, [&] { order.push_back(4); }));
    a.Release(1);
    EXPECT_EQ(order, (std::vector<int> { 2, 3, 4 }));
    EXPECT_EQ(a.HeldFor(2), 50u);
    EXPECT_EQ(a.HeldFor(3), 0u);
    EXPECT_EQ(a.InUse(), 70u);

    // Once closed, no one waiting is let in.
    EXPECT_FALSE(a.Reserve(5, "e", 40, 40, [&] { order.push_back(5); }));
    a.Close();
    a.Release(2);
    EXPECT_EQ(order.size(), 3u);
}
