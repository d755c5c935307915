/*
 * Checks how one send of a photo set goes from connecting to its final outcome, with a fake
 * transport in place of the network. The tests report handler events as the network would, move a
 * clock by hand and poll the session, which then compares times and decides. The outcome is taken
 * from the session and checked together with how the transport was ended, closed or aborted. The
 * time-outs and photo sizes are set once for nearly all the tests, so the figures in them depend
 * on those shared values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/network/SendSession.h"
#include "app/network/TcpContext.h"
#include "base/Sha256.h"
#include "base/Verdict.h"
#include "tests/app/network/FakeTransport.h"
#include "tests/support/LogCapture.h"

namespace {

// The sizes differ so that a swapped or misplaced photo shows up in the header, which carries 3000
// and then 2000.
PhotoSet TwoPhotos()
{
    return PhotoSet({ { TypeView::VISAGE, std::make_shared<const std::vector<std::uint8_t>>(3000, 1), nullptr },
        { TypeView::ECARTEUR, std::make_shared<const std::vector<std::uint8_t>>(2000, 2), nullptr } });
}

// One press on a clock the test moves, up to the moment chosen.
struct Press {
    // Declared before the session, whose clock reads this field through the captured pointer each
    // time it is asked.
    double now { 100 };
    SendSession session { [this] { return now; } };
    std::shared_ptr<nettest::FakeTransport> transport = std::make_shared<nettest::FakeTransport>();
    qvtest::LogCapture logs;

    Press()
    {
        // The steps in the tests are cut to these two values: 2.9 s stays inside 3 and 9.5 s
        // inside 10, while 3.1 s and 10.1 s are past them. Changing a value here means changing
        // those steps too.
        session.sendTimeout = 3;
        session.confirmTimeout = 10;
        EXPECT_TRUE(session.Start(transport, "127.0.0.1", "7778", "Name", TwoPhotos()));
    }
    void Connected()
    {
        transport->Report([&](ITCPHandler& h) { h.ConnectCallback(transport->context); });
    }
    // Every byte handed to the kernel, this many of them not yet taken.
    void Written(std::size_t notTaken)
    {
        // Reports the connection itself, so a test can go straight from a new Press to the wait
        // for the verdict.
        Connected();
        // Set before the Poll below, which already counts these bytes: 3000 leaves the progress
        // under 1, 0 makes it exactly 1.
        transport->unacknowledged = notTaken;
        transport->Report([&](ITCPHandler& h) { h.FinishSend(transport->context, std::int32_t(transport->total)); });
        session.Poll();
    }
    void After(double seconds)
    {
        now += seconds;
        // Moving the clock decides nothing by itself; a time-out shows once Poll has read the new
        // time.
        session.Poll();
    }
    std::optional<SendSession::Result> Outcome()
    {
        // Stays empty while nothing is decided, so the ASSERT in a test stops there instead of
        // reading a missing result.
        if (!session.Decided())
            return std::nullopt;
        return session.TakeResult();
    }
};

TEST(SendSession, WritesTheHeaderThenEachPhotosOwnBytesAndHalfClosesAtTheEnd)
{
    Press p;
    EXPECT_EQ(p.session.CurrentPhase(), SendSession::Phase::Connecting);
    p.Written(0);
    ASSERT_EQ(p.transport->parts.size(), 3u);
    std::string header(p.transport->parts[0]->begin(), p.transport->parts[0]->end());
    EXPECT_EQ(header, "QuorvantelisSendData;Name;VISAGE;3000;ECARTEUR;2000;;;");
    // Two shared pointers are compared here, so an equal copy of the bytes in another vector would
    // fail.
    EXPECT_EQ(p.transport->parts[1], p.session.Photos().Photos()[0].bytes) << "the photo's own bytes, not a copy";
    EXPECT_TRUE(p.transport->halfClosed);
    EXPECT_TRUE(p.transport->reading);
    EXPECT_EQ(p.session.CurrentPhase(), SendSession::Phase::Waiting);
    EXPECT_DOUBLE_EQ(p.session.Progress(), 1.0);
}

// The wait for the verdict counts from the last byte the station took, so
// a slow station that keeps taking bytes is waited for.
TEST(SendSession, TheConfirmWaitStartsAgainWhileTheStationStillTakesBytes)
{
    Press p;
    p.Written(3000);
    EXPECT_LT(p.session.Progress(), 1.0);
    // The clock goes 109, 118, 127, 136, far past the 10 s limit in total, but each gap is only 9
    // s. The second Poll runs at the same clock value, so the session sees the drop in untaken
    // bytes and starts its wait again from there.
    for (std::size_t left : { 2500u, 2000u, 1000u, 0u }) {
        p.After(9);
        p.transport->unacknowledged = left;
        p.session.Poll();
        EXPECT_FALSE(p.session.Decided()) << left << " bytes left: the station is still taking them";
    }
    // The last bytes were taken at 136, so 145.5 is still inside the wait and 146.1, at 10.1 s,
    // ends it.
    p.After(9.5);
    EXPECT_FALSE(p.session.Decided());
    p.After(0.6);
    auto outcome = p.Outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->outcome, SendOutcome::Unconfirmed);
    // Closed, not cut: a station that wakes up still reads the whole message.
    EXPECT_TRUE(p.transport->closed);
    EXPECT_FALSE(p.transport->aborted);
}

struct CancelCase {
    const char* what;
    int stage; // 0 connecting, 1 writing, 2 waiting for the verdict
    SendOutcome outcome;
};

class SendSessionCancel : public ::testing::TestWithParam<CancelCase> { };

// Once every byte was written the station may still store the set: a
// cancel then cannot say it was not sent.
TEST_P(SendSessionCancel, GivesWhatIsKnownAtThatMoment)
{
    Press p;
    if (GetParam().stage >= 1)
        p.Connected();
    if (GetParam().stage >= 2)
        p.Written(0);
    p.session.Cancel();
    // Taken with no Poll in between: Cancel has to decide by itself.
    auto outcome = p.Outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->outcome, GetParam().outcome);
    EXPECT_EQ(outcome->reason, "cancelled");
    // Cutting the connection after the whole message was written could lose a set the station is
    // about to store, so the Unconfirmed case must leave it uncut.
    EXPECT_EQ(p.transport->aborted, GetParam().outcome == SendOutcome::NotSent) << "only a message not sent whole is cut";
    // Nothing of this press is taken afterwards.
    p.transport->Report([&](ITCPHandler& h) { h.AnswerReceived(p.transport->context, base::StoredLine(2, "x"), true); });
    p.session.Poll();
    EXPECT_FALSE(p.session.Decided());
}

// The last argument turns each label into a part of the test's name, where gtest allows no spaces;
// that is why the labels are written as one word.
INSTANTIATE_TEST_SUITE_P(Stages, SendSessionCancel,
    ::testing::Values(CancelCase { "Connecting", 0, SendOutcome::NotSent }, CancelCase { "Writing", 1, SendOutcome::NotSent },
        CancelCase { "WaitingForTheVerdict", 2, SendOutcome::Unconfirmed }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SendSession, NoByteTakenForTheSendTimeoutIsNotSent)
{
    Press p;
    p.Connected();
    p.transport->Report([&](ITCPHandler& h) { h.SendProgress(p.transport->context, 1000); });
    p.session.Poll();
    p.After(2.9);
    EXPECT_FALSE(p.session.Decided());
    p.transport->Report([&](ITCPHandler& h) { h.SendProgress(p.transport->context, 2000); });
    p.session.Poll();
    // Bytes moved at 102.9, so the clock now stands at 105.8, 5.8 s after the start but only 2.9 s
    // after the last movement. The next step of 0.2 s makes that 3.1 s and passes the limit of 3.
    p.After(2.9);
    EXPECT_FALSE(p.session.Decided()) << "bytes moved: the time-out starts again";
    p.After(0.2);
    auto outcome = p.Outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->outcome, SendOutcome::NotSent);
    EXPECT_TRUE(p.transport->aborted);
}

TEST(SendSession, TheStationsVerdictDecidesWhenItMatchesWhatWasSent)
{
    struct Case {
        std::string answer;
        SendOutcome outcome;
    };
    // Sends the same name and photos as each case below, only to learn the exact bytes. The hash
    // covers the header and both photos joined in the order written, so it holds for the later
    // presses too.
    Press probe;
    probe.Written(0);
    std::vector<std::uint8_t> joined;
    for (auto& part : probe.transport->parts)
        joined.insert(joined.end(), part->begin(), part->end());
    std::string sha = base::Sha256Hex(joined);
    // Two photos were sent, so only a count of 2 with the matching hash is Stored. A count of 1 or
    // another hash gives Unconfirmed, because the station did answer but not about this message.
    for (const Case& c : { Case { base::StoredLine(2, sha), SendOutcome::Stored },
             Case { base::StoredLine(1, sha), SendOutcome::Unconfirmed },
             Case { base::StoredLine(2, std::string(64, '0')), SendOutcome::Unconfirmed },
             Case { base::RefusedLine(base::Refusal::NoSpace), SendOutcome::Refused }, Case { "", SendOutcome::Unconfirmed } }) {
        Press p;
        p.Written(0);
        p.transport->Report([&](ITCPHandler& h) { h.AnswerReceived(p.transport->context, c.answer, true); });
        p.session.Poll();
        auto outcome = p.Outcome();
        ASSERT_TRUE(outcome) << c.answer;
        EXPECT_EQ(outcome->outcome, c.outcome) << c.answer;
        EXPECT_FALSE(p.session.IsRunning());
    }
}

TEST(SendSession, AnAddressThatDoesNotParseIsNotSentAtOnce)
{
    struct Throwing : nettest::FakeTransport {
        std::shared_ptr<TcpContext> Connect(const std::string&, const std::string&) override
        {
            throw std::invalid_argument("not an address");
        }
    };
    double now = 0;
    SendSession session([&] { return now; });
    qvtest::LogCapture logs;
    // Start still returns true although Connect threw: the failure comes out as an ordinary
    // result, decided before any Poll.
    ASSERT_TRUE(session.Start(std::make_shared<Throwing>(), "nowhere", "7778", "Name", TwoPhotos()));
    ASSERT_TRUE(session.Decided());
    EXPECT_EQ(session.TakeResult()->outcome, SendOutcome::NotSent);
}

}
