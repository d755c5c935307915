/*
 * Turns calls such as tap, type and check into queued input events, engine frames, numbered
 * screenshots and a JSON report. A touch goes from an object's name to the centre of its
 * rectangle, is queued, and takes effect as Frames() ticks the engine. Checks gather in pending_
 * until Save() moves them into the step it records, so a check belongs to the next screenshot
 * saved after it. WriteReport() writes the steps and fields held at that moment, so it is called
 * last.
 */
#include "frontend/Walkthrough.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/gfx/Texture.h"
#include "engine/ui/LayoutRect.h"
#include "frontend/EngineBridge.h"
#include "frontend/Offscreen.h"
#include "base/Json.h"

namespace frontend {



Walkthrough::Walkthrough(engine::Engine& engine, Offscreen& offscreen, std::filesystem::path dir)
    : engine_(engine)
    , offscreen_(offscreen)
    , dir_(std::move(dir))
{
    std::filesystem::create_directories(dir_);
    offscreen_.HoldAsShaped(engine_);
    bridge_ = std::make_unique<EngineBridge>(engine_, offscreen_.GetRenderer(),
        engine::Vec2 { float(offscreen_.Width()), float(offscreen_.Height()) });
    // Only the screenshots need drawing; the frames between are run only.
    bridge_->SetDrawing(false);
    // Engine time moves by 1/60 s a tick, however long the tick really takes: a 10 second
    // WaitUntil() is about 600 frames.
    engine_.SetClockMode(engine::ClockMode::Fixed, 1.0 / 60.0);
}

// Defined here, where EngineBridge is a complete type; the unique_ptr could not delete it from the
// header's forward declaration.
Walkthrough::~Walkthrough() = default;

engine::Vec2 Walkthrough::ScreenSize() const { return bridge_->ScreenSize(); }

void Walkthrough::SetScreenSize(engine::Vec2 size) { bridge_->SetScreenSize(size); }

void Walkthrough::Frames(int count)
{
    for (int i = 0; i < count && !engine_.HasQuit(); ++i) {
        engine_.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A condition that already holds costs no frame. When time runs out or the engine quits, the
// condition is asked once more, since another thread may have met it meanwhile.
bool Walkthrough::WaitUntil(const std::function<bool()>& condition, double seconds)
{
    double end = engine_.Time() + seconds;
    while (!condition()) {
        if (engine_.Time() >= end || engine_.HasQuit())
            return condition();
        Frames(1);
    }
    return true;
}

bool Walkthrough::WaitUntilReal(const std::function<bool()>& condition, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end || engine_.HasQuit())
            return condition();
        Frames(1);
    }
    return true;
}

// A key set again is replaced in place, so the report has it once, with its latest value and at
// its first position.
void Walkthrough::SetField(const std::string& key, const std::string& value)
{
    for (auto& f : fields_)
        if (f.first == key) {
            f.second = value;
            return;
        }
    fields_.emplace_back(key, value);
}

namespace {

// Depth first, in child order. An inactive child hides its whole subtree, and the root itself is
// not compared.
engine::SceneObject* FindBelow(const engine::SceneObject& root, std::string_view name)
{
    for (const auto& child : root.Children()) {
        if (!child->ActiveSelf())
            continue;
        if (child->Name() == name)
            return child.get();
        if (auto* found = FindBelow(*child, name))
            return found;
    }
    return nullptr;
}

}

// "Home/Header/Title" finds Home in the engine, then Header somewhere below it, then Title below
// that, so levels between may be left out. The first match of a name is final: if the next name is
// not below it, the result is null.
engine::SceneObject* Walkthrough::TryFind(std::string_view path) const
{
    auto slash = path.find('/');
    auto* o = engine_.FindByName(path.substr(0, slash));
    while (o && slash != std::string_view::npos) {
        path = path.substr(slash + 1);
        slash = path.find('/');
        o = FindBelow(*o, path.substr(0, slash));
    }
    return o;
}

engine::SceneObject& Walkthrough::Find(std::string_view path) const
{
    auto* o = TryFind(path);
    if (!o)
        throw std::runtime_error("nothing named \"" + std::string(path) + "\" is on screen");
    return *o;
}

bool Walkthrough::IsShown(std::string_view path) const { return TryFind(path) != nullptr; }

engine::Vec2 Walkthrough::CentreOf(std::string_view name) const
{
    auto& o = Find(name);
    auto* rect = o.GetComponent<engine::LayoutRect>();
    if (!rect)
        throw std::runtime_error("\"" + std::string(name) + "\" has no rectangle to touch");
    auto c = rect->GetWorldCorners();
    return { (c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f };
}

void Walkthrough::Queue(engine::InputEvent event) { engine_.QueueInput(std::move(event)); }

// Press and release lie a frame apart, so the engine has ticked with the pointer down before it
// goes up. Two more frames run before the caller looks at the result.
void Walkthrough::TapAt(engine::Vec2 screen)
{
    using Phase = engine::PointerInput::Phase;
    Queue(engine::PointerInput { Phase::Down, screen, 0 });
    Frames(1);
    Queue(engine::PointerInput { Phase::Up, screen, 0 });
    Frames(2);
}

void Walkthrough::Tap(std::string_view name) { TapAt(CentreOf(name)); }

void Walkthrough::DragAt(engine::Vec2 from, engine::Vec2 to, int moves)
{
    using Phase = engine::PointerInput::Phase;
    Queue(engine::PointerInput { Phase::Down, from, 0 });
    Frames(1);
    for (int i = 1; i <= moves; ++i) {
        // With 8 moves t runs 1/8, 2/8 to 8/8, so the last move lands on the target before the
        // release. With 0 moves the loop is skipped and nothing is divided.
        float t = float(i) / float(moves);
        Queue(engine::PointerInput { Phase::Move, { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t }, 0 });
        Frames(1);
    }
    Queue(engine::PointerInput { Phase::Up, to, 0 });
    Frames(2);
}

void Walkthrough::Drag(std::string_view name, engine::Vec2 delta, int moves)
{
    auto from = CentreOf(name);
    DragAt(from, { from.x + delta.x, from.y + delta.y }, moves);
}

void Walkthrough::Type(const std::string& utf8)
{
    Queue(engine::TextInput { utf8 });
    Frames(1);
}

void Walkthrough::Key(engine::Key key)
{
    Queue(engine::KeyInput { key, true });
    Queue(engine::KeyInput { key, false });
    Frames(1);
}

bool Walkthrough::Check(bool ok, std::string what)
{
    if (!ok) {
        ++failures_;
        // Copied before the move below empties it. The failure count is kept apart from the steps,
        // so it does not depend on a step following.
        failed_.push_back(what);
    }
    pending_.push_back({ std::move(what), ok });
    return ok;
}

namespace {
// Two draw lists can hold equal commands while a texture's pixels have changed in between; the
// versions tell them apart.
std::vector<std::uint64_t> Versions(const engine::DrawList& list)
{
    std::vector<std::uint64_t> versions;
    for (const auto& command : list.commands)
        if (command.texture)
            versions.push_back(command.texture->Version());
    return versions;
}
}

void Walkthrough::Step(const std::string& name)
{
    bridge_->SetDrawing(true);
    bridge_->ForceRedraw();
    Frames(1);
    bridge_->SetDrawing(false);
    Save(name);
}

bool Walkthrough::StepIfChanged(const std::string& name)
{
    bridge_->SetDrawing(true);
    bridge_->ForceRedraw();
    Frames(1);
    bridge_->SetDrawing(false);
    const auto& list = bridge_->LastDrawList();
    // Compared with the last saved step, not the last drawn frame. The first step has nothing to
    // compare with and is saved. On false, pending_ is left as it is for the next step.
    if (!steps_.empty() && list.screenSize == lastShot_.screenSize && list.commands == lastShot_.commands
        && Versions(list) == lastVersions_)
        return false;
    Save(name);
    return true;
}

void Walkthrough::Save(const std::string& name)
{
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02zu-", steps_.size() + 1);
    std::string file = prefix + name + ".png";
    offscreen_.SavePng(dir_ / file);
    lastShot_ = bridge_->LastDrawList();
    // Kept as numbers now, because the textures in lastShot_ may move on to a newer Version()
    // before the next comparison.
    lastVersions_ = Versions(lastShot_);
    steps_.push_back({ name, file, std::move(pending_) });
    // A moved-from vector has no promised content; clearing it makes the next step start with no
    // checks.
    pending_.clear();
}

std::filesystem::path Walkthrough::FirstShot() const
{
    return steps_.empty() ? std::filesystem::path {} : std::filesystem::absolute(dir_ / steps_.front().screenshot);
}

void Walkthrough::WriteReport(const std::string& summary) const
{
    // The most this process has held resident so far (Linux counts in KiB).
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::string json = "{\n  \"passed\": " + std::string(Passed() ? "true" : "false") + ",\n  \"summary\": "
        + base::JsonString(summary) + ",\n  \"peak_rss_bytes\": " + std::to_string(std::uint64_t(usage.ru_maxrss) * 1024) + ",";
    // Each field can end in a comma because "steps" follows, even when there are no fields.
    for (const auto& [key, value] : fields_)
        json += "\n  " + base::JsonString(key) + ": " + base::JsonString(value) + ",";
    json += "\n  \"steps\": [";
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const auto& s = steps_[i];
        json += std::string(i ? "," : "") + "\n    { \"name\": " + base::JsonString(s.name) + ", \"screenshot\": "
            + base::JsonString(s.screenshot) + ", \"checked\": [";
        for (std::size_t k = 0; k < s.checks.size(); ++k)
            json += std::string(k ? ", " : "") + "{ \"what\": " + base::JsonString(s.checks[k].what)
                + ", \"ok\": " + (s.checks[k].ok ? "true" : "false") + " }";
        json += "] }";
    }
    json += "\n  ]\n}\n";
    auto path = dir_ / "walkthrough.json";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << json;
    if (!out)
        throw std::runtime_error("Cannot write " + path.string());
}

}
