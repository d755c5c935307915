/*
 * Times one move of the brightness slider, from the value change through an engine tick to the
 * flushed offscreen frame. Each run builds its own engine, main scene and renderer, then puts a
 * synthetic photo into a slot to reach the editing screen. Warm-up steps come before the timed
 * loop, and the counters cover only what happens after them.
 */
#include "bench/PresentedBench.h"

#include <chrono>
#include <memory>

#include "app/editing/ProcessPhotoController.h"
#include "bench/EditingBench.h"
#include "app/editing/UndoRedo.h"
#include "app/flow/Controller.h"
#include "app/slots/ViewBehaviour.h"
#include "app/scene/MainScene.h"
#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "engine/device/StoredSettings.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextureView.h"
#include "engine/ui/UiSystem.h"
#include "frontend/EngineBridge.h"
#include "frontend/Offscreen.h"
#include "frontend/Renderer.h"

using namespace engine;

namespace {

constexpr int SCREEN_W = 1280;
constexpr int SCREEN_H = 800;
constexpr double FRAME_SECONDS = 1.0 / 60.0;


void SliderStepPresented(benchmark::State& state, int w, int h)
{
    // Locals are destroyed in reverse order, so the bridge goes first, then the offscreen target,
    // and the engine they were given goes last. Keep this order of declaration.
    Engine engine;
    engine.Device().settings = std::make_unique<StoredSettings>();
    engine.Device().settings->SetString("Lang", "English");
    engine.LoadScene(MainSceneBuilder(SceneValues {}));
    frontend::Offscreen offscreen(SCREEN_W, SCREEN_H);
    offscreen.HoldAsShaped(engine);
    frontend::EngineBridge bridge(engine, offscreen.GetRenderer(), { float(SCREEN_W), float(SCREEN_H) });
    engine.SetClockMode(ClockMode::Fixed, FRAME_SECONDS);
    auto frame = [&] {
        engine.Tick();
        offscreen.Flush();
    };
    for (int i = 0; i < 3; ++i)
        frame();

    // A photo just taken for the face slot opens the editing screen.
    auto* controller = engine.FindWithTag("CONTROLLER")->GetComponent<Controller>();
    auto* slot = engine.FindWithTag("VISAGE")->GetComponent<ViewBehaviour>();
    if (auto* home = controller->Home())
        home->SetActive(false);
    controller->SetViewCurrent(slot);
    controller->FinishTakePhoto(BenchPhoto(w, h));
    for (int i = 0; i < 3; ++i)
        frame();
    ProcessPhotoController& edit = *controller->ProcessPhoto();
    edit.InitProcessBrightness();
    Slider* slider = edit.ValueSlider();
    if (!slider) {
        state.SkipWithError("the editing screen has no slider");
        return;
    }
    frame();

    bool flip = false;
    // The value has to change on every step. The first call sets 0.2 and the second 0.3, so the
    // four warm-up steps end on 0.3 and the first timed step moves to 0.2.
    auto step = [&] {
        // The finger moves between two values; each is a new preview drawn.
        slider->SetValue((flip = !flip) ? 0.2f : 0.3f);
        frame();
    };
    // The first steps fill the pixel pool and the texture cache, as the
    // first moves of a finger do.
    for (int i = 0; i < 4; ++i)
        step();
    auto& textures = offscreen.GetRenderer().Textures();
    // Taken after the warm-up, so textures created during setup do not count towards the timed
    // steps.
    const auto creates = textures.CreateCount();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        step();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Share of a 60 Hz frame that one step takes: 5 ms gives 0.005 / (1/60) = 0.3, and above 1 the
    // step misses the frame.
    state.counters["vs_frame"] = seconds / double(state.iterations()) / FRAME_SECONDS;
    state.counters["held_texture_bytes"] = double(textures.HeldBytes());
    // 0 when each step's preview reuses the upload of the one it replaced.
    state.counters["textures_made_per_step"] = double(textures.CreateCount() - creates) / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::size_t(w) * std::size_t(h) * 4));
    edit.SaveModifications();
    UndoRedo::Instance().Clear();
}

}

void RegisterPresentedBenchmarks(int w, int h, const std::string& memcpyName, const AddBenchmark& add)
{
    // The limit's name must equal that of a registered memcpy benchmark, because the reporter
    // looks up its median by name and leaves out vs_memcpy when there is none.
    add("BM_SliderStepPresented/" + std::to_string(w) + "x" + std::to_string(h), memcpyName, "vs_memcpy",
        [w, h](benchmark::State& st) { SliderStepPresented(st, w, h); });
}
