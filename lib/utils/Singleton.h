/*
 * Hands out one shared component per type T under a lock. Instance() first drops what an earlier
 * engine run left behind, then refuses if a T was destroyed in this run, then returns the known
 * instance, and only then searches the scene or creates an object. OnDestroy sets the refusal,
 * which lasts until Instance() is called under another run id.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/DeviceServices.h"
#include "lib/utils/TypeName.h"

namespace Vardel::Lib::Utils {

// Base of the library's single-instance components. Instance() finds the
// instance on the active scene object named GetName(), or creates that
// object; once any T has been destroyed (normally at quit) it hands out
// nothing for the rest of the run, so shutdown code cannot revive it.
template<class T>
class Singleton : public engine::Component {
public:
    // Looks only at the stored reference and neither searches nor creates, so false can also mean
    // that Instance() has not been called yet.
    static bool IsAlive() { return !S()._instance.IsNone(); }

    static T* Instance()
    {
        auto& s = S();
        std::lock_guard lock(s._lock);
        auto* engine = engine::Engine::Current();
        if (!engine)
            throw std::logic_error("[Singleton] No engine is running");
        // The statics outlive an engine, so the quitting flag of one run would block the next one
        // in the same process. This has to come before the flag is tested.
        if (s.run != engine->RunId()) {
            s._instance.Reset();
            s.applicationIsQuitting = false;
            s.run = engine->RunId();
        }
        if (s.applicationIsQuitting) {
            engine::Log::Warning("[Singleton] Instance '" + FullTypeName<T>() + "' already destroyed on application quit.",
                s._instance.Get());
            return nullptr;
        }
        if (auto* existing = s._instance.Get())
            return existing;

        if (auto* named = engine->FindByName(GetName())) {
            // Inactive children count too, or a switched-off instance would be overlooked and a
            // second one created.
            auto found = named->template GetComponentsInChildren<T>(engine::IncludeInactive::Yes);
            if (found.size() >= 2) {
                engine::Log::Error("[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
                                   "Reopenning the scene might fix it.",
                    s._instance.Get());
                return found.front();
            }
            if (found.size() == 1) {
                s._instance = engine::Ref<T>(found.front());
                engine::Log::Info("[Singleton] Using instance already created: " + found.front()->GetSceneObject().Name(),
                    s._instance.Get());
                ProtectInstance();
                return s._instance.Get();
            }
        }

        auto& object = engine->CreateObject("");
        T& created = object.template AddComponent<T>();
        // Stored before ProtectInstance, which works on the stored reference.
        s._instance = engine::Ref<T>(&created);
        object.SetName(GetName());
        ProtectInstance();
        engine::Log::Info("[Singleton] An instance of " + FullTypeName<T>() + " is needed in the scene, so '"
                + object.ToString() + "' was created to survive scene loads.",
            s._instance.Get());
        return s._instance.Get();
    }

    static std::string GetName() { return "(singleton) " + FullTypeName<T>(); }

    // Runs for every destroyed T, not only the instance handed out.
    void OnDestroy() override
    {
        engine::Log::Info("[Singleton] (" + GetName() + ") OnDestroy, application is quitting ?", this);
        Clean();
    }

protected:
    Singleton() = default;

private:
    struct Statics {
        engine::Ref<T> _instance;
        bool applicationIsQuitting { false };
        // Recursive, so that code which Instance() runs on the same thread may call Instance()
        // again instead of deadlocking.
        std::recursive_mutex _lock;
        std::uint64_t run { 0 };
    };
    static Statics& S()
    {
        static Statics statics;
        return statics;
    }

    // No scene editor runs components here, so only the playing branch exists.
    static void ProtectInstance()
    {
        auto* instance = S()._instance.Get();
        if (!instance)
            return;
        auto& engine = instance->GetEngine();
        auto* app = engine.Device().application.get();
        if (!app || app->IsPlaying())
            instance->GetSceneObject().SetKeepOnLoad();
    }

    static void Clean()
    {
        auto& s = S();
        s.applicationIsQuitting = true;
        s._instance.Reset();
        // Records the run as well. If a T is destroyed before the first Instance() call, run would
        // otherwise differ from the engine's id, and that call would clear the flag.
        if (auto* engine = engine::Engine::Current())
            s.run = engine->RunId();
    }
};

}
