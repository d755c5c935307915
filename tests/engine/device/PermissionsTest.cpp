/*
 * Checks the permission service as a component sees it: the state can be read at once, while the
 * answer to a request comes through a callback on a later frame. The harness starts with
 * everything granted, and DenyPermissions switches to a denied state with a chosen answer to
 * requests. Stepping the harness is what delivers answers, so the tests compare results before and
 * after a step.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/device/Permissions.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

const std::string camera = "android.permission.CAMERA";

// The frame in which a callback ran, and the result it was given.
struct Answered {
    std::uint64_t frame;
    PermissionState result;
};

TEST(Permissions, OnTheDesktopEverythingIsGrantedAndRequestsAnswerOnTheNextFrame)
{
    qvtest::SceneHarness h;
    auto& p = *h.Device().permissions;
    EXPECT_TRUE(p.HasUserAuthorizedPermission(camera));
    std::vector<Answered> answers;
    h.Step();
    p.RequestUserPermission(camera, [&](const std::string& name, PermissionState r) {
        EXPECT_EQ(name, camera);
        answers.push_back({ h.Engine().FrameCount(), r });
    });
    // Even a permission already granted is not answered inside the request call. The request is
    // made after frame 1, so the callback runs in frame 2.
    EXPECT_TRUE(answers.empty());
    h.Step();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].frame, 2u);
    EXPECT_EQ(answers[0].result, PermissionState::Granted);
    EXPECT_EQ(p.RequestCount(camera), 1u);
}

// A request from inside a frame is answered on the following frame, not the same one.
class Requester : public Component {
public:
    std::vector<std::uint64_t> answeredAt;
    bool granted { false };

protected:
    void OnStart() override
    {
        // The callback captures this, so the component has to be alive when the answer arrives.
        GetEngine().Device().permissions->RequestUserPermission(camera, [this](const std::string&, PermissionState r) {
            answeredAt.push_back(GetEngine().FrameCount());
            granted = r == PermissionState::Granted;
        });
    }
};

// Deny and None both leave the permission ungranted. The number of callbacks tells them apart: one
// for Deny, none for None.
struct AnswerCase {
    PermissionAnswer answer;
    bool granted;
    std::size_t callbacks;
};

TEST(Permissions, DeniedPermissionsGetTheConfiguredAnswerOnALaterFrame)
{
    const AnswerCase cases[] = {
        { PermissionAnswer::Grant, true, 1 },
        { PermissionAnswer::Deny, false, 1 },
        { PermissionAnswer::None, false, 0 },
    };
    for (auto& c : cases) {
        qvtest::SceneHarness h;
        auto& p = h.DenyPermissions(c.answer);
        EXPECT_FALSE(p.HasUserAuthorizedPermission(camera));
        auto& r = h.Add<Requester>("requester");
        h.Step(); // OnStart asks in frame 1
        EXPECT_TRUE(r.answeredAt.empty());
        // More steps than an answer needs, so that a repeated answer, or a late one in the None
        // case, would show in the count.
        h.Step(3);
        EXPECT_EQ(r.answeredAt.size(), c.callbacks) << PermissionAnswerName(c.answer);
        if (c.callbacks) {
            EXPECT_EQ(r.answeredAt[0], 2u);
        }
        EXPECT_EQ(r.granted, c.granted);
        EXPECT_EQ(p.HasUserAuthorizedPermission(camera), c.granted);
        // An unanswered request stays pending instead of being dropped.
        EXPECT_EQ(p.PendingRequestCount(), c.callbacks ? 0u : 1u);
    }
}

TEST(Permissions, GrantingInTheSystemSettingsIsSeenAtOnce)
{
    qvtest::SceneHarness h;
    auto& p = h.DenyPermissions(PermissionAnswer::Deny);
    p.RequestUserPermission(camera);
    h.Step();
    EXPECT_FALSE(p.HasUserAuthorizedPermission(camera));
    // No step follows: a state set directly counts from the next query, unlike the answer to a
    // request.
    p.SetState(camera, PermissionState::Granted);
    EXPECT_TRUE(p.HasUserAuthorizedPermission(camera));
    // State is kept for each permission name, so granting the camera leaves other permissions
    // denied.
    EXPECT_FALSE(p.HasUserAuthorizedPermission("android.permission.RECORD_AUDIO"));
    // A dialog that would deny does not take back a granted permission.
    p.RequestUserPermission(camera);
    h.Step();
    EXPECT_TRUE(p.HasUserAuthorizedPermission(camera));
}

TEST(Permissions, AFailingCallbackIsLoggedAndTheOthersStillRun)
{
    qvtest::SceneHarness h;
    auto& p = *h.Device().permissions;
    int ran = 0;
    // Two requests for the same permission each get their own callback. The first throws, which
    // must neither escape from Step nor keep the second from running.
    p.RequestUserPermission(camera, [](const std::string&, PermissionState) { throw std::runtime_error("boom"); });
    p.RequestUserPermission(camera, [&](const std::string&, PermissionState) { ++ran; });
    h.Step();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Error, "boom"), 1u);
}

}
