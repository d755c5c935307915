#include "tests/support/SceneHarness.h"

namespace qvtest {

SceneHarness::SceneHarness(double frameSeconds)
{
    engine::Log::SetConsoleEnabled(false);
    engine_ = std::make_unique<engine::Engine>();
    engine_->SetClockMode(engine::ClockMode::Fixed, frameSeconds);
}

SceneHarness::~SceneHarness() { engine_.reset(); }

void SceneHarness::Step(int frames)
{
    for (int i = 0; i < frames; ++i)
        engine_->Tick();
}

void SceneHarness::StepSeconds(double seconds)
{
    double end = engine_->Time() + seconds - 1e-9;
    while (engine_->Time() < end)
        engine_->Tick();
}

void SceneHarness::Press(engine::Vec2 at, int pointer)
{
    engine_->QueueInput(engine::PointerInput { engine::PointerInput::Phase::Down, at, pointer });
    Step();
}

void SceneHarness::Release(engine::Vec2 at, int pointer)
{
    engine_->QueueInput(engine::PointerInput { engine::PointerInput::Phase::Up, at, pointer });
    Step();
}

void SceneHarness::Move(engine::Vec2 to, int pointer)
{
    engine_->QueueInput(engine::PointerInput { engine::PointerInput::Phase::Move, to, pointer });
    Step();
}

void SceneHarness::Click(engine::Vec2 at)
{
    Press(at);
    Release(at);
}

void SceneHarness::Drag(engine::Vec2 from, engine::Vec2 to, int moves)
{
    Press(from);
    for (int i = 1; i <= moves; ++i)
        Move(from + (to - from) * (float(i) / float(moves)));
    Release(to);
}

void SceneHarness::Type(const std::string& utf8)
{
    engine_->QueueInput(engine::TextInput { utf8 });
    Step();
}

void SceneHarness::Key(engine::Key key)
{
    engine_->QueueInput(engine::KeyInput { key, true });
    engine_->QueueInput(engine::KeyInput { key, false });
    Step();
}

}
