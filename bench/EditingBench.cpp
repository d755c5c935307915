// The editing screen's steps as the person meets them: one slider step (the
// preview from the kept copy and the asset clean-up that frees the previous
// one) against memcpy of the photo's bytes, and saving a cropped photo.

#include "bench/EditingBench.h"

#include <algorithm>
#include <memory>

#include "app/editing/DragAndDropCropHandle.h"
#include "app/editing/ProcessPhotoController.h"
#include "app/editing/SaveImageCrop.h"
#include "app/editing/UndoRedo.h"
#include "engine/core/Engine.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextureView.h"

using namespace engine;

namespace {


// The photo image with its crop frame and four handles, and the controller.
struct Screen {
    Screen(int w, int h)
    {
        auto& root = engine.CreateObject("Edit");
        auto& photo = root.CreateChild("Photo");
        photo.AddComponent<LayoutRect>().SetSizeDelta({ 800, 600 });
        image = &photo.AddComponent<TextureView>(BenchPhoto(w, h));
        crop = &photo.AddComponent<SaveImageCrop>();
        DragAndDropCropHandle* handles[4];
        const CropHandleType types[] = { CropHandleType::_MinX, CropHandleType::_MaxX, CropHandleType::_MaxY,
            CropHandleType::_MinY };
        for (int i = 0; i < 4; ++i) {
            auto& o = photo.CreateChild(CropHandleTypeName(types[i]));
            o.AddComponent<LayoutRect>().SetSizeDelta({ 88, 88 });
            handles[i] = &o.AddComponent<DragAndDropCropHandle>();
            handles[i]->SetType(types[i]);
        }
        crop->SetHandles(handles[0], handles[1], handles[2], handles[3]);
        slider = &root.CreateChild("Slider").AddComponent<Slider>();
        slider->SetMinValue(-1);
        slider->SetMaxValue(1);
        controller = &root.AddComponent<ProcessPhotoController>();
        controller->SetImage(image);
        controller->SetValueSlider(slider);
    }

    Engine engine;
    TextureView* image { nullptr };
    SaveImageCrop* crop { nullptr };
    Slider* slider { nullptr };
    ProcessPhotoController* controller { nullptr };
};

void SliderStep(benchmark::State& state, int w, int h, Mode mode, float a, float b)
{
    Screen s(w, h);
    if (mode == Mode::BRIGHTNESS)
        s.controller->InitProcessBrightness();
    else
        s.controller->InitProcessContrast();
    bool flip = false;
    // The first steps fill the pixel pool, as the first moves of a finger do.
    for (int i = 0; i < 4; ++i) {
        s.slider->SetValue((flip = !flip) ? a : b, Notify::No);
        s.controller->UpdateValueSlider(*s.slider);
    }
    for (auto _ : state) {
        // The finger moves between two values, as on the slider.
        s.slider->SetValue((flip = !flip) ? a : b, Notify::No);
        s.controller->UpdateValueSlider(*s.slider);
        benchmark::DoNotOptimize(s.image->GetTexture()->Data().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::size_t(w) * std::size_t(h) * 4));
    UndoRedo::Instance().Clear();
}

void SaveModifications(benchmark::State& state, int w, int h)
{
    Screen s(w, h);
    TexturePtr photo = s.image->GetTexture();
    for (auto _ : state) {
        state.PauseTiming();
        // A half-size frame in the middle, and one snapshot in the history.
        s.image->SetTexture(photo);
        s.crop->ButtonCropLeft()->SetRatio(0.25f);
        s.crop->ButtonCropRight()->SetRatio(0.75f);
        s.crop->ButtonCropBottom()->SetRatio(0.25f);
        s.crop->ButtonCropTop()->SetRatio(0.75f);
        UndoRedo::Instance().SaveState(photo, *s.crop);
        state.ResumeTiming();
        s.controller->SaveModifications();
    }
    state.counters["result_bytes"] = double(std::size_t(w / 2) * std::size_t(h / 2) * 4);
}

}

void RegisterEditingBenchmarks(int w, int h, const std::string& memcpyName, const AddBenchmark& add)
{
    std::string size = "/" + std::to_string(w) + "x" + std::to_string(h);
    add("BM_SliderStepBrightness" + size, memcpyName, "vs_memcpy",
        [w, h](benchmark::State& st) { SliderStep(st, w, h, Mode::BRIGHTNESS, 0.2f, 0.3f); });
    add("BM_SliderStepContrast" + size, memcpyName, "vs_memcpy",
        [w, h](benchmark::State& st) { SliderStep(st, w, h, Mode::CONTRAST, 0.3f, 0.5f); });
    if (w == 4032 && h == 3024)
        add("BM_SaveModifications" + size, "", nullptr, [w, h](benchmark::State& st) { SaveModifications(st, w, h); });
}

// An opaque photo with a pattern in every channel, so no step is a no-op.
engine::TexturePtr BenchPhoto(int w, int h)
{
    auto t = std::make_shared<engine::Texture>(w, h, engine::Texture::Init::Uninitialised);
    auto d = t->Data();
    for (std::size_t i = 0; i < d.size(); i += 4) {
        std::size_t px = i / 4;
        d[i] = std::uint8_t(px * 7);
        d[i + 1] = std::uint8_t(px / 13);
        d[i + 2] = std::uint8_t(px * 3 + 40);
        d[i + 3] = 255;
    }
    t->Apply();
    return t;
}
