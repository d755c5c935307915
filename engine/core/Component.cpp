/*
 * Joins a component to its owner and engine: calls that need the engine go through owner_, and a
 * change of the enabled flag is passed to Engine::Refresh, which decides which hooks run.
 */
#include "engine/core/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "engine/core/Engine.h"
#include "engine/core/Routine.h"

namespace engine {

Component::Component(const Component& other)
    : Object(other)
    , enabled_(other.enabled_)
{
}

Component::~Component() = default;

Engine& Component::GetEngine() const { return owner_->GetEngine(); }

void Component::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    // Stored before Refresh, which reads it to work out the new state.
    enabled_ = enabled;
    if (owner_)
        GetEngine().Refresh(*this);
}

bool Component::IsActiveAndEnabled() const
{
    return owner_ && enabled_ && !destroyed_ && owner_->ActiveInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine)
{
    return GetEngine().StartRoutine(*this, std::move(routine));
}

void Component::StopAllRoutines()
{
    if (owner_)
        GetEngine().StopRoutines(*this);
}

// Demangles the C++ name, or keeps the raw one if that fails, then turns each "::" into a dot:
// engine::Button becomes engine.Button.
std::string Component::TypeName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // __cxa_demangle allocates with malloc; freeing null is harmless.
    std::free(demangled);
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::string Component::ToString() const
{
    return (owner_ ? owner_->Name() : std::string("(detached)")) + " (" + TypeName() + ")";
}

}
