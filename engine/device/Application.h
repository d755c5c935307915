#pragma once

#include <string>

#include "engine/device/SystemLanguage.h"

namespace engine {

class Engine;

// The running application: playing flag, quitting, device language.
class Application {
public:
    explicit Application(Engine& engine);
    virtual ~Application();

    bool IsPlaying() const { return playing_; }
    void SetPlaying(bool playing) { playing_ = playing; }
    // No scene editor runs components here.
    bool IsEditor() const { return false; }

    // The device's language as a language name ("English", "French",
    // "ChineseSimplified", ...; "Unknown" when none is identified), taken
    // from the environment (LC_ALL, LC_MESSAGES, LANG) by default.
    const std::string& DeviceLanguage() const { return deviceLanguage_; }
    void SetDeviceLanguage(std::string name) { deviceLanguage_ = std::move(name); }
    static std::string LanguageFromLocale(const std::string& locale);
    // The locale the environment gives for messages, as POSIX resolves it.
    static std::string EnvironmentLocale();

    // Runs the quit hooks, destroys everything and saves the stored
    // settings; IsPlaying() is false after.
    virtual void Quit();

private:
    Engine& engine_;
    bool playing_ { true };
    std::string deviceLanguage_;
};

}
