#pragma once

#include <cstdint>
#include <string>

namespace Vardel::Lib::Utils {

// Constants of the in-house library.
class Config {
public:
    Config() = delete;

    static inline const std::string NAME_AUTO_BUILDER_SETTINGS = "AutoBuilderSettings";
    // The default translation file among the packaged resources.
    static inline const std::string DEFAULT_TRANSLATION_FILE = "translations.data.xml";
    // Stored-settings key of the current language.
    static inline const std::string PLAYER_PREF_LANG = "Lang";
    // Requested camera width in pixels.
    static constexpr std::int32_t RESOLUTION_PHOTO_WIDTH = 1280;
};

}
