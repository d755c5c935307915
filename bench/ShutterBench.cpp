#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "app/capture/ChangeRotation.h"
#include "app/slots/View.h"
#include "engine/gfx/Texture.h"

using namespace engine;

namespace {

// The shot as the capture screen takes it: one bulk copy of the camera
// frame, a quarter turn for a portrait slot, then the slot's JPEG at 100.
// The limit is TurboJPEG encoding the same frame straight from its bytes.
void Shutter(benchmark::State& state, int w, int h, bool portrait)
{
    std::vector<std::uint8_t> frame(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t((i * 2654435761u) >> 24);

    tjhandle tj = tjInitCompress();
    auto direct = [&] {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(tj, frame.data(), w, 0, h, TJPF_RGBA, &out, &size, TJSAMP_444, 100, TJFLAG_BOTTOMUP);
        benchmark::DoNotOptimize(size);
        tjFree(out);
    };

    double shotSeconds = 0;
    double directSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto photo = std::make_shared<Texture>(w, h, Texture::Init::Uninitialised);
        std::copy(frame.begin(), frame.end(), photo->Data().begin());
        photo->Apply();
        if (portrait)
            photo = ChangeRotation::RotateTexture2D90(photo);
        View view(photo, TypeView::VISAGE);
        benchmark::DoNotOptimize(view.DataImage());
        auto t1 = std::chrono::steady_clock::now();
        direct();
        auto t2 = std::chrono::steady_clock::now();
        shotSeconds += std::chrono::duration<double>(t1 - t0).count();
        directSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    tjDestroy(tj);
    state.counters["vs_turbojpeg"] = directSeconds > 0 ? shotSeconds / directSeconds : 0;
}

// Named after the photo: a portrait shot of a 1280x720 frame is 720x1280.
// A 12-megapixel camera's shot is taken landscape.
const bool registered = [] {
    for (auto [w, h] : { std::pair { 1280, 720 }, { 1280, 960 }, { 4032, 3024 } })
        for (int portrait : { 0, 1 }) {
            if (portrait && w == 4032)
                continue;
            std::string name = "BM_Shutter/" + std::to_string(portrait ? h : w) + "x" + std::to_string(portrait ? w : h);
            benchmark::RegisterBenchmark(name.c_str(), [w, h, portrait](benchmark::State& s) { Shutter(s, w, h, portrait != 0); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

}
