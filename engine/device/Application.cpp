#include "engine/device/Application.h"

#include <cstdlib>
#include <initializer_list>

#include "engine/core/Engine.h"

namespace engine {

Application::Application(Engine& engine)
    : engine_(engine)
    , deviceLanguage_(LanguageFromLocale(EnvironmentLocale()))
{
}

Application::~Application() = default;

std::string Application::LanguageFromLocale(const std::string& locale)
{
    return SystemLanguageName(SystemLanguageFromLocale(locale));
}

std::string Application::EnvironmentLocale()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const char* v = std::getenv(name); v && *v)
            return v;
    return "C"; // what a process runs in when none is set
}

void Application::Quit()
{
    // The engine saves the stored settings once the quit has run its hooks.
    engine_.Quit();
    playing_ = false;
}

}
