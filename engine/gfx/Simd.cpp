/*
 * Decides whether AVX2 loops may run and keeps a mutex-guarded map from each loop's name to its
 * latest form.
 */
#include "engine/gfx/Simd.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace engine {

bool UseAvx2()
{
#if QV_X86_SIMD
    // The processor is queried once, but the environment variable is read on each call that finds
    // AVX2.
    static const bool has = __builtin_cpu_supports("avx2");
    return has && !std::getenv("QV_PIXEL_BASELINE");
#else
    return false;
#endif
}

namespace {
std::mutex formsMutex;
std::map<std::string, std::string, std::less<>>& Forms()
{
    // Never deleted, so it stays usable during static destruction.
    static auto* forms = new std::map<std::string, std::string, std::less<>>;
    return *forms;
}
}

void NotePixelForm(std::string_view loop, std::string_view form)
{
    std::lock_guard lock(formsMutex);
    auto it = Forms().find(loop);
    if (it == Forms().end())
        Forms().emplace(std::string(loop), std::string(form));
    else if (it->second != form)
        it->second = std::string(form);
}

std::string LastPixelForm(std::string_view loop)
{
    std::lock_guard lock(formsMutex);
    auto it = Forms().find(loop);
    return it == Forms().end() ? std::string() : it->second;
}

}
