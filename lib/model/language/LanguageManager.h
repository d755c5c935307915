#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "lib/model/language/VardelLanguage.h"

namespace pugi {
class xml_document;
}

namespace Vardel::Lib::Model::LanguageManager {

// The translation catalogue: (language, label) -> text, looked up with a
// fallback language. Texts may hold parameter marks "${name}" and plural
// choices "[singular|plural]"; they are stored as written and resolved at
// lookup. The static entry points share one catalogue, loaded once from the
// packaged resources through the data manager.
class LanguageManager {
public:
    using Parameters = std::map<std::string, std::string>;

    static inline const std::string SEPARATOR = "-";
    // The language a lookup falls back to when none is given.
    static inline const std::string DEFAULT_LANGUAGE = "French";

    LanguageManager() = default;

    // Adds every pair of a translation document (root/language/text).
    // A language without "name" or a text without "label" is a failure
    // (std::runtime_error); the pairs read before it stay.
    void ParseXmlDocument(const pugi::xml_document& xml);

    // The text of label in lang, else in the fallback language (French when
    // none), else the label itself.
    std::string Translate(const std::string& lang, const std::string& label,
        const std::optional<std::string>& langDefaultIfNotLang) const;
    std::string Translate(const std::string& lang, const std::string& label, const Parameters& parameters) const;
    // The plural choices of the text are resolved first, then its marks, so
    // that a value is never read as a choice.
    std::string Translate(const std::string& lang, const std::string& label, const Parameters& parameters,
        bool isPlural) const;

    // Label -> text of every key that contains lang + "-" and value (a
    // containment test, not a prefix test). Two keys giving the same label
    // are a failure (std::invalid_argument).
    std::map<std::string, std::string> SearchKeysContains(const std::string& lang, const std::string& value) const;

    // Every "${key}" whose key is in the map replaced by its value, in one
    // pass: a value is inserted as it stands, marks in it included.
    static std::string ReplaceParameters(std::string text, const Parameters& parameters);
    // Every "[singular|plural]" replaced by one of its forms, in one pass.
    static std::string ReplacePlural(const std::string& text, bool isPlural);

    // The default catalogue, loaded on first use and kept by the data manager
    // (an empty one once the data manager has been destroyed at quit).
    static std::shared_ptr<LanguageManager> LoadTranslations();
    static std::string STranslate(const std::string& lang, const std::string& label);
    static std::string STranslate(const std::string& lang, const std::string& label, const Parameters& parameters);
    static std::string STranslate(const std::string& lang, const std::string& label, const Parameters& parameters,
        bool isPlural);

    // The collections catalogue, read anew at every call.
    static std::shared_ptr<LanguageManager> LoadTranslationsCollection();
    static std::string STranslateCollection(const std::string& lang, const std::string& label);

    // The language name stored under the key; on first use the device's
    // language ("French" when the device reports none) is stored there.
    static std::string GetCurrentLanguage(const std::string& playerPrefKey);
    static std::string GetCurrentLanguage();
    // Stores lang under "Lang". Notifies nobody.
    static void SetCurrentLanguage(const std::string& lang);
    static void SetCurrentLanguageFrom(const std::string& playerPrefKey);

    // Configuration names under which the data manager keeps the catalogues.
    static inline const std::string CONFIGURATION_TRANSLATION = "VardelTranslation";
    static inline const std::string CONFIGURATION_COLLECTION = "TranslateCollection";
    static inline const std::string COLLECTION_FILE = "translations.collections.data.xml";

    std::size_t Count() const { return texts.size(); }
    const std::unordered_map<std::string, std::string>& Texts() const { return texts; }

private:
    void AddText(const std::string& lang, const std::string& label, const std::string& value);

    std::unordered_map<std::string, std::string> texts;
};

}
