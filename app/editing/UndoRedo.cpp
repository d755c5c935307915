/*
 * Keeps the edit history as one list of snapshots and an index that Undo lowers and Redo raises.
 * SaveState records the photo before an edit and drops undone entries. Undo and Redo only hand out
 * a snapshot, or null, and the caller applies it.
 */
#include "app/editing/UndoRedo.h"

#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"

using namespace engine;

namespace {
void RequestAssetCleanup()
{
    if (auto* e = Engine::Current(); e && e->Device().assets)
        e->Device().assets->Request();
}
}

UndoRedo& UndoRedo::Instance()
{
    // Never deleted, so its textures are not released during static destruction at exit.
    static UndoRedo* instance = new UndoRedo;
    instance->StartRunIfNew();
    return *instance;
}

void UndoRedo::StartRunIfNew()
{
    auto* e = Engine::Current();
    std::uint64_t run = e ? e->RunId() : 0;
    if (run == runId)
        return;
    runId = run;
    states.clear();
    originalState.reset();
    currentState = -1;
    previousWasUndo = true;
}

void UndoRedo::CleanStates(std::int32_t startIndex)
{
    if (startIndex < 0)
        return;
    for (auto i = std::int32_t(states.size()) - 1; i >= startIndex; --i) {
        states[std::size_t(i)]->Dispose();
        states.erase(states.begin() + i);
    }
    originalState.reset();
    if (currentState >= startIndex)
        currentState = startIndex - 1;
    RequestAssetCleanup();
}

void UndoRedo::SaveState(const TexturePtr& currentImage, const SaveImageCrop& crop)
{
    // Made first: a failing copy leaves the history as it was.
    auto state = UndoRedoState::Create(currentImage, crop);
    // Undone entries go here: with three states and the index at 0, the last two are dropped and
    // the new one lands at 1.
    CleanStates(currentState + 1);
    ++currentState;
    states.insert(states.begin() + currentState, std::move(state));
}

void UndoRedo::RemoveLastState() { CleanStates(std::int32_t(states.size()) - 1); }

void UndoRedo::Clear() { CleanStates(0); }

UndoRedoState* UndoRedo::Undo(const TexturePtr& currentImage, const SaveImageCrop& crop)
{
    UndoRedoState* result = nullptr;
    if (currentState >= 0) {
        if (currentState == std::int32_t(states.size()) - 1)
            originalState = UndoRedoState::Create(currentImage, crop);
        result = states[std::size_t(currentState)].get();
        --currentState;
    }
    previousWasUndo = true;
    return result;
}

UndoRedoState* UndoRedo::Redo()
{
    // With states A and B, two Undos leave the index at -1. Redo moves it to 1 and returns B; the
    // next moves it to 2, past the end, so originalState is returned and the index goes back to 1.
    currentState += previousWasUndo ? 2 : 1;
    UndoRedoState* result = nullptr;
    if (currentState < std::int32_t(states.size())) {
        result = states[std::size_t(currentState)].get();
    } else {
        currentState = std::int32_t(states.size()) - 1;
        result = originalState.get();
    }
    previousWasUndo = false;
    return result;
}
