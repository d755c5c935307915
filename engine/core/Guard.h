#pragma once

#include <exception>
#include <utility>

#include "engine/core/Log.h"

namespace engine {

// Runs f; a failure is logged as an error with the context object and does
// not propagate. This is how the frame loop isolates hooks, routine steps and
// control notifications from each other.
template<class F>
bool RunGuarded(const Object* context, F&& f)
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e, context);
    } catch (...) {
        Log::Error("Unknown failure", context);
    }
    return false;
}

}
