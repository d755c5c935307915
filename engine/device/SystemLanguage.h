#pragma once

#include <string_view>

namespace engine {

// The languages a device reports, in the order of the engine's identifiers.
enum class SystemLanguage {
    Afrikaans,
    Arabic,
    Basque,
    Belarusian,
    Bulgarian,
    Catalan,
    Chinese,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Faroese,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hungarian,
    Icelandic,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Latvian,
    Lithuanian,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    SerboCroatian,
    Slovak,
    Slovenian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
    ChineseSimplified,
    ChineseTraditional,
    Unknown,
};

const char* SystemLanguageName(SystemLanguage);

// A POSIX locale ("fr_FR.UTF-8", "zh_TW", "pt_BR@euro") or a language tag
// ("zh-Hans-CN") to its language; "C", "POSIX", empty or unlisted → Unknown.
SystemLanguage SystemLanguageFromLocale(std::string_view locale);

}
