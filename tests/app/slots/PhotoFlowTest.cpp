/*
 * Checks how FindPhotoFlow finds the flow on the object tagged CONTROLLER and caches it between
 * calls. One test takes the same cached reference through each stage in turn: no object, an object
 * without a flow, a live flow, a destroyed one and its successor. The stub flow notes its calls in
 * order, which shows that the pointer found leads to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/slots/PhotoFlow.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// A flow that only notes what it is asked.
class NotingFlow : public Component, public PhotoFlow {
public:
    QV_CLONEABLE(NotingFlow)

    std::vector<std::string> calls;

    ViewBehaviour* ViewCurrent() const override { return nullptr; }
    void FinishTakePhoto(TexturePtr) override { calls.push_back("FinishTakePhoto"); }
    void CancelTakePhoto() override { calls.push_back("CancelTakePhoto"); }
    void FinishProcessPhoto(TexturePtr) override { calls.push_back("FinishProcessPhoto"); }
    void RetakePhoto() override { calls.push_back("RetakePhoto"); }
    Component& RoutineHost() override { return *this; }
};

TEST(PhotoFlow, IsFoundOnTheControllerObjectAndReadsNoneOnceItIsGone)
{
    qvtest::SceneHarness h;
    Ref<Component> cached;
    EXPECT_EQ(FindPhotoFlow(h.Engine(), cached), nullptr) << "no object tagged CONTROLLER";

    auto& other = h.Create("Other");
    other.SetTag("CONTROLLER");
    // Destroyed before the next lookup, so this flow must not turn up in it.
    other.AddComponent<NotingFlow>();
    h.Engine().Destroy(other);
    h.Step();

    auto& plain = h.Create("Plain");
    plain.SetTag("CONTROLLER");
    EXPECT_EQ(FindPhotoFlow(h.Engine(), cached), nullptr) << "a tagged object without a flow";
    h.Engine().Destroy(plain);
    h.Step();

    auto& object = h.Create("Controller");
    object.SetTag("CONTROLLER");
    auto& flow = object.AddComponent<NotingFlow>();
    h.Step();
    PhotoFlow* found = FindPhotoFlow(h.Engine(), cached);
    // The stub has two bases, whose addresses can differ within one object; the casts make each
    // comparison use the matching one.
    ASSERT_EQ(found, static_cast<PhotoFlow*>(&flow));
    found->RetakePhoto();
    EXPECT_EQ(flow.calls, std::vector<std::string> { "RetakePhoto" });
    EXPECT_EQ(&found->RoutineHost(), static_cast<Component*>(&flow));

    // Once the flow is gone the cached one is not handed out again.
    h.Engine().Destroy(object);
    h.Step();
    EXPECT_EQ(FindPhotoFlow(h.Engine(), cached), nullptr);

    auto& next = h.Create("Controller");
    next.SetTag("CONTROLLER");
    auto& nextFlow = next.AddComponent<NotingFlow>();
    h.Step();
    // The reference that held the destroyed flow must now lead to the new one.
    EXPECT_EQ(FindPhotoFlow(h.Engine(), cached), static_cast<PhotoFlow*>(&nextFlow));
}

}
