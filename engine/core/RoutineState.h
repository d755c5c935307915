/*
 * Owns the outermost coroutine frame of a started routine and records the state that its handle
 * reads.
 */
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine::detail {

// The engine's record of one started routine.
struct RoutineState {
    Ref<Component> owner;
    Routine::Handle root {};
    bool running { false };
    bool stopped { false };
    bool done { false };

    // With A awaiting B awaiting C this gives C, the routine that holds the current wait; with no
    // root it is null.
    Routine::Handle Leaf() const
    {
        auto h = root;
        while (h && h.promise().child)
            h = h.promise().child;
        return h;
    }
    // Nested frames go too, as the awaiter inside each parent frame destroys its child. Clearing
    // the root makes a second call do nothing.
    void DestroyFrames()
    {
        if (root)
            root.destroy();
        root = {};
    }
    ~RoutineState() { DestroyFrames(); }
};

}
