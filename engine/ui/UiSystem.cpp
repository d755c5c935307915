#include "engine/ui/UiSystem.h"

#include "engine/core/Engine.h"
#include "engine/ui/DrawList.h"

namespace engine {

UiSystem::UiSystem(Engine& engine)
    : engine_(engine)
{
}

UiSystem::~UiSystem() = default;

void UiSystem::Deliver(std::vector<InputEvent>&) { }

void UiSystem::BuildDrawList(DrawList&) { (void)engine_; }

}
