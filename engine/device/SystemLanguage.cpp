/*
 * Turns locale names and language tags into SystemLanguage values, and those values into their
 * English names. Parsing strips the encoding and modifier, looks the language part up in a fixed
 * table, and examines the remaining subtags only for Chinese, whose written form depends on script
 * or region. No state is kept between calls.
 */
#include "engine/device/SystemLanguage.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// The result points to a string literal: it stays valid for the whole run and must not be freed.
const char* SystemLanguageName(SystemLanguage l)
{
    using L = SystemLanguage;
    // Without a default label, a compiler that checks enum switches can report an enumerator that
    // has no case here.
    switch (l) {
    case L::Afrikaans: return "Afrikaans";
    case L::Arabic: return "Arabic";
    case L::Basque: return "Basque";
    case L::Belarusian: return "Belarusian";
    case L::Bulgarian: return "Bulgarian";
    case L::Catalan: return "Catalan";
    case L::Chinese: return "Chinese";
    case L::Czech: return "Czech";
    case L::Danish: return "Danish";
    case L::Dutch: return "Dutch";
    case L::English: return "English";
    case L::Estonian: return "Estonian";
    case L::Faroese: return "Faroese";
    case L::Finnish: return "Finnish";
    case L::French: return "French";
    case L::German: return "German";
    case L::Greek: return "Greek";
    case L::Hebrew: return "Hebrew";
    case L::Hungarian: return "Hungarian";
    case L::Icelandic: return "Icelandic";
    case L::Indonesian: return "Indonesian";
    case L::Italian: return "Italian";
    case L::Japanese: return "Japanese";
    case L::Korean: return "Korean";
    case L::Latvian: return "Latvian";
    case L::Lithuanian: return "Lithuanian";
    case L::Norwegian: return "Norwegian";
    case L::Polish: return "Polish";
    case L::Portuguese: return "Portuguese";
    case L::Romanian: return "Romanian";
    case L::Russian: return "Russian";
    case L::SerboCroatian: return "SerboCroatian";
    case L::Slovak: return "Slovak";
    case L::Slovenian: return "Slovenian";
    case L::Spanish: return "Spanish";
    case L::Swedish: return "Swedish";
    case L::Thai: return "Thai";
    case L::Turkish: return "Turkish";
    case L::Ukrainian: return "Ukrainian";
    case L::Vietnamese: return "Vietnamese";
    case L::ChineseSimplified: return "ChineseSimplified";
    case L::ChineseTraditional: return "ChineseTraditional";
    case L::Unknown: return "Unknown";
    }
    // Reached only by a value outside the enumerators, such as one cast from an arbitrary integer.
    return "Unknown";
}

namespace {

using L = SystemLanguage;

// ISO 639 codes (two-letter, and the older or three-letter forms systems
// still report) to languages.
constexpr std::pair<std::string_view, SystemLanguage> codes[] = {
    { "af", L::Afrikaans }, { "ar", L::Arabic }, { "eu", L::Basque }, { "be", L::Belarusian },
    { "bg", L::Bulgarian }, { "ca", L::Catalan }, { "zh", L::Chinese }, { "cs", L::Czech },
    { "da", L::Danish }, { "nl", L::Dutch }, { "en", L::English }, { "et", L::Estonian },
    { "fo", L::Faroese }, { "fi", L::Finnish }, { "fr", L::French }, { "de", L::German },
    { "el", L::Greek }, { "he", L::Hebrew }, { "iw", L::Hebrew }, { "hu", L::Hungarian },
    { "is", L::Icelandic }, { "id", L::Indonesian }, { "in", L::Indonesian }, { "it", L::Italian },
    { "ja", L::Japanese }, { "ko", L::Korean }, { "lv", L::Latvian }, { "lt", L::Lithuanian },
    { "no", L::Norwegian }, { "nb", L::Norwegian }, { "nn", L::Norwegian }, { "pl", L::Polish },
    { "pt", L::Portuguese }, { "ro", L::Romanian }, { "ru", L::Russian }, { "sh", L::SerboCroatian },
    { "sr", L::SerboCroatian }, { "hr", L::SerboCroatian }, { "bs", L::SerboCroatian }, { "sk", L::Slovak },
    { "sl", L::Slovenian }, { "es", L::Spanish }, { "sv", L::Swedish }, { "th", L::Thai },
    { "tr", L::Turkish }, { "uk", L::Ukrainian }, { "vi", L::Vietnamese }, { "eng", L::English },
    { "fra", L::French }, { "deu", L::German }, { "spa", L::Spanish }, { "zho", L::Chinese },
};

std::string Lower(std::string_view s)
{
    std::string out(s);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which bytes above 127 would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}

SystemLanguage SystemLanguageFromLocale(std::string_view locale)
{
    // Drop the code set and modifier: "sr_RS.UTF-8@latin" → "sr_RS".
    auto cut = locale.find_first_of(".@");
    // Cutting comes before the comparison below, so "C.UTF-8" is recognised as "C" too. That
    // comparison is case-sensitive, unlike the table lookup.
    if (cut != std::string_view::npos)
        locale = locale.substr(0, cut);
    // The C and POSIX locales are those of a system that speaks English.
    if (locale == "C" || locale == "POSIX")
        return L::English;
    // Both separators are accepted, since POSIX locales use "_" and language tags use "-".
    auto sep = locale.find_first_of("_-");
    std::string language = Lower(locale.substr(0, sep));
    // The test for npos matters: npos + 1 wraps to 0, and a bare "zh" would then come back as its
    // own subtag.
    std::string rest = sep == std::string_view::npos ? std::string() : Lower(locale.substr(sep + 1));

    // The whole language part must match, so a three-letter code needs its own entry in the table.
    // An empty locale matches nothing and yields Unknown.
    auto it = std::find_if(std::begin(codes), std::end(codes), [&](auto& p) { return p.first == language; });
    if (it == std::end(codes))
        return L::Unknown;
    // Region and script make no difference to the other languages: "pt_BR" and "pt_PT" both give
    // Portuguese.
    if (it->second != L::Chinese)
        return it->second;

    // Chinese: the script decides when given, otherwise the region.
    std::vector<std::string> subtags;
    std::size_t start = 0;
    // "hans-cn" splits into "hans" and "cn". The last piece sets start to size + 1, which ends the
    // loop; a trailing separator merely adds an empty subtag that matches nothing below.
    while (start <= rest.size() && !rest.empty()) {
        auto end = rest.find_first_of("_-", start);
        if (end == std::string::npos)
            end = rest.size();
        subtags.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    // Scripts get a complete pass before any region is looked at, so "zh-Hant-CN" is Traditional
    // although its region alone would give Simplified. Merging the two loops would make the answer
    // depend on subtag order.
    for (auto& t : subtags) {
        if (t == "hans")
            return L::ChineseSimplified;
        if (t == "hant")
            return L::ChineseTraditional;
    }
    for (auto& t : subtags) {
        if (t == "cn" || t == "sg" || t == "my")
            return L::ChineseSimplified;
        if (t == "tw" || t == "hk" || t == "mo")
            return L::ChineseTraditional;
    }
    // Neither script nor region settled it, as with plain "zh", so the general value is returned.
    return L::Chinese;
}

}
