#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Vardel::Lib::Utils {

// The language names of translation files, the stored settings and the
// translated UI elements. Values 0 to 39 follow the device's language
// identifiers; the device's ChineseSimplified and ChineseTraditional have no
// value here.
enum class VardelLanguage : std::int32_t {
    Afrikaans = 0,
    Arabic = 1,
    Basque = 2,
    Belarusian = 3,
    Bulgarian = 4,
    Catalan = 5,
    Chinese = 6,
    Czech = 7,
    Danish = 8,
    Dutch = 9,
    English = 10,
    Estonian = 11,
    Faroese = 12,
    Finnish = 13,
    French = 14,
    German = 15,
    Greek = 16,
    Hebrew = 17,
    Hungarian = 18,
    Icelandic = 19,
    Indonesian = 20,
    Italian = 21,
    Japanese = 22,
    Korean = 23,
    Latvian = 24,
    Lithuanian = 25,
    Norwegian = 26,
    Polish = 27,
    Portuguese = 28,
    Romanian = 29,
    Russian = 30,
    SerboCroatian = 31,
    Slovak = 32,
    Slovenian = 33,
    Spanish = 34,
    Swedish = 35,
    Thai = 36,
    Turkish = 37,
    Ukrainian = 38,
    Vietnamese = 39,
    Unknown = 40,
    Luxemburger = 41,
};

inline constexpr std::size_t VardelLanguageCount = 42;

// Every value, in value order.
const std::array<VardelLanguage, VardelLanguageCount>& AllVardelLanguages();

// The enumerator's name ("English"); a value outside the enumeration is
// written as its number.
std::string ToString(VardelLanguage lang);

// The value whose name is exactly `name` (case-sensitive); none otherwise.
// Numbers are not names: "10" gives none.
std::optional<VardelLanguage> TryParseVardelLanguage(std::string_view name);

// As TryParseVardelLanguage, but a text that is no name is a failure
// (std::invalid_argument "Requested value '<name>' was not found.").
VardelLanguage ParseVardelLanguage(std::string_view name);

}

namespace Vardel::Lib::Model::LanguageManager {
using Utils::VardelLanguage;
}
