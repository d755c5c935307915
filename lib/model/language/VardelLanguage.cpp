/*
 * Converts languages to and from their names through one table indexed by the enumeration value.
 * Writing a name is a direct lookup, reading one is a search, and the throwing parser builds on
 * the optional one.
 */
#include "lib/model/language/VardelLanguage.h"

#include <stdexcept>

namespace Vardel::Lib::Utils {

namespace {

// Must stay in value order: index 14 is "French", and "Luxemburger" comes after "Unknown" because
// its value is 41.
constexpr std::array<const char*, VardelLanguageCount> names {
    "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech", "Danish", "Dutch",
    "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek", "Hebrew", "Hungarian", "Icelandic",
    "Indonesian", "Italian", "Japanese", "Korean", "Latvian", "Lithuanian", "Norwegian", "Polish", "Portuguese",
    "Romanian", "Russian", "SerboCroatian", "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish",
    "Ukrainian", "Vietnamese", "Unknown", "Luxemburger",
};

}

const std::array<VardelLanguage, VardelLanguageCount>& AllVardelLanguages()
{
    // Filled on the first call and shared from then on, so the returned reference stays valid.
    // Casting the index works because the values run from 0 to 41 without a gap.
    static const auto all = [] {
        std::array<VardelLanguage, VardelLanguageCount> a {};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<VardelLanguage>(i);
        return a;
    }();
    return all;
}

std::string ToString(VardelLanguage lang)
{
    auto v = static_cast<std::int32_t>(lang);
    if (v >= 0 && static_cast<std::size_t>(v) < names.size())
        return names[static_cast<std::size_t>(v)];
    return std::to_string(v);
}

std::optional<VardelLanguage> TryParseVardelLanguage(std::string_view name)
{
    // "French" stops at index 14, while "french" matches nothing. "Unknown" is in the table too,
    // so it gives a value and not none.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == names[i])
            return static_cast<VardelLanguage>(i);
    return std::nullopt;
}

VardelLanguage ParseVardelLanguage(std::string_view name)
{
    if (auto lang = TryParseVardelLanguage(name))
        return *lang;
    throw std::invalid_argument("Requested value '" + std::string(name) + "' was not found.");
}

}
