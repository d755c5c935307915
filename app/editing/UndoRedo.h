#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/editing/UndoRedoState.h"

// The edit history of the photo being edited: snapshots taken before each
// edit, oldest first, and an index to the one the next Undo returns.
//
// It is one list rather than an undo and a redo stack. An Undo made at the
// newest entry first snapshots the photo on screen (originalState), which is
// what a Redo past the end gives back; after an Undo, a Redo skips the entry
// the Undo returned (the index moves by 2). Returned snapshots stay owned by
// the history and live until the next removal.
class UndoRedo {
public:
    static UndoRedo& Instance();

    UndoRedo(const UndoRedo&) = delete;
    UndoRedo& operator=(const UndoRedo&) = delete;

    void SaveState(const engine::TexturePtr& currentImage, const SaveImageCrop& crop);
    void RemoveLastState();
    void Clear();
    UndoRedoState* Undo(const engine::TexturePtr& currentImage, const SaveImageCrop& crop);
    UndoRedoState* Redo();
    bool CanUndo() const { return currentState >= 0; }
    bool CanRedo() const { return currentState + 1 < std::int32_t(states.size()); }

    // For tests and diagnostics.
    std::size_t StateCount() const { return states.size(); }
    const UndoRedoState* StateAt(std::size_t i) const { return states.at(i).get(); }
    const UndoRedoState* OriginalState() const { return originalState.get(); }
    std::int32_t CurrentState() const { return currentState; }

private:
    UndoRedo() = default;

    // Disposes and removes every entry from startIndex on, drops
    // originalState and asks for an asset clean-up; nothing for a negative index.
    void CleanStates(std::int32_t startIndex);
    // A new run of the application starts with an empty history.
    void StartRunIfNew();

    std::vector<std::unique_ptr<UndoRedoState>> states;
    std::unique_ptr<UndoRedoState> originalState;
    std::int32_t currentState { -1 };
    bool previousWasUndo { true };
    std::uint64_t runId { 0 };
};
