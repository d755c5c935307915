/*
 * Drives the application's main scene as a user would, by clicking the centres of its controls,
 * and gives tests access to the objects behind them. Load must come first, because the accessors
 * look objects up by name in the loaded scene. They search anew on each call and keep no pointers,
 * so they stay right after another Load. Clicks and waiting go through the harness, which also
 * steps the frames.
 */
#pragma once

#include <stdexcept>
#include <string>

#include "app/capture/TakePhoto.h"
#include "app/flow/Controller.h"
#include "app/flow/HomeController.h"
#include "app/slots/TypeView.h"
#include "app/slots/ViewBehaviour.h"
#include "app/scene/MainScene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextureView.h"
#include "engine/ui/UiSystem.h"
#include "app/editing/ProcessPhotoController.h"
#include "tests/support/SceneHarness.h"

namespace qvtest {

// The application's main scene in a harness, driven through its controls.
class MainSceneDriver {
public:
    explicit MainSceneDriver(SceneHarness& harness)
        : h(harness)
    {
    }

    void Load(int width = 1280, int height = 800,
        engine::ScreenOrientation orientation = engine::ScreenOrientation::LandscapeLeft, SceneValues values = {})
    {
        // Screen, interface size and language are set before the scene loads, so it is built under
        // the values the test asked for. The step then runs a first frame before the test touches
        // anything.
        h.SetScreen(width, height, orientation);
        h.Engine().Ui().SetScreenSize({ float(width), float(height) });
        h.Engine().Device().application->SetDeviceLanguage("English");
        h.Engine().LoadScene(MainSceneBuilder(values));
        h.Step();
    }

    // Searches the roots in order and returns the first match, so of two objects with the same
    // name the earlier one wins. A missing object throws, which lets callers use the reference
    // unchecked.
    engine::SceneObject& Named(const char* name) const
    {
        for (auto& root : h.Engine().Roots())
            if (auto* o = Find(*root, name))
                return *o;
        throw std::logic_error(std::string("no object ") + name);
    }
    ::Controller& Controller() const { return *Named("Controller").GetComponent<::Controller>(); }
    engine::SceneObject& Home() const { return Named("Home"); }
    ::HomeController& HomeController() const { return *Home().GetComponent<::HomeController>(); }
    ::TakePhoto& TakePhoto() const { return *Named("Capture").GetComponent<::TakePhoto>(); }
    // Shares its name with Capture(TypeView) below, which takes a photo; without an argument this
    // one is chosen and just returns the object.
    engine::SceneObject& Capture() const { return Named("Capture"); }
    ::ProcessPhotoController& Editing() const { return *Controller().ProcessPhoto(); }

    // Which screen is shown: "HOME", "CAPTURE", "EDITING", or "mixed".
    std::string ScreenShown() const
    {
        // A screen is named only when it alone is active. Two at once, or none, give "mixed", so a
        // test also notices a screen that was not hidden.
        bool home = Home().ActiveInHierarchy();
        bool capture = Capture().ActiveInHierarchy();
        bool editing = Editing().GetSceneObject().ActiveInHierarchy();
        if (home && !capture && !editing)
            return "HOME";
        if (!home && capture && !editing)
            return "CAPTURE";
        if (!home && !capture && editing)
            return "EDITING";
        return "mixed";
    }
    ViewBehaviour& Slot(TypeView type) const
    {
        // Inactive objects are included so that a slot can be read while another screen hides
        // Home.
        for (auto* slot : Home().GetComponentsInChildren<ViewBehaviour>(engine::IncludeInactive::Yes))
            if (slot->TypeView() == type)
                return *slot;
        throw std::logic_error("no slot");
    }

    engine::Vec2 Centre(const engine::SceneObject& o) const
    {
        // Corners 0 and 2 are taken as opposite, so their average is the middle: (10, 20) and (50,
        // 60) give (30, 40).
        auto c = o.GetComponent<engine::LayoutRect>()->GetWorldCorners();
        return { (c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f };
    }
    void Touch(const engine::SceneObject& o) { h.Click(Centre(o)); }
    void TouchSlot(TypeView type) { Touch(Slot(type).GetSceneObject()); }
    void TouchCross(TypeView type) { Touch(*Slot(type).Croix()); }

    // Steps until the capture's Init has ended (false if it never does).
    bool WaitForPreview(int maxFrames = 60)
    {
        // Readiness is checked before each step, so a capture that is ready costs no frame. The
        // final check counts readiness reached on the last step.
        for (int i = 0; i < maxFrames && !TakePhoto().CanTakePhoto(); ++i)
            h.Step();
        return TakePhoto().CanTakePhoto();
    }
    // An empty slot filled through capture; ends on the editing screen.
    void Capture(TypeView type)
    {
        // The slot must be touched first, since that opens the capture, and the photo must wait
        // until the capture is ready. The step afterwards lets the change of screen take effect.
        TouchSlot(type);
        if (!WaitForPreview())
            throw std::logic_error("the capture never got ready");
        TakePhoto().TakePhotoAndSave();
        h.Step();
    }

    // Held by reference, so the harness must outlive the driver.
    SceneHarness& h;

private:
    static engine::SceneObject* Find(engine::SceneObject& o, std::string_view name)
    {
        // The object itself is tested before its children, so a parent wins over a descendant of
        // the same name.
        if (o.Name() == name)
            return &o;
        for (auto& c : o.Children())
            if (auto* f = Find(*c, name))
                return f;
        return nullptr;
    }
};

}
